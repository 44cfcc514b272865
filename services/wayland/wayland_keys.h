// Wayland's keys in the core's terms, read through libxkbcommon from the
// keymap the compositor sends: which key it was, what it types, and which
// modifiers make it a shortcut. Pure translation, tested on keymaps made
// from their names.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "twin/key_press.h"

namespace twin {

// The press of the key with Linux input code `code` (as wl_keyboard names
// keys) in `state`, its modifiers as they are as it goes down.
KeyPress press_of_key(xkb_state* state, std::uint32_t code);

}  // namespace twin
