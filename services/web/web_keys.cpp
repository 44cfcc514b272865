#include "web_keys.h"

#include <cstdint>
#include <optional>

namespace twin {

namespace {

// The code point of a key text that is exactly one character, if it is one.
std::optional<char32_t> single_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto first = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    char32_t code = first;
    if (first >= 0xF8) {
        return std::nullopt;
    } else if (first >= 0xF0) {
        length = 4;
        code = first & 0x07;
    } else if (first >= 0xE0) {
        length = 3;
        code = first & 0x0F;
    } else if (first >= 0xC0) {
        length = 2;
        code = first & 0x1F;
    } else if (first >= 0x80) {
        return std::nullopt;
    }
    if (text.size() != length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

// The set-1 scan code of a letter key ("KeyA"-"KeyZ"), by its place in the rows.
int letter_scan_code(char letter) {
    static constexpr struct {
        std::string_view letters;
        int first;
    } rows[] = {{"QWERTYUIOP", scan_code::q}, {"ASDFGHJKL", scan_code::a}, {"ZXCVBNM", scan_code::z}};
    for (const auto& row : rows) {
        const auto place = row.letters.find(letter);
        if (place != std::string_view::npos) return row.first + static_cast<int>(place);
    }
    return scan_code::none;
}

// Where the key is, as a PC keyboard's set-1 code, whatever the layout types on it.
int set1_scan_code(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key")) return letter_scan_code(code[3]);
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? scan_code::digit_1 + 9 : scan_code::digit_1 + (code[5] - '1');
    if (code.size() >= 2 && code[0] == 'F') {  // "F1"-"F12"; "Fn" and F13 on have no code
        int number = 0;
        for (const char digit : code.substr(1)) {
            if (digit < '0' || digit > '9' || number > 12) return scan_code::none;
            number = number * 10 + (digit - '0');
        }
        if (number >= 1 && number <= 10) return scan_code::f1 + number - 1;
        if (number == 11) return scan_code::f11;
        if (number == 12) return scan_code::f12;
        return scan_code::none;
    }
    static constexpr struct {
        std::string_view code;
        int set1;
    } keys[] = {
        {"Escape", scan_code::escape},
        {"Minus", scan_code::minus},
        {"Equal", scan_code::equals},
        {"Backspace", scan_code::backspace},
        {"Tab", scan_code::tab},
        {"BracketLeft", scan_code::left_bracket},
        {"BracketRight", scan_code::right_bracket},
        {"Enter", scan_code::enter},
        {"NumpadEnter", scan_code::enter},
        {"Semicolon", scan_code::semicolon},
        {"Quote", scan_code::apostrophe},
        {"Backquote", scan_code::grave},
        {"Backslash", scan_code::backslash},
        {"IntlBackslash", scan_code::iso_backslash},
        {"Comma", scan_code::comma},
        {"Period", scan_code::period},
        {"Slash", scan_code::slash},
        {"NumpadDivide", scan_code::slash},
        {"NumpadMultiply", scan_code::keypad_multiply},
        {"Space", scan_code::space},
        {"PrintScreen", scan_code::print_screen},
        {"Pause", scan_code::pause},
        {"Home", scan_code::home},
        {"Numpad7", scan_code::home},
        {"ArrowUp", scan_code::up},
        {"Numpad8", scan_code::up},
        {"PageUp", scan_code::page_up},
        {"Numpad9", scan_code::page_up},
        {"NumpadSubtract", scan_code::keypad_minus},
        {"ArrowLeft", scan_code::left},
        {"Numpad4", scan_code::left},
        {"Numpad5", scan_code::keypad_5},
        {"ArrowRight", scan_code::right},
        {"Numpad6", scan_code::right},
        {"NumpadAdd", scan_code::keypad_plus},
        {"End", scan_code::end},
        {"Numpad1", scan_code::end},
        {"ArrowDown", scan_code::down},
        {"Numpad2", scan_code::down},
        {"PageDown", scan_code::page_down},
        {"Numpad3", scan_code::page_down},
        {"Insert", scan_code::insert},
        {"Numpad0", scan_code::insert},
        {"Delete", scan_code::delete_key},
        {"NumpadDecimal", scan_code::delete_key},
        {"ContextMenu", scan_code::menu},
    };
    for (const auto& key : keys)
        if (key.code == code) return key.set1;
    return scan_code::none;
}

bool is_modifier_or_lock(std::string_view key) {
    for (const std::string_view modifier : {"Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Hyper", "Super",
                                             "CapsLock", "NumLock", "ScrollLock", "Fn", "FnLock", "Symbol",
                                             "SymbolLock"})
        if (key == modifier) return true;
    return false;
}

}  // namespace

KeyPress web_key_press(const BrowserKey& key) {
    const auto character = single_code_point(key.key);
    return {.scan = set1_scan_code(key.code),
            .character = character ? *character : 0,
            .modifier_or_lock = is_modifier_or_lock(key.key),
            .control = key.control,
            .alt_or_meta = key.alt_or_meta};
}

}  // namespace twin
