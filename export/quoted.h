// A value in a one-line message: in double quotes, with control characters
// written as escapes so that no value can break the line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string in_quotes(std::string_view text) {
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            result += c;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        result += escape;
    }
    return result + "\"";
}
