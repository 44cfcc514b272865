#include "key_press.h"

#include <cstdio>

namespace twin {

namespace {

std::string nul_and(int scan) {
    return std::string{'\0', static_cast<char>(scan == scan_code::none ? scan_code::other : scan)};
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

std::string key_text(const KeyPress& press) {
    if (press.modifier_or_lock) return "";
    if (press.control && is_letter(press.character)) return std::string(1, static_cast<char>(press.character & 0x1F));
    // Held with a shortcut modifier, the key is the shortcut's, not its character's.
    if (press.control || press.alt_or_meta) return nul_and(press.scan);
    const char control = control_character_of(press.scan);
    if (control && (press.character == 0 || press.character < 32)) return std::string(1, control);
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
