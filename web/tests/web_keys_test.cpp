// Browser key events, as KeyboardEvent.code and .key give them, read as the
// desktop's keys do.
#include <gtest/gtest.h>

#include <string>

#include "twin/headless.h"
#include "web_keys.h"

using namespace twin;

namespace {

using headless::extended;

struct KeyCase {
    BrowserKey key;
    std::string text;
};

TEST(WebKeys, EventsReadAsOnTheDesktop) {
    const KeyCase cases[] = {
        // Characters, whatever key brings them.
        {{"Equal", "+"}, "+"},
        {{"NumpadAdd", "+"}, "+"},
        {{"Minus", "-"}, "-"},
        {{"NumpadSubtract", "-"}, "-"},
        {{"Space", " "}, " "},
        {{"KeyA", "a"}, "a"},
        {{"KeyQ", "A"}, "A"},  // a French layout
        {{"Digit1", "1"}, "1"},
        {{"Numpad7", "7"}, "7"},
        {{"Digit2", "\xC3\xA9"}, "\xE9"},  // é, in the 8-bit set
        // Beyond the 8-bit set, or no character: NUL and where the key is.
        {{"KeyE", "\xE2\x82\xAC"}, extended(0x12)},  // € on AltGr+E
        {{"KeyC", "\xD1\x81"}, extended(0x2E)},      // Cyrillic es
        {{"KeyA", "\xF0\x9F\x98\x80"}, extended(scan_code::a)},
        {{"BracketLeft", "Dead"}, extended(scan_code::left_bracket)},
        {{"", "\xE2\x82\xAC"}, extended(scan_code::other)},  // a key of no known place
        {{"", "Unidentified"}, extended(scan_code::other)},
        {{"F13", "F13"}, extended(scan_code::other)},
        {{"AudioVolumeUp", "AudioVolumeUp"}, extended(scan_code::other)},
        // Keys whose character is a control character.
        {{"Enter", "Enter"}, "\r"},
        {{"NumpadEnter", "Enter"}, "\r"},
        {{"Escape", "Escape"}, "\x1b"},
        {{"Tab", "Tab"}, "\t"},
        {{"Backspace", "Backspace"}, "\b"},
        // Keys without a character.
        {{"ArrowUp", "ArrowUp"}, extended(scan_code::up)},
        {{"ArrowDown", "ArrowDown"}, extended(scan_code::down)},
        {{"ArrowLeft", "ArrowLeft"}, extended(scan_code::left)},
        {{"ArrowRight", "ArrowRight"}, extended(scan_code::right)},
        {{"Numpad8", "ArrowUp"}, extended(scan_code::up)},  // Num Lock off
        {{"Numpad5", "Clear"}, extended(scan_code::keypad_5)},
        {{"F1", "F1"}, extended(scan_code::f1)},
        {{"F10", "F10"}, extended(scan_code::f1 + 9)},
        {{"F11", "F11"}, extended(scan_code::f11)},
        {{"F12", "F12"}, extended(scan_code::f12)},
        {{"Home", "Home"}, extended(scan_code::home)},
        {{"End", "End"}, extended(scan_code::end)},
        {{"PageUp", "PageUp"}, extended(scan_code::page_up)},
        {{"PageDown", "PageDown"}, extended(scan_code::page_down)},
        {{"Insert", "Insert"}, extended(scan_code::insert)},
        {{"Delete", "Delete"}, extended(scan_code::delete_key)},
        {{"ContextMenu", "ContextMenu"}, extended(scan_code::menu)},
        {{"PrintScreen", "PrintScreen"}, extended(scan_code::print_screen)},
        {{"Pause", "Pause"}, extended(scan_code::pause)},
        // Modifier and lock keys add nothing.
        {{"ShiftLeft", "Shift"}, ""},
        {{"ControlRight", "Control", true}, ""},
        {{"AltLeft", "Alt", false, true}, ""},
        {{"AltRight", "AltGraph"}, ""},
        {{"MetaLeft", "Meta", false, true}, ""},
        {{"CapsLock", "CapsLock"}, ""},
        {{"NumLock", "NumLock"}, ""},
        // Shortcuts: Ctrl+letter is its control character, anything else with
        // Control, Alt or Meta is NUL and the key's place.
        {{"KeyC", "c", true}, "\x03"},
        {{"KeyZ", "Z", true}, "\x1a"},
        {{"Equal", "+", true}, extended(scan_code::equals)},
        {{"KeyX", "x", false, true}, extended(0x2D)},
        {{"KeyA", "\xC3\xA5", false, true}, extended(scan_code::a)},  // Option+A on a Mac types å
        {{"Digit1", "1", false, true}, extended(scan_code::digit_1)},
        {{"Enter", "Enter", true}, extended(scan_code::enter)},
        {{"ArrowUp", "ArrowUp", false, true}, extended(scan_code::up)},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(key_text(web_key_press(key)), text) << key.code << " / " << key.key;
}

TEST(WebKeys, EveryLetterAndDigitKeyHasItsOwnPlace) {
    const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    const int places[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                          0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const std::string code = std::string("Key") + letters[i];
        EXPECT_EQ(web_key_press({code, "Dead"}).scan, places[i]) << code;
    }
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string code = "Digit" + std::to_string(digit);
        EXPECT_EQ(web_key_press({code, "Dead"}).scan, digit == 0 ? 0x0B : 0x01 + digit) << code;
    }
}

TEST(WebKeys, AMalformedKeyTextIsAKeyOfItsOwn) {
    // Overlong forms of "+" and the space bar, a surrogate and a code past U+10FFFF among them.
    for (const char* text : {"\xC3", "\xA9", "\xC3\x41", "\xE2\x82", "ab", "\xF8\x88\x80\x80\x80", "\xC0\xAB",
                             "\xC0\xA0", "\xE0\x80\xAB", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_EQ(key_text(web_key_press({"", text})), extended(scan_code::other)) << text;
    for (const char* code : {"F", "F0", "F123", "Fn", "FnLock", "F1x", "Key", "KeyAB", "Digit", "Digit10"})
        EXPECT_EQ(web_key_press({code, "Unidentified"}).scan, scan_code::none) << code;
}

}  // namespace
