// The colours pictures are written in, as the writers take them.
#pragma once

#include <array>

#include "twin/vga_palette.h"

using Palette = std::array<twin::Rgb, 16>;

// One of the palettes of twin/vga_palette.h, twin::palettes.
Palette palette_of(const twin::PaletteColours& colours);

// The 16 colours exactly as the programs show them by default.
Palette screen_palette();
