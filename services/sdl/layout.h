// Where the picture goes: its size and place in a window of any size, where
// the hint of the next key fits beside it, and the size and place a window
// starts at on the display. Plain arithmetic on rectangles, without SDL, so
// that each rule is tested without a window system.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "twin/services.h"

namespace twin {

// A rectangle in pixels, of a window or of the display.
struct Area {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest window the picture is scaled down into.
inline constexpr int smallest_width = screen_width / 8;
inline constexpr int smallest_height = screen_height / 8;

// Where the picture goes in a window of some size, `width` x `height` at
// (`left`, `top`). At 1x and above, each screen column and row becomes a run
// of whole window pixels, all runs within one pixel of each other (all the
// same at a whole multiple), so no row or column is lost; below 1x the
// picture is averaged down.
struct Layout {
    int left = 0, top = 0, width = screen_width, height = screen_height;
    bool averaged = false;
    int whole_scale = 1;  // 0 when the runs differ
    // Where each screen column and row starts in the picture; one past the last at the end.
    std::array<int, screen_width + 1> column_start{};
    std::array<int, screen_height + 1> row_start{};
};

// The picture in a window of `width` x `height`, centred, at the scale
// twin::chosen_scale picks for it.
Layout layout_for(int width, int height);

// Room between a margin's edge and the hint.
inline constexpr int hint_padding = 8;

// Where the hint goes in a margin of the window, in lines of the screen's
// font at a whole multiple `size`: one line if it fits, else the key's name
// on a line of its own; the largest size up to the picture's own scale.
// Size 0 and no lines when no margin has room.
struct HintPlace {
    int left = 0, top = 0, size = 0;
    std::vector<std::string> lines;
};

HintPlace hint_place(const Layout& layout, const std::string& hint);

// The window manager's frame around a window.
struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// The largest whole multiple of the screen whose window, frame included,
// fits the usable area; 0 when not even 1x does.
int largest_fitting_scale(const Area& usable, const Frame& frame);

// The window's inside at `scale` (0: the largest that fits), at most what
// fits; on a display smaller than the screen, the picture's shape in as much
// of it as is usable. Centred in the usable area, never off its top or left
// edge.
Area start_place(const Area& usable, const Frame& frame, int scale);

}  // namespace twin
