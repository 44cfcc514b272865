// Wayland's keys in the core's terms. The character is the key's symbol at
// the level its modifiers choose, so AltGr (Level 3 on most layouts) types
// its character, while an Alt key, left or right, makes a shortcut. A dead
// key types nothing by itself and reads as its key alone: every press is a
// press, as on X11.
#include "wayland_keys.h"
#include <cstdint>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace twin {

namespace {

// Linux input codes of the keys outside the first 88, whose codes are the
// set-1 make codes themselves (Escape is 1, F12 is 88).
int extended_scan_code(std::uint32_t code) {
    switch (code) {
        case 96: return scan_code::enter;         // keypad Enter
        case 98: return scan_code::slash;         // keypad /
        case 99: return scan_code::print_screen;  // SysRq
        case 102: return scan_code::home;
        case 103: return scan_code::up;
        case 104: return scan_code::page_up;
        case 105: return scan_code::left;
        case 106: return scan_code::right;
        case 107: return scan_code::end;
        case 108: return scan_code::down;
        case 109: return scan_code::page_down;
        case 110: return scan_code::insert;
        case 111: return scan_code::delete_key;
        case 119: return scan_code::pause;
        case 127: return scan_code::menu;  // Compose, the Menu key
        default: return scan_code::none;
    }
}

constexpr std::uint32_t last_set1_code = 88;

int set1_scan_code(std::uint32_t code) {
    return code >= 1 && code <= last_set1_code ? static_cast<int>(code) : extended_scan_code(code);
}

bool is_modifier_or_lock(xkb_keysym_t symbol) {
    return (symbol >= XKB_KEY_Shift_L && symbol <= XKB_KEY_Hyper_R) ||
           (symbol >= XKB_KEY_ISO_Lock && symbol <= XKB_KEY_ISO_Level5_Lock) || symbol == XKB_KEY_Mode_switch ||
           symbol == XKB_KEY_Num_Lock || symbol == XKB_KEY_Scroll_Lock;
}

bool active(xkb_state* state, const char* modifier) {
    return xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
}

}  // namespace

KeyPress press_of_key(xkb_state* state, std::uint32_t code) {
    // XKB's keycodes are the input codes moved up by 8, as X's are.
    const xkb_keycode_t key = code + 8;
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state, key);
    // The symbol's own character, before Control would turn a letter into
    // a control character: the core's rules decide what Control does.
    char32_t character = xkb_keysym_to_utf32(symbol);
    if (character < 0x20 || character == 0x7F) character = 0;
    // Control or Alt taken by the level chosen (AltGr written as Ctrl+Alt)
    // belong to the character, not to a shortcut.
    const bool control = active(state, XKB_MOD_NAME_CTRL) &&
                         !xkb_state_mod_index_is_consumed(
                             state, key, xkb_keymap_mod_get_index(xkb_state_get_keymap(state), XKB_MOD_NAME_CTRL));
    const bool alt = active(state, XKB_MOD_NAME_ALT) &&
                     !xkb_state_mod_index_is_consumed(
                         state, key, xkb_keymap_mod_get_index(xkb_state_get_keymap(state), XKB_MOD_NAME_ALT));
    return {.scan = set1_scan_code(code),
            .character = character,
            .modifier_or_lock = is_modifier_or_lock(symbol),
            .control = control,
            .alt_or_meta = alt || active(state, XKB_MOD_NAME_LOGO)};
}

}  // namespace twin
