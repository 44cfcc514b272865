// Browser key names read as the desktop's keys do.
#include <gtest/gtest.h>

#include <string>

#include "../../services/web/web_keys.h"
#include "twin/headless.h"

using namespace twin;

namespace {

using headless::extended;

struct KeyCase {
    BrowserKey key;
    std::string text;
};

TEST(WebKeys, ReadAsOnTheDesktop) {
    const KeyCase cases[] = {
        {{"+"}, "+"},
        {{"-"}, "-"},
        {{" "}, " "},
        {{"a"}, "a"},
        {{"A"}, "A"},
        {{"\xC3\xA9"}, "\xE9"},    // é, in the 8-bit set
        {{"\xE2\x82\xAC"}, extended(scan_code::other)},  // €, beyond it: a key of its own
        {{"\xF0\x9F\x98\x80"}, extended(scan_code::other)},
        {{"Enter"}, "\r"},
        {{"Escape"}, "\x1b"},
        {{"Tab"}, "\t"},
        {{"Backspace"}, "\b"},
        {{"ArrowUp"}, extended(72)},
        {{"ArrowDown"}, extended(80)},
        {{"ArrowLeft"}, extended(75)},
        {{"ArrowRight"}, extended(77)},
        {{"F1"}, extended(59)},
        {{"F10"}, extended(68)},
        {{"F11"}, extended(87)},
        {{"F12"}, extended(88)},
        {{"Home"}, extended(71)},
        {{"End"}, extended(79)},
        {{"PageUp"}, extended(73)},
        {{"PageDown"}, extended(81)},
        {{"Insert"}, extended(82)},
        {{"Delete"}, extended(83)},
        {{"Clear"}, extended(76)},
        {{"ContextMenu"}, extended(scan_code::menu)},
        {{"Shift"}, ""},
        {{"Control", true}, ""},
        {{"Alt", false, true}, ""},
        {{"CapsLock"}, ""},
        {{"Dead"}, extended(scan_code::other)},
        {{"Unidentified"}, extended(scan_code::other)},
        {{""}, extended(scan_code::other)},
        {{"c", true}, "\x03"},
        {{"Z", true}, "\x1a"},
        {{"+", true}, extended(scan_code::other)},
        {{"x", false, true}, extended(scan_code::other)},
        {{"Enter", true}, extended(scan_code::enter)},
        {{"ArrowUp", false, true}, extended(72)},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(key_text(web_key_press(key)), text) << key.name;
}

TEST(WebKeys, AMalformedNameIsAKeyOfItsOwn) {
    for (const char* name : {"\xC3", "\xA9", "\xC3\x41", "\xE2\x82", "ab"})
        EXPECT_EQ(key_text(web_key_press({name})), extended(scan_code::other)) << name;
}

}  // namespace
