// A whole screen's colour numbers: what a run left on the screen, a frame of
// an animation, or what a window showed when read back. Every export, test and
// measurement passes pictures in this one type.
#pragma once

#include <cstdint>
#include <vector>

#include "twin/services.h"

namespace twin {

struct Picture {
    // Colour numbers 0-15, row-major, stride screen_width.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(screen_width * screen_height);

    // The colour at (column, row), or -1 off the screen.
    int at(int column, int row) const {
        if (column < 0 || column >= screen_width || row < 0 || row >= screen_height) return -1;
        return pixels[static_cast<std::size_t>(row * screen_width + column)];
    }
    bool operator==(const Picture&) const = default;
};

}  // namespace twin
