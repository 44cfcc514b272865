// Names for parameterised test cases that say what each case is, where
// GoogleTest would otherwise print its index and a dump of the parameter's
// bytes. GoogleTest takes letters, digits and underscores only. (ctest's
// names leave the parameter's dump out: NO_PRETTY_VALUES where the tests are
// discovered.)
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace twin_test {

// The words of `text` run together, each capitalised, and a "_" where a
// number had its point ("the folder /proc takes no files" reads
// "TheFolderProcTakesNoFiles", "--hold 2.5" "Hold2_5"), after the case's
// index, which keeps cases that read alike apart: "12_TheFolderProcTakesNoFiles".
inline std::string case_name(std::string_view text, std::size_t index) {
    constexpr std::size_t longest = 60;
    std::string name = std::to_string(index) + "_";
    const std::size_t start = name.size();
    bool word_start = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (name.size() >= longest) break;
        if (std::isalnum(byte) == 0) {
            word_start = true;
            continue;
        }
        const bool between_digits =
            word_start && name.size() > start && std::isdigit(static_cast<unsigned char>(name.back())) != 0;
        if (between_digits && std::isdigit(byte) != 0) name += '_';
        name += word_start ? static_cast<char>(std::toupper(byte)) : c;
        word_start = false;
    }
    return name;
}

// The same for a case given as its command-line arguments.
inline std::string case_name(const std::vector<std::string>& arguments, std::size_t index) {
    std::string text;
    for (const std::string& argument : arguments) text += argument + " ";
    return case_name(text, index);
}

}  // namespace twin_test
