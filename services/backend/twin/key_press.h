// The key rules, in one place for every backend. A backend says which key was
// pressed (by its PC set-1 scan code, named below), the character it typed if
// any, and whether it is a modifier or lock key; these rules turn that into
// the text read_key returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace twin {

// PC keyboard set-1 scan codes: the code read_key gives after NUL for a key
// without a character. Extended keys (arrows, the editing block, Menu) use the
// second byte of their E0-prefixed code, as a PC BIOS reports them.
namespace scan_code {
inline constexpr int none = 0;
inline constexpr int escape = 0x01;
inline constexpr int digit_1 = 0x02;  // 1-9 then 0 run 0x02-0x0B
inline constexpr int minus = 0x0C;
inline constexpr int equals = 0x0D;
inline constexpr int backspace = 0x0E;
inline constexpr int tab = 0x0F;
inline constexpr int q = 0x10;  // the letter rows: q-p 0x10-0x19, a-l 0x1E-0x26, z-m 0x2C-0x32
inline constexpr int left_bracket = 0x1A;
inline constexpr int right_bracket = 0x1B;
inline constexpr int enter = 0x1C;
inline constexpr int a = 0x1E;
inline constexpr int semicolon = 0x27;
inline constexpr int apostrophe = 0x28;
inline constexpr int grave = 0x29;
inline constexpr int backslash = 0x2B;
inline constexpr int z = 0x2C;
inline constexpr int comma = 0x33;
inline constexpr int period = 0x34;
inline constexpr int slash = 0x35;
inline constexpr int keypad_multiply = 0x37;
inline constexpr int print_screen = 0x37;  // E0 37
inline constexpr int space = 0x39;
inline constexpr int f1 = 0x3B;     // F1-F10 run 0x3B-0x44
inline constexpr int pause = 0x45;  // E1 1D 45
inline constexpr int home = 0x47;   // also keypad 7
inline constexpr int up = 0x48;
inline constexpr int page_up = 0x49;
inline constexpr int keypad_minus = 0x4A;
inline constexpr int left = 0x4B;
inline constexpr int keypad_5 = 0x4C;
inline constexpr int right = 0x4D;
inline constexpr int keypad_plus = 0x4E;
inline constexpr int end = 0x4F;
inline constexpr int down = 0x50;
inline constexpr int page_down = 0x51;
inline constexpr int insert = 0x52;
inline constexpr int delete_key = 0x53;
inline constexpr int iso_backslash = 0x56;  // the extra key beside left Shift
inline constexpr int f11 = 0x57;
inline constexpr int f12 = 0x58;
inline constexpr int menu = 0x5D;  // E0 5D
// Any other key without a character (media keys, F13 and beyond, keys of no
// known position): still a key of its own, never an empty text.
inline constexpr int other = 0x7F;
}  // namespace scan_code

// The set-1 code of a letter key of the main block, 'A'-'Z' or 'a'-'z', by
// its place in the rows; scan_code::none for anything else.
int letter_scan_code(char letter);

// The next code point of UTF-8 text from `at`, which it moves past it; 0 at
// the end of the text or where the text is malformed (cut short, an overlong
// form, a surrogate, past U+10FFFF), leaving `at` where it was.
char32_t next_code_point(std::string_view text, std::size_t& at);

// One key press as a backend saw it.
struct KeyPress {
    int scan = scan_code::none;  // where the key is; none if the backend cannot tell
    char32_t character = 0;      // what it typed, 0 for nothing
    bool modifier_or_lock = false;
    bool control = false;      // Control held (not as part of AltGr)
    bool alt_or_meta = false;  // Alt or Meta held (not as part of AltGr)
    // When the key went down, on the backend's clock; 0 for the moment it is
    // handed in. A press from before the current wait began does not end it.
    std::uint64_t pressed_at_us = 0;
};

// What read_key returns for the press, "" for a modifier or lock key:
// - with Alt or Meta the key is NUL and its scan code;
// - Ctrl+letter is its control character (1-26), Control with any other key
//   NUL and its scan code;
// - Enter, Escape, Tab and Backspace are "\r", "\x1b", "\t" and "\b";
// - a character of the 8-bit set (below 256) is that character;
// - anything else is NUL and its scan code, scan_code::other if it has none
//   or one outside the set-1 make codes (1-0x7F).
std::string key_text(const KeyPress& press);

// A few words for a queued key text, for a hint of which key is read next:
// "-", "space", "Enter", "F1", "Up", "Ctrl+C", "key 0x5D", Latin-1 as UTF-8.
std::string key_name(std::string_view key_text);

}  // namespace twin
