// The key translation: each SDL key and text event becomes a press for the
// core. A character key is held until its text arrives.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace twin {

// How long a character key waits for its text, which an input method may
// send in a later batch of events, before it is recorded without it.
inline constexpr std::uint64_t text_patience_us = 40000;

void on_key_down(const SDL_Keysym& key, std::uint64_t at_us);
void on_text(const char* utf8);
// A key let go: pressed again, it is a press like any other.
void on_key_up(SDL_Scancode code);
// The window gained the keyboard at `at_us` with `keys_down` held: they were
// pressed elsewhere, and SDL's reports of them as pressed now are not presses.
void on_focus_gained(const std::vector<SDL_Scancode>& keys_down, std::uint64_t at_us);
// Records a held key whose patience has run out by `at_us`.
void settle_late_key(std::uint64_t at_us);
// When a held key's patience runs out, or 0 when none is held.
std::uint64_t late_key_deadline_us();

}  // namespace twin
