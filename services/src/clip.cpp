// Clipping a line to the screen, in double and before any pixel is chosen,
// for ends anywhere from the screen out to the far-away bound.
#include "clip.h"

#include <algorithm>
#include <cmath>

namespace twin {

namespace {

constexpr double screen_left = -0.5, screen_right = max_column + 0.5;
constexpr double screen_top = -0.5, screen_bottom = max_row + 0.5;

// Both points beyond the same edge, so nothing between them is on the screen.
bool beyond_one_edge(PixelPoint a, PixelPoint b) {
    return (a.column < screen_left && b.column < screen_left) || (a.column > screen_right && b.column > screen_right) ||
           (a.row < screen_top && b.row < screen_top) || (a.row > screen_bottom && b.row > screen_bottom);
}

bool in_screen_box(PixelPoint p) {
    return p.column >= screen_left && p.column <= screen_right && p.row >= screen_top && p.row <= screen_bottom;
}

PixelPoint midpoint(PixelPoint a, PixelPoint b) { return {(a.column + b.column) / 2, (a.row + b.row) / 2}; }

double span(PixelPoint a, PixelPoint b) { return std::max(std::abs(b.column - a.column), std::abs(b.row - a.row)); }

// Liang-Barsky is exact enough only while the segment is short: on a segment
// to a far point the crossing is a small difference of huge numbers and comes
// out wrong by thousands of pixels. So long segments are first cut down by
// halving, which rounds only relative to the points kept near the screen.
constexpr double longest_clipped_span = 1 << 16;

// Pulls `end` in towards `inside`, a point on the screen, over pieces that lie
// beyond an edge.
void pull_in(PixelPoint& end, PixelPoint inside) {
    while (span(end, inside) > longest_clipped_span) {
        const PixelPoint middle = midpoint(end, inside);
        if (in_screen_box(middle))
            inside = middle;
        else
            end = middle;
    }
}

// Cuts off halves beyond an edge until the segment is short; once a midpoint
// lands on the screen, both ends are pulled in towards it. False when nothing
// is left.
bool shorten(PixelPoint& a, PixelPoint& b) {
    while (span(a, b) > longest_clipped_span) {
        if (beyond_one_edge(a, b)) return false;
        const PixelPoint middle = midpoint(a, b);
        if (beyond_one_edge(a, middle)) {
            a = middle;
        } else if (beyond_one_edge(middle, b)) {
            b = middle;
        } else {
            // Neither half lies beyond an edge, so the midpoint is on the screen.
            pull_in(a, middle);
            pull_in(b, middle);
            return true;
        }
    }
    return true;
}

}  // namespace

bool clip_to_screen(PixelPoint& a, PixelPoint& b) {
    if (!shorten(a, b)) return false;
    const double dx = b.column - a.column;
    const double dy = b.row - a.row;
    double t_enter = 0;
    double t_leave = 1;
    const double edges[4][2] = {
        {-dx, a.column - screen_left},
        {dx, screen_right - a.column},
        {-dy, a.row - screen_top},
        {dy, screen_bottom - a.row},
    };
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q < 0) return false;
            continue;
        }
        const double t = q / p;
        if (p < 0)
            t_enter = std::max(t_enter, t);
        else
            t_leave = std::min(t_leave, t);
        if (t_enter > t_leave) return false;
    }
    const PixelPoint start = a;
    if (t_enter > 0) a = {start.column + t_enter * dx, start.row + t_enter * dy};
    if (t_leave < 1) b = {start.column + t_leave * dx, start.row + t_leave * dy};
    return true;
}

int end_pixel(double value, double other_end, double max_value) {
    constexpr double rounding_slack = 1e-6;
    const double rounded =
        other_end >= value ? std::floor(value + 0.5 + rounding_slack) : std::ceil(value - 0.5 - rounding_slack);
    return static_cast<int>(std::clamp(rounded, 0.0, max_value));
}

}  // namespace twin
