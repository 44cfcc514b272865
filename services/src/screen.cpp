// The graphics screen: world window, current point, clipped lines, points and
// circles. All geometry stays in double until a pixel is known to be on the
// screen, so no float input, however far off, infinite or NaN, reaches an
// integer conversion.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "clip.h"
#include "screen_state.h"
#include "twin/backend.h"
#include "twin/headless_core.h"
#include "twin/services.h"

namespace twin {

// The function-local static is built on the first call and then shared by the drawing, text and
// key services. References to it stay valid because restart_services assigns into the same object.
Screen& the_screen() {
    static Screen screen;
    return screen;
}

// The backend receives the marks before they are reset; resetting first would tell it that no row
// had changed.
void present_screen(Screen& screen) {
    backend_present(screen.picture, screen.changed_rows);
    screen.changed_rows.fill(false);
}

void drawing_done(Screen& screen) {
    if (backend_drawing_done()) present_screen(screen);
}

// Compares two rows of screen_width bytes, eight at a time, and returns a half-open range rounded
// out to multiples of 8. One differing pixel at column 13 gives {8, 16}; equal rows give
// {screen_width, screen_width}, an empty range.
Columns differing_columns(const std::uint8_t* painted, const std::uint8_t* shown) {
    using Word = std::uint64_t;
    constexpr int word = sizeof(Word);
    // Whole words must tile the row, or the last comparison would read past its end.
    static_assert(screen_width % word == 0);
    const auto differ = [&](int x) {
        Word a, b;
        std::memcpy(&a, painted + x, word);
        std::memcpy(&b, shown + x, word);
        return a != b;
    };
    int first = 0;
    while (first < screen_width && !differ(first)) first += word;
    if (first == screen_width) return {first, first};
    // This scan needs no lower bound: the word at `first` is known to differ, so it stops there at
    // the latest.
    int end = screen_width;
    while (!differ(end - word)) end -= word;
    return {first, end};
}

// The view points into the live cell array, row after row with no line breaks, so later printing
// or clearing changes what it shows.
std::string_view printed_text() {
    const auto& text = the_screen().text;
    return {text.data(), text.size()};
}

int screens_cleared() { return the_screen().clear_count; }

// Resets mode_set and the key queue along with the picture, so drawing fails until set_screen_mode
// runs, and that call opens the backend again.
void restart_services() { the_screen() = Screen{}; }

namespace {

// Infinite positions become this large but finite, so clipping arithmetic stays finite.
constexpr double far_away = 1e300;

Screen& drawing_screen() {
    Screen& screen = the_screen();
    if (!screen.mode_set) backend_fail("drawing before set_screen_mode");
    return screen;
}

// Halves round upward: 2.5 becomes 3 and -0.5 becomes 0. NaN is passed on for the painting code to
// reject.
double round_to_pixel(double value) {
    if (std::isnan(value)) return value;
    return std::clamp(std::floor(value + 0.5), -far_away, far_away);
}

// With a window, x_lo..x_hi maps to columns 0..max_column, and y is flipped so that y_hi lands on
// row 0 and y_lo on max_row. Without one, the point is already in pixels, with rows growing
// downward. The divisions rely on set_world_window having refused empty spans.
PixelPoint to_pixel(const Screen& screen, WorldPoint point) {
    if (!screen.has_window) return {round_to_pixel(point.x), round_to_pixel(point.y)};
    const double column = (point.x - screen.x_lo) * max_column / (screen.x_hi - screen.x_lo);
    const double row = (screen.y_hi - point.y) * max_row / (screen.y_hi - screen.y_lo);
    return {round_to_pixel(column), round_to_pixel(row)};
}

// NaN fails these comparisons, so it counts as off the screen.
bool on_screen(double column, double row) { return column >= 0 && column <= max_column && row >= 0 && row <= max_row; }

// Keeps the low four bits, so 16 becomes 0 and -1 becomes 15.
int colour_number(int colour) { return colour & 15; }

// Unclipped: the caller has checked (column, row) is on the screen.
void put_pixel_unchecked(Screen& screen, int column, int row, int colour) {
    screen.picture.pixels[static_cast<std::size_t>(row * screen_width + column)] = static_cast<std::uint8_t>(colour);
    screen.changed_rows[static_cast<std::size_t>(row)] = true;
}

void put_pixel(Screen& screen, double column, double row, int colour) {
    // The range check has to come before the casts, since converting an out-of-range double to int
    // is undefined.
    if (on_screen(column, row)) put_pixel_unchecked(screen, static_cast<int>(column), static_cast<int>(row), colour);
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
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) put_pixel_unchecked(screen, x0, y, colour);
        return;
    }
    if (dy == 0) {
        // The swap above made x0 the left end, so the run is dx + 1 pixels with both ends
        // included.
        std::uint8_t* row = &screen.picture.pixels[static_cast<std::size_t>(y0 * screen_width + x0)];
        std::fill(row, row + dx + 1, static_cast<std::uint8_t>(colour));
        screen.changed_rows[static_cast<std::size_t>(y0)] = true;
        return;
    }
    if (dx >= dy) {
        // A tie (error of 0) stays on the current row. From (0,0) to (4,2) the error starts at 0
        // and the rows painted are 0, 0, 1, 1, 2.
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
        // Counts steps rather than comparing y, because y may run either up or down.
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
    // NaN can be neither ordered nor clipped, so the line is dropped. The callers still store the
    // new end, so a draw_line_to that starts from a NaN current point also paints nothing.
    if (std::isnan(from.column) || std::isnan(from.row) || std::isnan(to.column) || std::isnan(to.row)) return;
    // Order the ends before clipping too, so the clipped ends do not depend on it.
    if (to.column < from.column || (to.column == from.column && to.row < from.row)) std::swap(from, to);
    if (!clip_to_screen(from, to)) return;
    // paint_segment writes without bounds checks, so its ends must already be pixels on the
    // screen.
    paint_segment(screen, end_pixel(from.column, to.column, max_column), end_pixel(from.row, to.row, max_row),
                  end_pixel(to.column, from.column, max_column), end_pixel(to.row, from.row, max_row), colour);
}

// Mirrors one offset into all eight octants, clipping each pixel separately. Where x is 0 or
// equals y, some of them coincide and are simply painted twice.
void paint_circle_octants(Screen& screen, double cx, double cy, std::int64_t x, std::int64_t y, int colour) {
    const double dx = static_cast<double>(x);
    const double dy = static_cast<double>(y);
    const double offsets[8][2] = {{dx, dy}, {-dx, dy}, {dx, -dy}, {-dx, -dy},
                                  {dy, dx}, {-dy, dx}, {dy, -dx}, {-dy, -dx}};
    for (const auto& [ox, oy] : offsets) put_pixel(screen, cx + ox, cy + oy, colour);
}

// Past this radius the ring is found column by column and row by row, so a
// huge circle costs a screen's width, not its radius.
constexpr double largest_stepped_radius = 1 << 20;

void paint_large_circle(Screen& screen, double cx, double cy, double r, int colour) {
    // Solving for the rows of each column leaves gaps where the ring is steep; the second loop,
    // solving for the columns of each row, fills them.
    for (int column = 0; column < screen_width; ++column) {
        const double dx = column - cx;
        // Beyond the radius the square root below would be of a negative number.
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
    // The nearest distance on an axis is 0 when the centre lies within the screen's extent there.
    const double near_dx = std::max({0.0, -cx, cx - max_column});
    const double near_dy = std::max({0.0, -cy, cy - max_row});
    const double far_dx = std::max(std::abs(cx), std::abs(cx - max_column));
    const double far_dy = std::max(std::abs(cy), std::abs(cy - max_row));
    // The ring can show only if r lies between the distances to the screen's nearest and farthest
    // points, give or take a pixel for rounding. With the centre at (-10, 0), radius 8 is rejected
    // (9 < 10) and radius 9 is let through.
    return r + 1 >= std::hypot(near_dx, near_dy) && r - 1 <= std::hypot(far_dx, far_dy);
}

// The page as clear_screen leaves it: every pixel 0, nothing printed, the
// text cursor at row 1, column 1, and the current point in the middle.
void blank_page(Screen& screen) {
    std::fill(screen.picture.pixels.begin(), screen.picture.pixels.end(), std::uint8_t{0});
    // Every row is marked so that the next present shows the blank page even where nothing is
    // drawn again.
    screen.changed_rows.fill(true);
    screen.text.fill(' ');
    screen.text_row = 1;
    screen.text_column = 1;
    screen.current_column = screen_width / 2;
    screen.current_row = screen_height / 2;
}

}  // namespace

// A blank page, no window, and colour 15 for lines and text.
void set_screen_mode(int /*mode*/) {
    Screen& screen = the_screen();
    blank_page(screen);
    screen.has_window = false;
    screen.default_colour = 15;
    screen.text_colour = 15;
    // Only the first call opens the backend, which is handed the blank picture, so no rows are
    // left marked. Later calls keep the marks from blank_page, and the blank page appears at the
    // next present.
    if (!screen.mode_set) {
        backend_open(screen.picture);
        screen.changed_rows.fill(false);
    }
    screen.mode_set = true;
}

// Accepts the corners in either order. Only later conversions are affected: pixels already painted
// stay, and the current point, being held in pixels, does not move.
void set_world_window(float x1, float y1, float x2, float y2) {
    Screen& screen = drawing_screen();
    const double x_lo = std::min<double>(x1, x2), x_hi = std::max<double>(x1, x2);
    const double y_lo = std::min<double>(y1, y2), y_hi = std::max<double>(y1, y2);
    // The negated comparisons also catch NaN, and the span checks catch infinite corners. Nothing
    // is stored until all of them pass.
    if (!(x_lo < x_hi) || !(y_lo < y_hi) || !std::isfinite(x_hi - x_lo) || !std::isfinite(y_hi - y_lo))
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
    // The unclipped end is stored, so a following draw_line_to keeps its true direction even from
    // off the screen.
    screen.current_column = end.column;
    screen.current_row = end.row;
    drawing_done(screen);
}

void draw_line(WorldPoint from, WorldPoint to) { draw_line(from, to, the_screen().default_colour); }

void draw_line_to(WorldPoint to, int colour) {
    Screen& screen = drawing_screen();
    const PixelPoint end = to_pixel(screen, to);
    // Starts from the stored pixel rather than a world point, so joined lines share that pixel
    // even if the window changed in between.
    paint_line(screen, {screen.current_column, screen.current_row}, end, colour_number(colour));
    screen.current_column = end.column;
    screen.current_row = end.row;
    drawing_done(screen);
}

void draw_line_to(WorldPoint to) { draw_line_to(to, the_screen().default_colour); }

// A point off the screen paints nothing but still becomes the current point.
void plot_point(WorldPoint point, int colour) {
    Screen& screen = drawing_screen();
    const PixelPoint pixel = to_pixel(screen, point);
    put_pixel(screen, pixel.column, pixel.row, colour_number(colour));
    screen.current_column = pixel.column;
    screen.current_row = pixel.row;
    drawing_done(screen);
}

void draw_circle(WorldPoint centre, float radius, int colour) {
    Screen& screen = drawing_screen();
    // A NaN radius passes this test and is dropped further down, without an error.
    if (radius < 0) backend_fail("draw_circle needs a radius of 0 or more");
    const PixelPoint middle = to_pixel(screen, centre);
    // The centre becomes the current point even when no part of the circle is painted.
    screen.current_column = middle.column;
    screen.current_row = middle.row;
    // The radius is scaled by the x axis alone, so the circle is round in pixels whatever the
    // window's y scale. Without a window the factor is 1, and a radius of 2.5 becomes 3.
    const double x_span = screen.has_window ? screen.x_hi - screen.x_lo : max_column;
    const double r = std::floor(static_cast<double>(radius) * max_column / x_span + 0.5);
    const double cx = middle.column, cy = middle.row;
    colour = colour_number(colour);
    if (std::isnan(r) || std::isnan(cx) || std::isnan(cy) || !std::isfinite(r) || !ring_meets_screen(cx, cy, r)) {
        drawing_done(screen);
        return;
    }
    if (r > largest_stepped_radius) {
        paint_large_circle(screen, cx, cy, r, colour);
        drawing_done(screen);
        return;
    }
    // Midpoint circle: walks one octant from (0, r) until x reaches y, with the sign of d deciding
    // whether y steps in. For r = 5 the offsets are (0,5), (1,5), (2,5), (3,4), (4,3). For r = 0
    // the loop never runs and only the centre is painted.
    std::int64_t x = 0;
    std::int64_t y = static_cast<std::int64_t>(r);
    std::int64_t d = 1 - y;
    paint_circle_octants(screen, cx, cy, x, y, colour);
    while (x < y) {
        if (d >= 0) {
            // Uses x and y from before this step, so d must be updated ahead of both.
            d += 2 * (x - y) + 5;
            y -= 1;
        } else {
            d += 2 * x + 3;
        }
        x += 1;
        paint_circle_octants(screen, cx, cy, x, y, colour);
    }
    drawing_done(screen);
}

// The window and both colours survive, unlike in set_screen_mode, and only this call adds to the
// count that screens_cleared returns.
void clear_screen() {
    Screen& screen = drawing_screen();
    blank_page(screen);
    ++screen.clear_count;
    drawing_done(screen);
}

}  // namespace twin
