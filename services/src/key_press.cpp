#include "twin/key_press.h"

#include <cstdio>

namespace twin {

namespace {

// Set-1 make codes are 1-0x7F; anything else a backend hands in (none, a
// break code, a value that would wrap to NUL in a byte) is a key of no known
// position.
std::string nul_and(int scan) {
    const bool known = scan > scan_code::none && scan <= scan_code::other;
    return std::string{'\0', static_cast<char>(known ? scan : scan_code::other)};
}

// Keys whose character is a control character, which no backend reports as text.
char control_character_of(int scan) {
    switch (scan) {
        case scan_code::enter: return '\r';
        case scan_code::escape: return '\x1b';
        case scan_code::tab: return '\t';
        case scan_code::backspace: return '\b';
        default: return 0;
    }
}

bool is_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

int letter_scan_code(char letter) {
    static constexpr struct {
        std::string_view letters;
        int first;
    } rows[] = {{"qwertyuiop", scan_code::q}, {"asdfghjkl", scan_code::a}, {"zxcvbnm", scan_code::z}};
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z') return scan_code::none;
    for (const auto& row : rows) {
        const auto place = row.letters.find(letter);
        if (place != std::string_view::npos) return row.first + static_cast<int>(place);
    }
    return scan_code::none;
}

char32_t next_code_point(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return 0;
    const auto first = static_cast<unsigned char>(text[at]);
    const std::size_t length = first < 0x80    ? 1
                               : first >= 0xF8 ? 0
                               : first >= 0xF0 ? 4
                               : first >= 0xE0 ? 3
                               : first >= 0xC0 ? 2
                                               : 0;
    if (length == 0 || text.size() - at < length) return 0;
    char32_t code = length == 1 ? first : first & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Each length has its smallest code point; a longer form of a smaller one
    // (C0 AB for "+") is malformed, as are surrogates and anything past U+10FFFF.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    at += length;
    return code;
}

std::string key_text(const KeyPress& press) {
    if (press.modifier_or_lock) return "";
    // With Alt or Meta the key is a shortcut's, even with Control as well.
    if (press.alt_or_meta) return nul_and(press.scan);
    if (press.control && is_letter(press.character)) return std::string(1, static_cast<char>(press.character & 0x1F));
    if (press.control) return nul_and(press.scan);
    const char control = control_character_of(press.scan);
    // Some systems report Backspace as DEL.
    if (control && (press.character < 32 || press.character == 0x7F)) return std::string(1, control);
    if (press.character > 0 && press.character < 256) return std::string(1, static_cast<char>(press.character));
    return nul_and(press.scan);
}

std::string key_name(std::string_view text) {
    if (text.size() == 1) {
        const auto c = static_cast<unsigned char>(text[0]);
        switch (c) {
            case ' ': return "space";
            case '\r': return "Enter";
            case '\x1b': return "Escape";
            case '\t': return "Tab";
            case '\b': return "Backspace";
            default: break;
        }
        if (c < 32) return std::string("Ctrl+") + static_cast<char>('A' + c - 1);
        if (c < 127) return std::string(text);
        // DEL and the C1 controls have nothing to show.
        if (c < 0xA0) {
            char code[16];
            std::snprintf(code, sizeof code, "character 0x%02X", static_cast<unsigned>(c));
            return code;
        }
        // Latin-1 as UTF-8, for a title bar or a page.
        return std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    if (text.size() == 2 && text[0] == '\0') {
        const int scan = static_cast<unsigned char>(text[1]);
        switch (scan) {
            case scan_code::up: return "Up";
            case scan_code::down: return "Down";
            case scan_code::left: return "Left";
            case scan_code::right: return "Right";
            case scan_code::home: return "Home";
            case scan_code::end: return "End";
            case scan_code::page_up: return "Page Up";
            case scan_code::page_down: return "Page Down";
            case scan_code::insert: return "Insert";
            case scan_code::delete_key: return "Delete";
            case scan_code::f11: return "F11";
            case scan_code::f12: return "F12";
            default: break;
        }
        if (scan >= scan_code::f1 && scan < scan_code::f1 + 10) return "F" + std::to_string(scan - scan_code::f1 + 1);
        char code[16];
        std::snprintf(code, sizeof code, "key 0x%02X", static_cast<unsigned>(scan));
        return code;
    }
    return "";
}

}  // namespace twin
