// The colours pictures are written in: the screen's own, or one for paper.
#pragma once

#include <array>

#include "twin/vga_palette.h"

using Palette = std::array<twin::Rgb, 16>;

// The 16 colours exactly as the programs show them.
Palette screen_palette();

// For printing on white paper: black and white swapped, and every other
// colour dark enough to read on white (a contrast of at least 4.5:1) while
// keeping its hue, so the colours the programs draw stay told apart.
Palette paper_palette();
