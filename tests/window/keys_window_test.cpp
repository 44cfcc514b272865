// Keys typed with xdotool into a real window, as read_key gives them: each row
// of key_echo is one key's length and character codes, one row per press and
// no row more.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "headless_pictures.h"
#include "x_session.h"

using namespace twin;

namespace {

struct Typed {
    std::string held;      // a modifier held down first, as its own press ("" for none)
    std::string key_name;  // as xdotool names it
    std::string read_as;   // the row key_echo shows; "NUL+code" for NUL then any nonzero code
};

const std::string nul_and_a_code = "NUL+code";

// A modifier or lock key alone ends a wait with nothing to read: a row of length 0.
const std::vector<Typed> keys = {
    {"", "a", "  1  97"},         {"shift", "equal", "  1  43"},  // "+" on the main keyboard
    {"", "KP_Add", "  1  43"},    {"shift", "a", "  1  65"},
    {"", "Return", "  1  13"},    {"", "KP_Enter", "  1  13"},
    {"", "Escape", "  1  27"},    {"", "Tab", "  1   9"},
    {"", "BackSpace", "  1   8"}, {"", "Up", "  2   0  72"},
    {"", "Left", "  2   0  75"},  {"", "Delete", "  2   0  83"},
    {"", "F1", "  2   0  59"},    {"", "F12", "  2   0  88"},
    {"", "Menu", "  2   0  93"},  {"", "Print", "  2   0  55"},
    {"", "Pause", "  2   0  69"}, {"", "EuroSign", nul_and_a_code},  // beyond the 8-bit set
    {"ctrl", "c", "  1   3"},     {"", "Shift_L", "  0"},
    {"", "Caps_Lock", "  0"},  // last: it stays on
};

bool reads_as(const std::string& shown, const std::string& expected) {
    if (expected != nul_and_a_code) return shown == expected;
    return shown.starts_with("  2   0 ") && shown != "  2   0   0";
}

// Taps a modifier until key_echo shows its empty row, then types "1", and
// returns the row that shows it: the last row filled. A press only ends a
// wait it was made in, and SDL takes the keyboard's focus a moment after X
// gives it (a modifier pressed within that moment is rightly held from
// before, no press): a key typed while the program is still starting, or too
// soon after the focus, is never read, and every row after it would lag one
// behind. A modifier alone queues nothing, so a tap that is not read leaves
// nothing behind; the server hands the program the keys in the order typed,
// so once "1" shows, every tap that was read shows above it.
int row_once_keys_are_read(e2e::Session& s) {
    // SDL gives the focus it holds back once an event comes after this.
    std::this_thread::sleep_for(e2e::milliseconds{500});
    int taps = 0;
    do {
        e2e::type_keys(s.server, {"Control_R"});
        ++taps;
    } while (e2e::await_text_row(s.server, s.window, 1, e2e::milliseconds{1000}).empty() && taps < 10);
    e2e::type_keys(s.server, {"1"});
    // A tap may read as more than one empty row (SDL may also find the key
    // down as the focus comes): the rows before "1" are all empty ones.
    for (int row = 1; row <= 2 * taps + 1; ++row) {
        const std::string shown = e2e::await_text_row(s.server, s.window, row);
        if (shown == "  1  49") {
            // Past the focus's moment before the first modifier is held.
            std::this_thread::sleep_for(e2e::milliseconds{100});
            return row;
        }
        if (shown != "  0") return 0;
    }
    return 0;
}

TEST(KeysInAWindow, EachKeyReadsAsItsCharacterOrItsScanCode) {
    e2e::Session s{KEY_ECHO_BINARY, "key_echo"};
    int row = row_once_keys_are_read(s);
    ASSERT_GE(row, 2) << "key_echo did not read its first keys as typed";
    for (const Typed& typed : keys) {
        SCOPED_TRACE(typed.held + " " + typed.key_name);
        if (!typed.held.empty()) {
            e2e::hold_key(s.server, typed.held);
            ASSERT_EQ(e2e::await_text_row(s.server, s.window, ++row), "  0") << "row " << row;
        }
        e2e::type_keys(s.server, {typed.key_name});
        const std::string shown = e2e::await_text_row(s.server, s.window, ++row);
        // A key not read at all would put every later row one behind: stop here.
        ASSERT_FALSE(shown.empty()) << "row " << row << " stays empty";
        EXPECT_TRUE(reads_as(shown, typed.read_as)) << "row " << row << " reads \"" << shown << "\"";
        if (!typed.held.empty()) e2e::release_key(s.server, typed.held);
    }
    // A late extra row from any key above would show here instead.
    e2e::type_keys(s.server, {"1"});
    EXPECT_EQ(e2e::await_text_row(s.server, s.window, ++row), "  1  49");
    ASSERT_LT(row, text_rows);
    e2e::type_keys(s.server, {"space"});
    EXPECT_EQ(e2e::wait_for_exit(s.program), 0) << e2e::stderr_text(s.program);
}

TEST(KeysInAWindow, AltHeldAsTheWindowGainsTheKeyboardIsNoPress) {
    e2e::Session s{KEY_ECHO_BINARY, "key_echo"};
    // As after Alt+Tab: Alt goes down while another window has the keyboard.
    e2e::focus_nowhere(s.server);
    e2e::hold_key(s.server, "Alt_L");
    e2e::focus(s.server, s.window);
    e2e::release_key(s.server, "Alt_L");
    e2e::type_keys(s.server, {"1"});
    EXPECT_EQ(e2e::await_text_row(s.server, s.window, 1), "  1  49");
    // Pressed in the window, Alt is a press like Shift.
    e2e::type_keys(s.server, {"Alt_L"});
    EXPECT_EQ(e2e::await_text_row(s.server, s.window, 2), "  0");
}

TEST(KeysInAWindow, RightAltIsAltOnAUsLayoutSoRightAltSpaceIsNoSpace) {
    e2e::Session s{KEY_ECHO_BINARY, "key_echo"};
    // A modifier that goes down within moments of the window gaining the
    // keyboard counts as held from before.
    std::this_thread::sleep_for(e2e::milliseconds{100});
    e2e::hold_key(s.server, "Alt_R");
    EXPECT_EQ(e2e::await_text_row(s.server, s.window, 1), "  0");
    e2e::type_keys(s.server, {"space"});
    e2e::release_key(s.server, "Alt_R");
    // Alt+space: NUL and the space bar's scan code, not the space that ends a
    // program. (A slow run may see Alt_R repeat first, as a press of its own.)
    int row = 2;
    while (row < 5 && e2e::await_text_row(s.server, s.window, row) == "  0") ++row;
    EXPECT_EQ(e2e::await_text_row(s.server, s.window, row), "  2   0  57");
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::milliseconds{200}), std::nullopt);
}

}  // namespace

