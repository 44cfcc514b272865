// A program's icon, cut out of the picture its screen shows and scaled down.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "twin/picture.h"

namespace icon {

// The square of the screen the icon shows, in pixels.
struct Square {
    int left = 0;
    int top = 0;
    int side = 0;
};

// size x size colour numbers, row by row. Each icon pixel stands for a block
// of the square and takes the colour that most of the block's pixels show,
// leaving out the square's background (its most common colour); only an
// empty block keeps the background. So a one-pixel line still colours every
// icon pixel it crosses, as an icon at 16 x 16 needs. Nothing when the square
// leaves the screen or size is not between 1 and the side.
std::optional<std::vector<std::uint8_t>> shrink(const twin::Picture& picture, Square square, int size);

// A C++ source that hands `pixels` (size x size colour numbers) to
// twin::set_window_icon before main, for the program's window.
std::string registering_source(const std::vector<std::uint8_t>& pixels, int size);

}  // namespace icon
