// The key rules against the core alone: this file is the backend, handing in
// presses as a window or a page would, in the core's terms, and the test reads
// them back through wait_for_key and read_key.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "twin/backend.h"
#include "twin/headless_core.h"
#include "twin/key_press.h"
#include "twin/services.h"

namespace twin {

namespace {

struct TestBackend {
    std::deque<KeyPress> presses_in_waits;  // one handed in each time the core waits for input
};

TestBackend& backend() {
    static TestBackend test_backend;
    return test_backend;
}

struct NoPressLeft {};

}  // namespace

void backend_open(const Picture&) {}
void backend_present(const Picture&, const ChangedRows&) {}
bool backend_drawing_done() { return false; }
void backend_wait_for_input() {
    TestBackend& test_backend = backend();
    if (test_backend.presses_in_waits.empty()) throw NoPressLeft{};
    const KeyPress press = test_backend.presses_in_waits.front();
    test_backend.presses_in_waits.pop_front();
    key_pressed(press);
}
std::uint64_t backend_now_us() { return 0; }
void backend_sleep_until(std::uint64_t) {}
void backend_end() { throw std::logic_error("end_program"); }
void backend_fail(const char* what) { throw std::logic_error(what); }

namespace {

void open_fresh_screen() {
    restart_services();
    backend() = TestBackend{};
    set_screen_mode(12);
}

std::string nul_and(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct KeyCase {
    const char* name;
    KeyPress press;
    std::string text;
};

// Native events as the window and the page report them.
const KeyCase key_cases[] = {
    // Modifier and lock keys end the wait and queue nothing, whatever else is said of them.
    {"Shift", {.modifier_or_lock = true}, ""},
    {"Caps Lock", {.scan = 0x3A, .modifier_or_lock = true}, ""},
    {"Control", {.modifier_or_lock = true, .control = true}, ""},
    {"Alt", {.modifier_or_lock = true, .alt_or_meta = true}, ""},
    {"a modifier that claims a character", {.scan = 0x2A, .character = U'x', .modifier_or_lock = true}, ""},
    // Characters.
    {"a", {.scan = scan_code::a, .character = U'a'}, "a"},
    {"Shift+a", {.scan = scan_code::a, .character = U'A'}, "A"},
    {"+ on the main block", {.scan = scan_code::equals, .character = U'+'}, "+"},
    {"+ on the keypad", {.scan = scan_code::keypad_plus, .character = U'+'}, "+"},
    {"-", {.scan = scan_code::minus, .character = U'-'}, "-"},
    {"- on the keypad", {.scan = scan_code::keypad_minus, .character = U'-'}, "-"},
    {"space", {.scan = scan_code::space, .character = U' '}, " "},
    {"7", {.scan = scan_code::digit_1 + 6, .character = U'7'}, "7"},
    {"a character from a layout the scan codes do not know", {.character = U'q'}, "q"},
    {"e acute", {.scan = 0x1A, .character = U'\u00E9'}, "\xE9"},
    {"sharp s", {.scan = scan_code::minus, .character = U'\u00DF'}, "\xDF"},
    {"y diaeresis, the last of the 8-bit set", {.character = U'\u00FF'}, "\xFF"},
    // Beyond the 8-bit set: NUL and the key's own code.
    {"euro sign on AltGr+e", {.scan = 0x12, .character = U'\u20AC'}, nul_and(0x12)},
    {"Cyrillic zhe", {.scan = scan_code::semicolon, .character = U'\u0436'}, nul_and(scan_code::semicolon)},
    {"an emoji from an input method", {.character = U'\U0001F600'}, nul_and(scan_code::other)},
    {"no code point at all", {.scan = scan_code::a, .character = 0x110000}, nul_and(scan_code::a)},
    // Control.
    {"Ctrl+a", {.scan = scan_code::a, .character = U'a', .control = true}, "\x01"},
    {"Ctrl+c", {.scan = 0x2E, .character = U'c', .control = true}, "\x03"},
    {"Ctrl+Shift+z", {.scan = scan_code::z, .character = U'Z', .control = true}, "\x1a"},
    {"Ctrl++", {.scan = scan_code::equals, .character = U'+', .control = true}, nul_and(scan_code::equals)},
    {"Ctrl+1", {.scan = scan_code::digit_1, .character = U'1', .control = true}, nul_and(scan_code::digit_1)},
    {"Ctrl+e acute", {.scan = 0x1A, .character = U'\u00E9', .control = true}, nul_and(0x1A)},
    {"Ctrl+Enter", {.scan = scan_code::enter, .control = true}, nul_and(scan_code::enter)},
    {"Ctrl+Up", {.scan = scan_code::up, .control = true}, nul_and(scan_code::up)},
    // Alt and Meta: always the key, never its character.
    {"Alt+x", {.scan = 0x2D, .character = U'x', .alt_or_meta = true}, nul_and(0x2D)},
    {"Alt+x, the letter not given", {.scan = 0x2D, .alt_or_meta = true}, nul_and(0x2D)},
    {"Alt++", {.scan = scan_code::equals, .character = U'+', .alt_or_meta = true}, nul_and(scan_code::equals)},
    {"Alt+space", {.scan = scan_code::space, .character = U' ', .alt_or_meta = true}, nul_and(scan_code::space)},
    {"Ctrl+Alt+c", {.scan = 0x2E, .character = U'c', .control = true, .alt_or_meta = true}, nul_and(0x2E)},
    {"Alt+Enter", {.scan = scan_code::enter, .alt_or_meta = true}, nul_and(scan_code::enter)},
    {"Meta on a key of no known position", {.character = U'k', .alt_or_meta = true}, nul_and(scan_code::other)},
    // Keys whose character is a control character.
    {"Enter", {.scan = scan_code::enter}, "\r"},
    {"Enter reported as CR", {.scan = scan_code::enter, .character = U'\r'}, "\r"},
    {"Enter reported as LF", {.scan = scan_code::enter, .character = U'\n'}, "\r"},
    {"Escape", {.scan = scan_code::escape}, "\x1b"},
    {"Escape reported as ESC", {.scan = scan_code::escape, .character = U'\x1b'}, "\x1b"},
    {"Tab", {.scan = scan_code::tab}, "\t"},
    {"Backspace", {.scan = scan_code::backspace}, "\b"},
    {"Backspace reported as DEL", {.scan = scan_code::backspace, .character = U'\x7f'}, "\b"},
    // Keys without a character.
    {"Up", {.scan = scan_code::up}, nul_and(0x48)},
    {"Down", {.scan = scan_code::down}, nul_and(0x50)},
    {"Left", {.scan = scan_code::left}, nul_and(0x4B)},
    {"Right", {.scan = scan_code::right}, nul_and(0x4D)},
    {"Home", {.scan = scan_code::home}, nul_and(0x47)},
    {"End", {.scan = scan_code::end}, nul_and(0x4F)},
    {"Page Up", {.scan = scan_code::page_up}, nul_and(0x49)},
    {"Page Down", {.scan = scan_code::page_down}, nul_and(0x51)},
    {"Insert", {.scan = scan_code::insert}, nul_and(0x52)},
    {"Delete", {.scan = scan_code::delete_key}, nul_and(0x53)},
    {"F1", {.scan = scan_code::f1}, nul_and(0x3B)},
    {"F10", {.scan = scan_code::f1 + 9}, nul_and(0x44)},
    {"F11", {.scan = scan_code::f11}, nul_and(0x57)},
    {"F12", {.scan = scan_code::f12}, nul_and(0x58)},
    {"Menu", {.scan = scan_code::menu}, nul_and(0x5D)},
    {"Print Screen", {.scan = scan_code::print_screen}, nul_and(0x37)},
    {"Pause", {.scan = scan_code::pause}, nul_and(0x45)},
    {"a letter key whose character never came", {.scan = scan_code::a}, nul_and(scan_code::a)},
    {"a key with no scan code and no character", {}, nul_and(scan_code::other)},
    // Codes no set-1 key has would wrap to another key, or to NUL, in a byte.
    {"a break code", {.scan = 0x9E}, nul_and(scan_code::other)},
    {"a code that wraps to NUL", {.scan = 0x100}, nul_and(scan_code::other)},
    {"a code that wraps to a letter", {.scan = 0x100 + scan_code::a}, nul_and(scan_code::other)},
    {"a negative code", {.scan = -1}, nul_and(scan_code::other)},
};

TEST(KeyPress, EachNativePressEndsTheWaitAndReadsAsItsRuleSays) {
    for (const KeyCase& key : key_cases) {
        SCOPED_TRACE(key.name);
        open_fresh_screen();
        backend().presses_in_waits = {key.press};
        // A second request for input would throw: one press ends the wait.
        ASSERT_NO_THROW(wait_for_key());
        EXPECT_EQ(read_key(), key.text);
        EXPECT_EQ(read_key(), "");
    }
}

TEST(KeyPress, PressesWhileBusyQueueBehindOlderKeysAndEndNoWait) {
    open_fresh_screen();
    key_pressed({.scan = scan_code::equals, .character = U'+'});
    key_pressed({.modifier_or_lock = true});
    key_pressed({.scan = scan_code::menu});
    backend().presses_in_waits = {{.modifier_or_lock = true}, {.scan = scan_code::minus, .character = U'-'}};
    wait_for_key();  // ended by the modifier alone
    EXPECT_EQ(backend().presses_in_waits.size(), 1u);
    wait_for_key();
    EXPECT_EQ(read_key(), "+");
    EXPECT_EQ(read_key(), nul_and(scan_code::menu));
    EXPECT_EQ(read_key(), "-");
    EXPECT_EQ(read_key(), "");
}

// The bound, however presses come (in a backend's terms or as key texts): a
// flood keeps the oldest key_queue_capacity keys in order and drops the
// rest, and reading makes room again.
TEST(KeyPress, TheQueueKeepsTheOldestKeysUpToItsCapacity) {
    open_fresh_screen();
    const auto nth_key = [](int n) {
        return n % 2 ? nul_and(scan_code::f1 + n % 10) : std::string(1, char('A' + n % 26));
    };
    for (int n = 0; n < 1000; ++n) {
        if (n % 2)
            key_pressed({.scan = scan_code::f1 + n % 10});
        else
            key_text_pressed(nth_key(n));
    }
    for (int n = 0; n < static_cast<int>(key_queue_capacity); ++n) EXPECT_EQ(read_key(), nth_key(n)) << "key " << n;
    EXPECT_EQ(read_key(), "");
    key_pressed({.scan = scan_code::a, .character = U'a'});
    EXPECT_EQ(read_key(), "a");
}

// A backend's hint names the key read next, by name, and "" once none waits.
TEST(KeyPress, TheKeyReadNextIsNamedUntilTheQueueEmpties) {
    open_fresh_screen();
    EXPECT_EQ(next_key_name(), "");
    key_pressed({.scan = scan_code::a, .character = U'a'});
    key_pressed({.modifier_or_lock = true});
    key_pressed({.scan = scan_code::up});
    EXPECT_EQ(next_key_name(), "a");
    EXPECT_EQ(read_key(), "a");
    EXPECT_EQ(next_key_name(), "Up");
    EXPECT_EQ(read_key(), nul_and(scan_code::up));
    EXPECT_EQ(next_key_name(), "");
    EXPECT_EQ(read_key(), "");
    EXPECT_EQ(next_key_name(), "");
}

// Every press but a modifier's gives one character or NUL and a make code,
// whatever a backend hands in.
TEST(KeyPress, NoPressButAModifiersReadsAsNothing) {
    const char32_t characters[] = {0,    1,    U'\r', U'\n',  U'a',   U'Z',     U'+',     0x7F,      0x80,
                                   0xE9, 0xFF, 0x100, 0x20AC, 0xD800, 0x10FFFF, 0x110000, 0xFFFFFFFF};
    for (int scan = -2; scan <= 0x180; ++scan)
        for (const char32_t character : characters)
            for (int flags = 0; flags < 8; ++flags) {
                const KeyPress press{.scan = scan,
                                     .character = character,
                                     .modifier_or_lock = (flags & 1) != 0,
                                     .control = (flags & 2) != 0,
                                     .alt_or_meta = (flags & 4) != 0};
                const std::string text = key_text(press);
                const bool one_character = text.size() == 1;
                const bool nul_and_code =
                    text.size() == 2 && text[0] == '\0' && text[1] > 0 && text[1] <= scan_code::other;
                if (press.modifier_or_lock)
                    ASSERT_EQ(text, "");
                else
                    ASSERT_TRUE(one_character || nul_and_code)
                        << "scan " << scan << ", character " << std::uint32_t(character) << ", flags " << flags;
            }
}

struct NameCase {
    std::string text;
    std::string name;
};

// UTF-8 as the standard has it: the shortest form of each code point, no
// surrogates, nothing past U+10FFFF; anything else is malformed and reads as
// 0 without moving on.
TEST(NextCodePoint, ReadsWellFormedUtf8AndNothingElse) {
    const struct {
        std::string_view text;
        char32_t code;
    } cases[] = {
        {"+", U'+'},
        {"\x7F", 0x7F},
        {"\xC2\x80", 0x80},
        {"\xC3\xA9", U'\u00E9'},
        {"\xDF\xBF", 0x7FF},
        {"\xE0\xA0\x80", 0x800},
        {"\xE2\x82\xAC", U'\u20AC'},
        {"\xED\x9F\xBF", 0xD7FF},
        {"\xEE\x80\x80", 0xE000},
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
        // Overlong: "+", the space bar, NUL, and the largest two- and three-byte ones.
        {"\xC0\xAB", 0},
        {"\xC0\xA0", 0},
        {"\xC0\x80", 0},
        {"\xC1\xBF", 0},
        {"\xE0\x80\xAB", 0},
        {"\xE0\x9F\xBF", 0},
        {"\xF0\x80\x80\xAB", 0},
        {"\xF0\x8F\xBF\xBF", 0},
        // Surrogates, and past U+10FFFF.
        {"\xED\xA0\x80", 0},
        {"\xED\xBF\xBF", 0},
        {"\xF4\x90\x80\x80", 0},
        {"\xF7\xBF\xBF\xBF", 0},
        // Cut short, a lone continuation, bytes no form begins with.
        {"\xC3", 0},
        {"\xE2\x82", 0},
        {"\xC3\x41", 0},
        {"\x80", 0},
        {"\xF8\x88\x80\x80\x80", 0},
        {"\xFF", 0},
    };
    for (const auto& c : cases) {
        std::size_t at = 0;
        EXPECT_EQ(next_code_point(c.text, at), c.code) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(at, c.code ? c.text.size() : 0) << testing::PrintToString(std::string(c.text));
    }
}

TEST(KeyName, NamesEachKindOfKeyText) {
    const NameCase cases[] = {
        {"-", "-"},
        {"+", "+"},
        {"a", "a"},
        {"~", "~"},
        {" ", "space"},
        {"\r", "Enter"},
        {"\x1b", "Escape"},
        {"\t", "Tab"},
        {"\b", "Backspace"},
        {"\x01", "Ctrl+A"},
        {"\x03", "Ctrl+C"},
        {"\x1a", "Ctrl+Z"},
        {"\x7f", "character 0x7F"},
        {"\x85", "character 0x85"},
        {"\xA0", "\xC2\xA0"},
        {"\xE9", "\xC3\xA9"},
        {"\xFF", "\xC3\xBF"},
        {nul_and(scan_code::up), "Up"},
        {nul_and(scan_code::down), "Down"},
        {nul_and(scan_code::left), "Left"},
        {nul_and(scan_code::right), "Right"},
        {nul_and(scan_code::home), "Home"},
        {nul_and(scan_code::end), "End"},
        {nul_and(scan_code::page_up), "Page Up"},
        {nul_and(scan_code::page_down), "Page Down"},
        {nul_and(scan_code::insert), "Insert"},
        {nul_and(scan_code::delete_key), "Delete"},
        {nul_and(scan_code::f1), "F1"},
        {nul_and(scan_code::f1 + 9), "F10"},
        {nul_and(scan_code::f11), "F11"},
        {nul_and(scan_code::f12), "F12"},
        {nul_and(scan_code::menu), "key 0x5D"},
        {nul_and(scan_code::other), "key 0x7F"},
        {nul_and(0x2D), "key 0x2D"},
        {"", ""},
        {"++", ""},
        {std::string("\0\x48\x48", 3), ""},
    };
    for (const NameCase& c : cases) EXPECT_EQ(key_name(c.text), c.name) << testing::PrintToString(c.text);
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A title bar or a page shows the name as it is: printable UTF-8, never empty.
TEST(KeyName, EveryTextAKeyCanGiveHasAPrintableName) {
    for (int byte = 1; byte < 256; ++byte) {
        const std::string name = key_name(std::string(1, static_cast<char>(byte)));
        EXPECT_FALSE(name.empty()) << byte;
        EXPECT_TRUE(is_utf8(name)) << byte;
        for (const char c : name) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 0x7F) << byte;
    }
    for (int scan = 1; scan <= scan_code::other; ++scan) EXPECT_FALSE(key_name(nul_and(scan)).empty()) << scan;
}

}  // namespace

}  // namespace twin