namespace {

// A session on another keyboard layout, set before the program starts.
struct OnLayout {
    explicit OnLayout(const std::string& layout)
        : program([&] {
              e2e::set_keyboard_layout(server, layout);
              return e2e::launch(KEY_ECHO_BINARY, server.name);
          }()),
          window(e2e::find_window(server, "key_echo")) {
        e2e::focus(server, window);
        // Past the moments after the focus when a modifier counts as held from before.
        std::this_thread::sleep_for(e2e::milliseconds{500});
    }
    e2e::XServer server;
    e2e::Program program;
    e2e::XWindow window = 0;
};

using namespace e2e::keycode;

void press(const OnLayout& on, int keycode) {
    e2e::key_by_code(on.server, keycode, true);
    e2e::key_by_code(on.server, keycode, false);
}

TEST(KeysOnAGermanLayout, AltGrIsLevelThreeSoAltGrQTypesAnAt) {
    OnLayout de{"de"};
    e2e::key_by_code(de.server, right_alt, true);
    EXPECT_EQ(e2e::await_text_row(de.server, de.window, 1), "  0");
    press(de, q);
    e2e::key_by_code(de.server, right_alt, false);
    EXPECT_EQ(e2e::await_text_row(de.server, de.window, 2), "  1  64");
    // The dead circumflex, then e: a key without a character, NUL and its
    // scan code, then the letter it makes.
    press(de, left_of_1);
    EXPECT_EQ(e2e::await_text_row(de.server, de.window, 3), "  2   0  41");
    press(de, e);
    EXPECT_EQ(e2e::await_text_row(de.server, de.window, 4), "  1 234");
    press(de, digit_1);
    EXPECT_EQ(e2e::await_text_row(de.server, de.window, 5), "  1  49");
}

}  // namespace
