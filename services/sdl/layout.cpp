/*
 * Works out where things go in pixels: the picture within its window, a hint in the margin beside
 * or above it, and the window within the usable part of the desktop. It keeps no state, each
 * result following from the arguments alone. The window's starting size uses whole multiples of
 * the screen while one fits, and otherwise falls back on the same fitting that places the picture.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "twin/scale_rule.h"

namespace twin {

namespace {

// The scale the picture takes in a window of `width` x `height`.
double scale_for_window(int width, int height) {
    return chosen_scale(
        std::min(static_cast<double>(width) / screen_width, static_cast<double>(height) / screen_height));
}

}  // namespace

// Needs a width and height of at least 1, since the clamps' lower bound must not exceed their
// upper one.
Layout layout_for(int width, int height) {
    const double scale = scale_for_window(width, height);
    Layout l;
    l.width = std::clamp(static_cast<int>(std::lround(screen_width * scale)), 1, width);
    l.height = std::clamp(static_cast<int>(std::lround(screen_height * scale)), 1, height);
    l.left = (width - l.width) / 2;
    l.top = (height - l.height) / 2;
    l.averaged = l.width < screen_width || l.height < screen_height;
    // Nonzero only when both sides are the same whole multiple of the screen.
    l.whole_scale =
        l.width % screen_width == 0 && l.height == l.width / screen_width * screen_height ? l.width / screen_width : 0;
    // Window pixel x shows screen column x * screen_width / width, rounded down.
    for (int column = 0; column <= screen_width; ++column)
        l.column_start[static_cast<std::size_t>(column)] = (column * l.width + screen_width - 1) / screen_width;
    // Rounding up finds the first pixel that shows each row: 4 rows over 6 pixels start at 0, 2,
    // 3, 5, and the extra last entry, 6, closes the final row. A shrunk picture repeats entries.
    for (int row = 0; row <= screen_height; ++row)
        l.row_start[static_cast<std::size_t>(row)] = (row * l.height + screen_height - 1) / screen_height;
    return l;
}

HintPlace hint_place(const Layout& l, const std::string& hint) {
    if (hint.empty()) return {};
    const std::size_t split = hint.find(": ");
    const std::vector<std::vector<std::string>> ways = {
        {hint}, {hint.substr(0, split + 1), hint.substr(split == std::string::npos ? 0 : split + 2)}};
    const int largest_size = std::max(1, l.width / screen_width);
    // Size outranks shape: two lines at a larger size win over one line at a smaller.
    for (int size = largest_size; size >= 1; --size)
        for (const auto& lines : ways) {
            std::size_t longest = 0;
            for (const std::string& line : lines) longest = std::max(longest, line.size());
            const int width = static_cast<int>(longest) * cell_width * size;
            const int height = static_cast<int>(lines.size()) * cell_height * size;
            // Beside the picture, at the top of the left margin; else above it, at its left.
            if (l.left >= width + 2 * hint_padding && l.height >= height + 2 * hint_padding)
                return {hint_padding, l.top + hint_padding, size, lines};
            if (l.top >= height + 2 * hint_padding && l.width >= width + 2 * hint_padding)
                return {l.left + hint_padding, hint_padding, size, lines};
        }
    return {};
}

int largest_fitting_scale(const Area& usable, const Frame& frame) {
    const int width = usable.width - frame.left - frame.right, height = usable.height - frame.top - frame.bottom;
    return std::max(0, std::min(width / screen_width, height / screen_height));
}

Area start_place(const Area& usable, const Frame& frame, int scale) {
    const int fitting = largest_fitting_scale(usable, frame);
    scale = scale == 0 ? fitting : std::min(scale, fitting);
    int width = screen_width * scale, height = screen_height * scale;
    // Not even scale 1 fits inside the frame, so the picture is shrunk by a fraction.
    if (scale == 0) {
        const Layout fitted = layout_for(std::max(usable.width - frame.left - frame.right, smallest_width),
                                         std::max(usable.height - frame.top - frame.bottom, smallest_height));
        width = fitted.width;
        height = fitted.height;
    }
    const int outer_width = width + frame.left + frame.right, outer_height = height + frame.top + frame.bottom;
    // The corner is the content's, inside the frame: 600 wide with 10 of frame each side in 1000
    // leaves 190 outside, so left is 200.
    return {usable.left + frame.left + std::max(0, (usable.width - outer_width) / 2),
            usable.top + frame.top + std::max(0, (usable.height - outer_height) / 2), width, height};
}

}  // namespace twin
