// The window's own command line: its start size, full screen and palette.
#pragma once

#include <string>
#include <vector>

#include "twin/vga_palette.h"

namespace twin {

struct WindowOptions {
    int scale = 0;  // 0: the largest whole multiple that fits the display
    bool fullscreen = false;
    const NamedPalette* palette = &palettes[0];
};

inline constexpr int largest_scale_option = 8;

// Reads the program's arguments; --help, --version and mistakes print and end
// the program here (status 0, or 2 with one usage line).
WindowOptions take_window_options(const std::vector<std::string>& arguments);

}  // namespace twin
