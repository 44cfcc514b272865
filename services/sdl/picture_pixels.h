// The picture as a window's surface shows it: the screen's colour numbers
// laid out for the surface's size and converted into its pixel format, with
// the hint of the next key in a margin. No window here, only surfaces, so it
// is tested on surfaces in memory.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "twin/backend.h"
#include "twin/picture.h"
#include "twin/vga_palette.h"

namespace twin {

struct PicturePixels {
    PaletteColours palette = vga_palette;
    // The palette in the surface's pixel format, from take_palette.
    std::array<std::uint32_t, 16> colours{};
    Layout layout;  // for the surface drawn everything into last
    // The colour numbers as last shown, and in each row the columns not yet
    // in the surface.
    std::array<std::uint8_t, screen_width * screen_height> shown{};
    std::array<Columns, screen_height> unsent{};
    // The hint of the key read next, shown in a margin the picture leaves.
    std::string hint;
    bool hint_changed = false;
    SDL_Rect hint_shown{};  // where the last hint was drawn, empty when none
};

// The palette in `format`, for the surfaces drawn into from now on.
void take_palette(PicturePixels& pixels, const SDL_PixelFormat* format);

// Takes the painted rows of `picture` that differ from what is shown, in each
// only the columns that differ.
void take_changes(PicturePixels& pixels, const Picture& picture, const ChangedRows& changed);

// The hint to draw from the next draw_changes on; "" for none.
void take_hint(PicturePixels& pixels, const std::string& hint);

// Writes one line of ASCII text ('?' for anything else) in the screen's font,
// each font pixel `size` x `size`, its top left at (left, top), in `colour`
// of the surface's format; the text must fit the surface.
void write_text(SDL_Surface* surface, int left, int top, int size, const std::string& text, std::uint32_t colour);

// Draws into `surface`, of 2 or 4 bytes a pixel, what it does not show yet:
// with `everything`, the whole picture laid out afresh for the surface's
// size; then the hint, if it changed. The areas of the surface to send.
std::vector<SDL_Rect> draw_changes(PicturePixels& pixels, SDL_Surface* surface, bool everything);

}  // namespace twin
