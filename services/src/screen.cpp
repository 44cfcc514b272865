// The graphics screen: world window, current point, clipped lines, points and
// circles. All geometry stays in double until a pixel is known to be on the
// screen, so no float input, however far off, infinite or NaN, reaches an
// integer conversion.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "backend.h"
#include "screen_state.h"
#include "twin/services.h"

namespace twin {

Screen& the_screen() {
    static Screen screen;
    return screen;
}

void take_program_arguments(int argc, char** argv) {
    if (argc > 1 && argv) the_screen().program_arguments.assign(argv + 1, argv + argc);
}

namespace {

constexpr double max_column = screen_width - 1;
constexpr double max_row = screen_height - 1;
// Infinite positions become this large but finite, so clipping arithmetic stays finite.
constexpr double far_away = 1e300;

struct PixelPoint {
    double column;
    double row;
};

Screen& drawing_screen() {
    Screen& screen = the_screen();
    if (!screen.mode_set) backend_fail("drawing before set_screen_mode");
    return screen;
}

double round_to_pixel(double value) {
    if (std::isnan(value)) return value;
    return std::clamp(std::floor(value + 0.5), -far_away, far_away);
}

PixelPoint to_pixel(const Screen& screen, WorldPoint point) {
    if (!screen.has_window) return {round_to_pixel(point.x), round_to_pixel(point.y)};
    const double column = (point.x - screen.x_lo) * max_column / (screen.x_hi - screen.x_lo);
    const double row = (screen.y_hi - point.y) * max_row / (screen.y_hi - screen.y_lo);
    return {round_to_pixel(column), round_to_pixel(row)};
}

bool on_screen(double column, double row) {
    return column >= 0 && column <= max_column && row >= 0 && row <= max_row;
}

int colour_number(int colour) { return colour & 15; }

// Unclipped: the caller has checked (column, row) is on the screen.
void put_pixel_unchecked(Screen& screen, int column, int row, int colour) {
    screen.pixels[static_cast<std::size_t>(row * screen_width + column)] =
        static_cast<std::uint8_t>(colour);
}

void put_pixel(Screen& screen, double column, double row, int colour) {
    if (on_screen(column, row))
        put_pixel_unchecked(screen, static_cast<int>(column), static_cast<int>(row), colour);
}

constexpr double screen_left = -0.5, screen_right = max_column + 0.5;
constexpr double screen_top = -0.5, screen_bottom = max_row + 0.5;

// Both points beyond the same edge, so nothing between them is on the screen.
bool beyond_one_edge(PixelPoint a, PixelPoint b) {
    return (a.column < screen_left && b.column < screen_left) ||
           (a.column > screen_right && b.column > screen_right) ||
           (a.row < screen_top && b.row < screen_top) || (a.row > screen_bottom && b.row > screen_bottom);
}

bool in_screen_box(PixelPoint p) {
    return p.column >= screen_left && p.column <= screen_right && p.row >= screen_top &&
           p.row <= screen_bottom;
}

PixelPoint midpoint(PixelPoint a, PixelPoint b) {
    return {(a.column + b.column) / 2, (a.row + b.row) / 2};
}

double span(PixelPoint a, PixelPoint b) {
    return std::max(std::abs(b.column - a.column), std::abs(b.row - a.row));
}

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

// Liang-Barsky against the pixel-centre box widened by half a pixel. Returns
// false when nothing of the segment is on the screen.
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

// The pixel of a clipped end. A half, give or take the clipping's rounding,
// goes towards the other end, so a line that leaves through a corner ends on
// the corner pixel rather than beside it.
int end_pixel(double value, double other_end, double max_value) {
    constexpr double rounding_slack = 1e-6;
    const double rounded = other_end >= value ? std::floor(value + 0.5 + rounding_slack)
                                              : std::ceil(value - 0.5 - rounding_slack);
    return static_cast<int>(std::clamp(rounded, 0.0, max_value));
}

// Bresenham between two on-screen pixels, always stepped from the same end so
// a line paints the same pixels whichever end the caller gave first.
void paint_segment(Screen& screen, int x0, int y0, int x1, int y1, int colour) {
    if (x1 < x0 || (x1 == x0 && y1 < y0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int dx = x1 - x0;
    const int dy = std::abs(y1 - y0);
    const int y_step = y1 >= y0 ? 1 : -1;
    if (dx == 0) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            put_pixel_unchecked(screen, x0, y, colour);
        return;
    }
    if (dy == 0) {
        std::uint8_t* row = &screen.pixels[static_cast<std::size_t>(y0 * screen_width + x0)];
        std::fill(row, row + dx + 1, static_cast<std::uint8_t>(colour));
        return;
    }
    if (dx >= dy) {
        int error = 2 * dy - dx;
        for (int x = x0, y = y0; x <= x1; ++x) {
            put_pixel_unchecked(screen, x, y, colour);
            if (error > 0) {
                y += y_step;
                error -= 2 * dx;
            }
            error += 2 * dy;
        }
    } else {
        int error = 2 * dx - dy;
        for (int y = y0, x = x0, steps = 0; steps <= dy; ++steps, y += y_step) {
            put_pixel_unchecked(screen, x, y, colour);
            if (error > 0) {
                ++x;
                error -= 2 * dy;
            }
            error += 2 * dx;
        }
    }
}

void paint_line(Screen& screen, PixelPoint from, PixelPoint to, int colour) {
    if (std::isnan(from.column) || std::isnan(from.row) || std::isnan(to.column) ||
        std::isnan(to.row))
        return;
    // Order the ends before clipping too, so the clipped ends do not depend on it.
    if (to.column < from.column || (to.column == from.column && to.row < from.row))
        std::swap(from, to);
    if (!clip_to_screen(from, to)) return;
    paint_segment(screen, end_pixel(from.column, to.column, max_column),
                  end_pixel(from.row, to.row, max_row), end_pixel(to.column, from.column, max_column),
                  end_pixel(to.row, from.row, max_row), colour);
}

void paint_circle_octants(Screen& screen, double cx, double cy, std::int64_t x, std::int64_t y,
                          int colour) {
    const double dx = static_cast<double>(x);
    const double dy = static_cast<double>(y);
    const double offsets[8][2] = {{dx, dy},  {-dx, dy},  {dx, -dy},  {-dx, -dy},
                                  {dy, dx},  {-dy, dx},  {dy, -dx},  {-dy, -dx}};
    for (const auto& [ox, oy] : offsets) put_pixel(screen, cx + ox, cy + oy, colour);
}

// Past this radius the ring is found column by column and row by row, so a
// huge circle costs a screen's width, not its radius.
constexpr double largest_stepped_radius = 1 << 20;

void paint_large_circle(Screen& screen, double cx, double cy, double r, int colour) {
    for (int column = 0; column < screen_width; ++column) {
        const double dx = column - cx;
        if (std::abs(dx) > r) continue;
        const double dy = std::floor(std::sqrt(r * r - dx * dx) + 0.5);
        put_pixel(screen, column, cy + dy, colour);
        put_pixel(screen, column, cy - dy, colour);
    }
    for (int row = 0; row < screen_height; ++row) {
        const double dy = row - cy;
        if (std::abs(dy) > r) continue;
        const double dx = std::floor(std::sqrt(r * r - dy * dy) + 0.5);
        put_pixel(screen, cx + dx, row, colour);
        put_pixel(screen, cx - dx, row, colour);
    }
}

// Whether a ring of radius r around (cx, cy) can touch the screen at all.
bool ring_meets_screen(double cx, double cy, double r) {
    const double near_dx = std::max({0.0, -cx, cx - max_column});
    const double near_dy = std::max({0.0, -cy, cy - max_row});
    const double far_dx = std::max(std::abs(cx), std::abs(cx - max_column));
    const double far_dy = std::max(std::abs(cy), std::abs(cy - max_row));
    return r + 1 >= std::hypot(near_dx, near_dy) && r - 1 <= std::hypot(far_dx, far_dy);
}

}  // namespace

void set_screen_mode(int /*mode*/) {
    Screen& screen = the_screen();
    screen.pixels.fill(0);
    screen.has_window = false;
    screen.current_column = 320;
    screen.current_row = 240;
    screen.default_colour = 15;
    screen.text_row = 1;
    screen.text_column = 1;
    screen.text_colour = 15;
    screen.text.fill(' ');
    if (!screen.mode_set) backend_open(screen);
    screen.mode_set = true;
}

void set_world_window(float x1, float y1, float x2, float y2) {
    Screen& screen = drawing_screen();
    const double x_lo = std::min<double>(x1, x2), x_hi = std::max<double>(x1, x2);
    const double y_lo = std::min<double>(y1, y2), y_hi = std::max<double>(y1, y2);
    if (!(x_lo < x_hi) || !(y_lo < y_hi) || !std::isfinite(x_hi - x_lo) ||
        !std::isfinite(y_hi - y_lo))
        backend_fail("set_world_window needs two distinct, finite x and y corners");
    screen.has_window = true;
    screen.x_lo = x_lo;
    screen.x_hi = x_hi;
    screen.y_lo = y_lo;
    screen.y_hi = y_hi;
}

void draw_line(WorldPoint from, WorldPoint to, int colour) {
    Screen& screen = drawing_screen();
    const PixelPoint end = to_pixel(screen, to);
    paint_line(screen, to_pixel(screen, from), end, colour_number(colour));
    screen.current_column = end.column;
    screen.current_row = end.row;
    backend_drawing_done(screen);
}

void draw_line(WorldPoint from, WorldPoint to) { draw_line(from, to, the_screen().default_colour); }

void draw_line_to(WorldPoint to, int colour) {
    Screen& screen = drawing_screen();
    const PixelPoint end = to_pixel(screen, to);
    paint_line(screen, {screen.current_column, screen.current_row}, end, colour_number(colour));
    screen.current_column = end.column;
    screen.current_row = end.row;
    backend_drawing_done(screen);
}

void draw_line_to(WorldPoint to) { draw_line_to(to, the_screen().default_colour); }

void plot_point(WorldPoint point, int colour) {
    Screen& screen = drawing_screen();
    const PixelPoint pixel = to_pixel(screen, point);
    put_pixel(screen, pixel.column, pixel.row, colour_number(colour));
    screen.current_column = pixel.column;
    screen.current_row = pixel.row;
    backend_drawing_done(screen);
}

void draw_circle(WorldPoint centre, float radius, int colour) {
    Screen& screen = drawing_screen();
    if (radius < 0) backend_fail("draw_circle needs a radius of 0 or more");
    const PixelPoint middle = to_pixel(screen, centre);
    screen.current_column = middle.column;
    screen.current_row = middle.row;
    const double x_span = screen.has_window ? screen.x_hi - screen.x_lo : max_column;
    const double r = std::floor(static_cast<double>(radius) * max_column / x_span + 0.5);
    const double cx = middle.column, cy = middle.row;
    colour = colour_number(colour);
    if (std::isnan(r) || std::isnan(cx) || std::isnan(cy) || !std::isfinite(r) ||
        !ring_meets_screen(cx, cy, r)) {
        backend_drawing_done(screen);
        return;
    }
    if (r > largest_stepped_radius) {
        paint_large_circle(screen, cx, cy, r, colour);
        backend_drawing_done(screen);
        return;
    }
    std::int64_t x = 0;
    std::int64_t y = static_cast<std::int64_t>(r);
    std::int64_t d = 1 - y;
    paint_circle_octants(screen, cx, cy, x, y, colour);
    while (x < y) {
        if (d >= 0) {
            d += 2 * (x - y) + 5;
            y -= 1;
        } else {
            d += 2 * x + 3;
        }
        x += 1;
        paint_circle_octants(screen, cx, cy, x, y, colour);
    }
    backend_drawing_done(screen);
}

void clear_screen() {
    Screen& screen = drawing_screen();
    screen.pixels.fill(0);
    screen.text.fill(' ');
    screen.text_row = 1;
    screen.text_column = 1;
    screen.current_column = 320;
    screen.current_row = 240;
    ++screen.clear_count;
    backend_drawing_done(screen);
}

}  // namespace twin
