#include "web_keys.h"

#include <cstdint>
#include <optional>

#include "../src/screen_state.h"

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
        {"ArrowUp", 72},  {"ArrowDown", 80}, {"ArrowLeft", 75}, {"ArrowRight", 77}, {"Home", 71},
        {"End", 79},      {"PageUp", 73},    {"PageDown", 81},  {"Insert", 82},     {"Delete", 83},
        {"Clear", 76},    {"F1", 59},        {"F2", 60},        {"F3", 61},         {"F4", 62},
        {"F5", 63},       {"F6", 64},        {"F7", 65},        {"F8", 66},         {"F9", 67},
        {"F10", 68},      {"F11", 87},       {"F12", 88},
    };
    for (const auto& key : keys)
        if (key.name == name) return key.set1;
    return 0;
}

}  // namespace

std::string web_key_text(const BrowserKey& key) {
    if (key.name == "Enter") return "\r";
    if (key.name == "Escape") return "\x1b";
    if (key.name == "Tab") return "\t";
    if (key.name == "Backspace") return "\b";

    if (const auto code = single_code_point(key.name)) {
        const bool letter = (*code >= 'a' && *code <= 'z') || (*code >= 'A' && *code <= 'Z');
        if (key.control && letter) return std::string(1, static_cast<char>(*code & 0x1F));
        // With a shortcut modifier held the character belongs to the shortcut.
        if (key.control || key.command) return "";
        // One character of the 8-bit set; a character beyond it still counts as a press.
        if (*code < 0x100) return std::string(1, static_cast<char>(*code));
        return "";
    }

    const int scan_code = set1_scan_code(key.name);
    return scan_code_key_text(scan_code);
}
