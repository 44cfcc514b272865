// The one case-insensitive suffix test: a velocity's unit ("0.75C") and a
// file's extension ("A.PNG").
#pragma once

#include <cctype>
#include <string_view>

// Whether `text` ends with `suffix`, ASCII letters in either case.
inline bool ends_with_in_any_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view end = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}
