// Keys as a Wayland compositor reports them, by Linux input code with the
// keymap of a layout, and what read_key gives for them.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "twin/key_press.h"
#include "wayland_keys.h"

using namespace twin;

namespace {

// Linux input codes.
constexpr std::uint32_t key_2 = 3, key_equal = 13, key_q = 16, key_e = 18, key_y = 21, left_ctrl = 29, key_a = 30,
                        key_grave = 41, left_shift = 42, left_alt = 56, keypad_minus = 74, right_alt = 100,
                        key_up = 103, key_menu = 127;

// One row of the table: the keys held, the key then pressed, and the bytes key_text must give for
// it.
struct Case {
    const char* name;
    const char* layout;
    std::vector<std::uint32_t> held;  // pressed before the key, in order
    std::uint32_t key;
    // Two-byte readings start with NUL, so the table builds them with an explicit length; a plain
    // literal would end at the NUL and compare as empty.
    std::string reads;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Case's namespace; a
// failure then prints the row's name instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A second byte after NUL is the key's scan code: E is input code 18, so the euro row expects
// 0x12.
const std::vector<Case> cases = {
    {"German_AltGr_Q_is_at", "de", {right_alt}, key_q, "@"},
    {"German_AltGr_E_is_the_euro_outside_the_8_bit_set", "de", {right_alt}, key_e, std::string("\0\x12", 2)},
    {"German_Y_key_types_z", "de", {}, key_y, "z"},
    {"German_dead_circumflex_is_a_press_of_its_key", "de", {}, key_grave, std::string("\0\x29", 2)},
    {"US_Right_Alt_Q_is_Alt_Q", "us", {right_alt}, key_q, std::string("\0\x10", 2)},
    {"US_Left_Alt_Q_is_Alt_Q", "us", {left_alt}, key_q, std::string("\0\x10", 2)},
    {"US_Right_Alt_alone_is_a_modifier", "us", {}, right_alt, ""},
    {"US_Ctrl_A_is_its_control_character", "us", {left_ctrl}, key_a, "\x01"},
    {"US_Shift_equals_is_plus", "us", {left_shift}, key_equal, "+"},
    {"US_keypad_minus", "us", {}, keypad_minus, "-"},
    {"US_Up_is_NUL_and_its_extended_code", "us", {}, key_up, std::string("\0\x48", 2)},
    {"US_Menu_is_NUL_and_its_extended_code", "us", {}, key_menu, std::string("\0\x5D", 2)},
    {"French_2_key_is_e_acute", "fr", {}, key_2, "\xE9"},
};

class WaylandKeys : public ::testing::TestWithParam<Case> {};

TEST_P(WaylandKeys, ReadAsTheLayoutTypesThem) {
    const Case& c = GetParam();
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                             xkb_context_unref);
    ASSERT_TRUE(context);
    const xkb_rule_names names{"evdev", "pc105", c.layout, "", ""};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    // Fatal, since the state below is made from this keymap; it fails where the machine's XKB data
    // lacks the layout.
    ASSERT_TRUE(keymap) << "no keymap for " << c.layout;
    const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), xkb_state_unref);
    // Held keys go straight to xkbcommon, so the offset of 8 is added here: right_alt, 100,
    // becomes keycode 108. The tested key is passed without it, as press_of_key adds its own, and
    // is never marked down in the state.
    for (const std::uint32_t code : c.held) xkb_state_update_key(state.get(), code + 8, XKB_KEY_DOWN);
    EXPECT_EQ(key_text(press_of_key(state.get(), c.key)), c.reads);
}

// The row's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, WaylandKeys, ::testing::ValuesIn(cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
