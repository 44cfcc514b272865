#include "web_keys.h"

#include <cstdint>
#include <optional>

namespace twin {

namespace {

// The code point of a name that is exactly one character, if it is one.
std::optional<std::uint32_t> single_code_point(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const auto first = static_cast<unsigned char>(name[0]);
    std::size_t length = 1;
    std::uint32_t code = first;
    if (first >= 0xF0) {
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
    if (name.size() != length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(name[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

// Keys that bring no character, as the desktop reads them.
int set1_scan_code(std::string_view name) {
    static constexpr struct {
        std::string_view name;
        int set1;
    } keys[] = {
        {"ArrowUp", scan_code::up},   {"ArrowDown", scan_code::down}, {"ArrowLeft", scan_code::left},
        {"ArrowRight", scan_code::right}, {"Home", scan_code::home}, {"End", scan_code::end},
        {"PageUp", scan_code::page_up}, {"PageDown", scan_code::page_down}, {"Insert", scan_code::insert},
        {"Delete", scan_code::delete_key}, {"Clear", scan_code::keypad_5}, {"F1", scan_code::f1},
        {"F2", scan_code::f1 + 1}, {"F3", scan_code::f1 + 2}, {"F4", scan_code::f1 + 3},
        {"F5", scan_code::f1 + 4}, {"F6", scan_code::f1 + 5}, {"F7", scan_code::f1 + 6},
        {"F8", scan_code::f1 + 7}, {"F9", scan_code::f1 + 8}, {"F10", scan_code::f1 + 9},
        {"F11", scan_code::f11}, {"F12", scan_code::f12}, {"Enter", scan_code::enter},
        {"Escape", scan_code::escape}, {"Tab", scan_code::tab}, {"Backspace", scan_code::backspace},
        {"ContextMenu", scan_code::menu}, {"PrintScreen", scan_code::print_screen}, {"Pause", scan_code::pause},
    };
    for (const auto& key : keys)
        if (key.name == name) return key.set1;
    return scan_code::none;
}

bool is_modifier_or_lock(std::string_view name) {
    for (const std::string_view modifier : {"Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Hyper", "Super",
                                             "CapsLock", "NumLock", "ScrollLock", "Fn", "FnLock", "Symbol"})
        if (name == modifier) return true;
    return false;
}

}  // namespace

KeyPress web_key_press(const BrowserKey& key) {
    const auto code = single_code_point(key.name);
    return {.scan = set1_scan_code(key.name),
            .character = code ? *code : 0,
            .modifier_or_lock = is_modifier_or_lock(key.name),
            .control = key.control,
            .alt_or_meta = key.command};
}

}  // namespace twin
