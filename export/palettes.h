// The colours pictures are written in, as the writers take them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "twin/picture.h"
#include "twin/vga_palette.h"

using Palette = std::array<twin::Rgb, 16>;

// One of the palettes of twin/vga_palette.h, twin::palettes.
Palette palette_of(const twin::PaletteColours& colours);

// The 16 colours exactly as the programs show them by default.
Palette screen_palette();

// The colours some pictures use, in colour-number order: the smallest palette
// a file of them needs.
struct UsedColours {
    std::array<std::uint8_t, 16> index_of{};  // each used colour number's place among them
    std::array<twin::Rgb, 16> colours{};      // the first `count` are used
    int count = 0;
};

// Only the low four bits of each colour number count.
UsedColours used_colours(std::span<const twin::Picture* const> pictures, const Palette& palette);
