// How file names and typed values appear in twin-export's messages and
// listing: one way everywhere. A plain name is shown as it is; one with a
// space or an odd byte is put in double quotes, where control characters,
// invalid UTF-8, characters that turn or break a line, invisible ones, quotes
// and backslashes are written as escapes, so that no name can break a line,
// pass for text of its own or for another name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace quoting {

// The length of the UTF-8 character at `at` that may be shown as it is, or 0
// when its bytes are to be escaped.
inline std::size_t showable_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07;
    else
        return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    const auto among = [code](char32_t first, char32_t last) { return code >= first && code <= last; };
    const bool control = code <= 0x9F;               // C1 controls
    const bool line_break = among(0x2028, 0x2029);   // line and paragraph separators
    const bool direction = code == 0x061C ||         // the Arabic letter mark
                           among(0x200E, 0x200F) ||  // left-to-right and right-to-left marks
                           among(0x202A, 0x202E) ||  // embeddings and overrides
                           among(0x2066, 0x2069);    // isolates
    const bool invisible = among(0x200B, 0x200D) ||  // zero-width space, non-joiner and joiner
                           among(0x2060, 0x2064) ||  // word joiner and invisible operators
                           code == 0xFEFF;           // the byte order mark
    return control || line_break || direction || invisible ? 0 : length;
}

inline bool plain_ascii(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._/+-,:=@%~^#").find(static_cast<char>(c)) != std::string_view::npos;
}

// Control characters as \xNN, and with `inside_quotes` also quotes and
// backslashes escaped, so the text can stand between double quotes.
inline std::string escaped(std::string_view text, bool inside_quotes) {
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = showable_length(text, at);
        if (length == 0) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
            result += escape;
            ++at;
            continue;
        }
        if (inside_quotes && (text[at] == '"' || text[at] == '\\')) result += '\\';
        result.append(text, at, length);
        at += length;
    }
    return result;
}

}  // namespace quoting

// A value in double quotes, always: "--colour".
inline std::string in_quotes(std::string_view text) { return "\"" + quoting::escaped(text, true) + "\""; }

// A file name as every message and the listing show it: pictures/a.png as it
// is, "lesson 1.png" in quotes.
inline std::string shown_name(std::string_view name) {
    bool plain = !name.empty();
    for (std::size_t at = 0; plain && at < name.size();) {
        const auto c = static_cast<unsigned char>(name[at]);
        const std::size_t length = quoting::showable_length(name, at);
        plain = c >= 0x80 ? length > 0 : quoting::plain_ascii(c);
        at += length > 0 ? length : 1;
    }
    return plain ? std::string(name) : in_quotes(name);
}

// A message made safe for one line, whatever it holds: every control
// character escaped as the names are.
inline std::string one_line(std::string_view message) { return quoting::escaped(message, false); }
