// Keys typed with xdotool into a real window, as read_key gives them: each row
// of key_echo is one key's length and character codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_pictures.h"
#include "x_session.h"

using namespace twin;

namespace {

struct Typed {
    std::string key_name;               // as xdotool names it
    std::vector<std::string> read_as;   // the rows key_echo shows, oldest first
};

// A modifier or lock key alone ends a wait with nothing to read: a row of length 0.
const std::vector<Typed> keys = {
    {"a", {"  1  97"}},
    {"plus", {"  1  43"}},
    {"shift+a", {"  1  65"}},
    {"Return", {"  1  13"}},
    {"KP_Enter", {"  1  13"}},
    {"Escape", {"  1  27"}},
    {"Tab", {"  1   9"}},
    {"BackSpace", {"  1   8"}},
    {"Up", {"  2   0  72"}},
    {"Left", {"  2   0  75"}},
    {"Delete", {"  2   0  83"}},
    {"F1", {"  2   0  59"}},
    {"F12", {"  2   0  88"}},
    {"ctrl+c", {"  1   3"}},
    {"Shift_L", {"  0"}},
    {"Caps_Lock", {"  0"}},  // last: it stays on
};

TEST(KeysInAWindow, EachKeyReadsAsItsCharacterOrItsScanCode) {
    e2e::Session s{KEY_ECHO_BINARY, "key_echo"};
    int row = 0;
    for (const Typed& typed : keys) {
        SCOPED_TRACE(typed.key_name);
        e2e::type_keys(s.server, {typed.key_name});
        for (const std::string& expected : typed.read_as) {
            std::string shown = e2e::await_text_row(s.server, s.window, ++row);
            // xdotool presses a key's modifiers first; when they come in a
            // wait of their own, they show as a row before the key's.
            if (shown == "  0" && expected != shown) shown = e2e::await_text_row(s.server, s.window, ++row);
            EXPECT_EQ(shown, expected) << "row " << row;
        }
    }
    e2e::type_keys(s.server, {"space"});
    EXPECT_EQ(e2e::wait_for_exit(s.program), 0);
}

}  // namespace
