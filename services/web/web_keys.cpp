/*
 * Turns a browser's key press into the core's KeyPress. web_key_press takes the position from the
 * physical key's code and the character from what the key typed, and the two are worked out apart,
 * so the layout or NumLock can change one without the other. Numpad7 with NumLock on gives the
 * scan code of Home together with the character 7. The helpers keep no state, and what they do not
 * know becomes scan_code::none or character 0 instead of an error.
 */
#include "web_keys.h"

#include <cstdint>

namespace twin {

namespace {

// The code point of a key text that is exactly one character, 0 otherwise.
char32_t single_code_point(std::string_view text) {
    std::size_t at = 0;
    // next_code_point moves `at` past the character it reads, so ending at the size means there
    // was just one. "a" gives its code, while "Shift" stops at 1 of 5 and gives 0.
    const char32_t code = next_code_point(text, at);
    return at == text.size() ? code : 0;
}

// Where the key is, as a PC keyboard's set-1 code, whatever the layout types on it.
int set1_scan_code(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key")) return letter_scan_code(code[3]);
    // The digit row runs 1 to 9 and then 0, so 0 lies nine codes after 1: "Digit3" is digit_1 + 2,
    // "Digit0" is digit_1 + 9.
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? scan_code::digit_1 + 9 : scan_code::digit_1 + (code[5] - '1');
    if (code.size() >= 2 && code[0] == 'F') {  // "F1"-"F12"; "Fn" and F13 on have no code
        int number = 0;
        for (const char digit : code.substr(1)) {
            // Testing the number before it grows keeps a long run of digits from overflowing:
            // "F130" stops at its third digit, with 13 already read. "F13" leaves the loop as 13
            // and matches none of the cases below.
            if (digit < '0' || digit > '9' || number > 12) return scan_code::none;
            number = number * 10 + (digit - '0');
        }
        // F1 to F10 have consecutive codes, F11 and F12 have constants of their own.
        if (number >= 1 && number <= 10) return scan_code::f1 + number - 1;
        if (number == 11) return scan_code::f11;
        if (number == 12) return scan_code::f12;
        return scan_code::none;
    }
    // Several names share one code, such as NumpadEnter and Enter, so a code cannot be turned back
    // into a name.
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
    // These are compared with KeyboardEvent.key, not with the code: the left Shift key arrives as
    // "Shift", never as "ShiftLeft". The match is exact, capitals included.
    for (const std::string_view modifier :
         {"Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Hyper", "Super", "CapsLock", "NumLock", "ScrollLock",
          "Fn", "FnLock", "Symbol", "SymbolLock"})
        if (key == modifier) return true;
    return false;
}

}  // namespace

KeyPress web_key_press(const BrowserKey& key) {
    return {.scan = set1_scan_code(key.code),
            .character = single_code_point(key.key),
            .modifier_or_lock = is_modifier_or_lock(key.key),
            .control = key.control,
            .alt_or_meta = key.alt_or_meta};
}

}  // namespace twin
