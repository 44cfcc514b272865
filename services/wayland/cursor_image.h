// The pointer's arrow from the user's cursor theme, for the window's own
// title bar on Wayland, where a window shows the pointer it sets.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace twin {

struct CursorImage {
    int width = 0, height = 0;
    int hot_x = 0, hot_y = 0;
    std::vector<std::uint32_t> argb;  // row by row
};

// The theme's arrow (XCURSOR_THEME, XCURSOR_SIZE) alone, none when the theme
// has none.
std::optional<CursorImage> theme_arrow();

}  // namespace twin
