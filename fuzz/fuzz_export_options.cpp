// twin-export's command line: any list of arguments is either accepted, with
// options that make sense, or refused with status 2 and one line; never is
// anything written while reading it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "options.h"
#include "png_writer.h"
#include "quoted.h"

namespace {

// The working folder's names and sizes, to see that nothing was written.
std::map<std::string, long long> folder_listing() {
    std::map<std::string, long long> listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        struct stat status{};
        lstat(entry.path().c_str(), &status);
        listing[entry.path().string()] = static_cast<long long>(status.st_size) ^ status.st_mtim.tv_nsec;
    }
    return listing;
}

std::map<std::string, long long> starting_listing;

// Every character is shown as it is: no control character, no invalid UTF-8,
// nothing that breaks or turns a line.
bool one_showable_line(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = quoting::showable_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/fuzz-export-options-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) std::abort();
    std::filesystem::create_directory("pictures");
    std::ofstream("existing.png") << "old";
    std::filesystem::create_symlink("existing.png", "link.png");
    std::filesystem::create_symlink("pictures/missing.png", "dangling.png");
    std::filesystem::create_symlink("odd\n\xff name.png", "odd-link.png");
    std::ofstream("tab\tname.png") << "old";
    starting_listing = folder_listing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL, as they are in memory.
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size && arguments.size() <= 24; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    if (size == 0) arguments.clear();

    const CommandLine line = read_command_line(arguments);
    if (line.status) {
        FUZZ_CHECK(*line.status == 0 || *line.status == exit_bad_arguments);
        FUZZ_CHECK((*line.status == 0) == line.message.empty());
        FUZZ_CHECK((*line.status == 0) == !line.shown.empty());
        FUZZ_CHECK(one_showable_line(line.message));
    } else {
        const Options& options = line.options;
        FUZZ_CHECK(options.program != nullptr);
        FUZZ_CHECK(options.all != (options.velocity != nullptr));
        if (options.velocity)
            FUZZ_CHECK(find_velocity(*options.program, options.velocity->hundredths) == options.velocity);
        FUZZ_CHECK(options.scale >= 1 && options.scale <= largest_scale);
        FUZZ_CHECK(options.hold_centiseconds >= 0 && options.hold_centiseconds <= largest_hold_seconds * 100);
        if (options.all)
            FUZZ_CHECK(!options.png_folder.empty() && options.png_file.empty() && options.gif_file.empty());
        else
            FUZZ_CHECK(!options.png_file.empty() || !options.gif_file.empty());
        if (!options.gif_file.empty()) FUZZ_CHECK(options.program->animates);
    }
    for (const std::string& argument : arguments) FUZZ_CHECK(one_showable_line(shown_name(argument)));
    FUZZ_CHECK(folder_listing() == starting_listing);
    return 0;
}
