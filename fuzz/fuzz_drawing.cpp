// The drawing services with any window, points and radii, taken from the
// input as raw float bit patterns. Misuse (equal corners, a negative radius)
// must fail as documented and nothing else may; end points and circle
// extremes that map cleanly onto the screen must be painted.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_bytes.h"
#include "twin/headless.h"
#include "twin/picture.h"
#include "twin/services.h"

using namespace twin;

namespace {

struct Window {
    double x_lo, x_hi, y_lo, y_hi;
};

struct Pixel {
    double column, row;
};

// The window in force, as this check expects it; none at first.
struct Model {
    std::optional<Window> window;
    Pixel current{320, 240};
};

Pixel to_pixel(const Model& model, WorldPoint point) {
    if (!model.window) return {point.x, point.y};
    const Window& w = *model.window;
    return {(point.x - w.x_lo) * (screen_width - 1) / (w.x_hi - w.x_lo),
            (w.y_hi - point.y) * (screen_height - 1) / (w.y_hi - w.y_lo)};
}

// The nearest whole pixel, when the value is not within rounding error of a half.
std::optional<int> clean_pixel(double value, int size) {
    if (!(value > -0.5 && value < size - 0.5)) return std::nullopt;
    const double nearest = std::floor(value + 0.5);
    if (std::abs(std::abs(value - nearest) - 0.5) < 1e-6) return std::nullopt;
    return static_cast<int>(nearest);
}

void expect_painted(const Picture& screen, Pixel pixel, int colour) {
    const auto column = clean_pixel(pixel.column, screen_width);
    const auto row = clean_pixel(pixel.row, screen_height);
    if (column && row) FUZZ_CHECK(screen.at(*column, *row) == (colour & 15));
}

// A line along one pixel row (or column) paints every pixel of it between its
// ends, however far off the screen the ends lie. The ends are left out, as
// they may round either way.
void expect_straight_run(const Picture& screen, Pixel start, Pixel end, int colour) {
    const auto row = clean_pixel(start.row, screen_height);
    if (row && clean_pixel(end.row, screen_height) == row) {
        const double from = std::max(std::min(start.column, end.column) + 1, 0.0);
        const double to = std::min(std::max(start.column, end.column) - 1, screen_width - 1.0);
        for (double column = std::ceil(from); column <= to; ++column)
            FUZZ_CHECK(screen.at(static_cast<int>(column), *row) == (colour & 15));
    }
    const auto column = clean_pixel(start.column, screen_width);
    if (column && clean_pixel(end.column, screen_width) == column) {
        const double from = std::max(std::min(start.row, end.row) + 1, 0.0);
        const double to = std::min(std::max(start.row, end.row) - 1, screen_height - 1.0);
        for (double row_at = std::ceil(from); row_at <= to; ++row_at)
            FUZZ_CHECK(screen.at(*column, static_cast<int>(row_at)) == (colour & 15));
    }
}

WorldPoint take_point(FuzzBytes& bytes) {
    const float x = take_float(bytes);
    return {x, take_float(bytes)};
}

// Runs one service call; it must fail exactly when `misused`.
template <typename Call>
bool call_service(Call call, bool misused) {
    try {
        call();
    } catch (const headless::ServiceFailure&) {
        FUZZ_CHECK(misused);
        return false;
    }
    FUZZ_CHECK(!misused);
    return true;
}

void set_window(Model& model, FuzzBytes& bytes) {
    const float x1 = take_float(bytes), y1 = take_float(bytes);
    const float x2 = take_float(bytes), y2 = take_float(bytes);
    const Window w{std::min<double>(x1, x2), std::max<double>(x1, x2), std::min<double>(y1, y2),
                   std::max<double>(y1, y2)};
    // Equal corners are misuse; so are corners that give no finite span
    // (a NaN or an infinite corner).
    const bool misused =
        !(w.x_lo < w.x_hi) || !(w.y_lo < w.y_hi) || !std::isfinite(w.x_hi - w.x_lo) || !std::isfinite(w.y_hi - w.y_lo);
    if (call_service([&] { set_world_window(x1, y1, x2, y2); }, misused)) model.window = w;
}

void draw_one_line(Model& model, FuzzBytes& bytes, bool from_current, bool default_colour) {
    const WorldPoint from = from_current ? WorldPoint{} : take_point(bytes);
    const WorldPoint to = take_point(bytes);
    const int colour = default_colour ? 15 : take_int(bytes);
    const Pixel start = from_current ? model.current : to_pixel(model, from);
    const Pixel end = to_pixel(model, to);
    call_service(
        [&] {
            if (from_current && default_colour) draw_line_to(to);
            if (from_current && !default_colour) draw_line_to(to, colour);
            if (!from_current && default_colour) draw_line(from, to);
            if (!from_current && !default_colour) draw_line(from, to, colour);
        },
        false);
    model.current = end;
    const bool drawable =
        !std::isnan(start.column) && !std::isnan(start.row) && !std::isnan(end.column) && !std::isnan(end.row);
    if (!drawable) return;
    const Picture& screen = headless::screen();
    expect_painted(screen, start, colour);
    expect_painted(screen, end, colour);
    expect_straight_run(screen, start, end, colour);
}

void plot_one_point(Model& model, FuzzBytes& bytes) {
    const WorldPoint point = take_point(bytes);
    const int colour = take_int(bytes);
    call_service([&] { plot_point(point, colour); }, false);
    model.current = to_pixel(model, point);
    const Picture& screen = headless::screen();
    expect_painted(screen, model.current, colour);
}

void draw_one_circle(Model& model, FuzzBytes& bytes) {
    const WorldPoint centre = take_point(bytes);
    const float radius = take_float(bytes);
    const int colour = take_int(bytes);
    if (!call_service([&] { draw_circle(centre, radius, colour); }, radius < 0)) return;
    model.current = to_pixel(model, centre);
    const double span = model.window ? model.window->x_hi - model.window->x_lo : screen_width - 1;
    const double pixel_radius = radius * (screen_width - 1.0) / span;
    // The ring's four extremes, when its radius and centre round cleanly.
    if (!clean_pixel(pixel_radius, 1 << 20)) return;
    const double r = std::floor(pixel_radius + 0.5);
    const Pixel c = model.current;
    if (!clean_pixel(c.column, screen_width) || !clean_pixel(c.row, screen_height)) return;
    const double cx = std::floor(c.column + 0.5), cy = std::floor(c.row + 0.5);
    const Picture& screen = headless::screen();
    for (const Pixel extreme : {Pixel{cx + r, cy}, Pixel{cx - r, cy}, Pixel{cx, cy + r}, Pixel{cx, cy - r}})
        expect_painted(screen, extreme, colour);
}

// Left out of the fuzzer's coverage: a compare per pixel would cost more than the drawing.
__attribute__((no_sanitize("coverage"))) void check_colour_numbers() {
    std::uint8_t all_bits = 0;
    for (const std::uint8_t colour : headless::screen().pixels) all_bits |= colour;
    FUZZ_CHECK(all_bits < 16);
}

void draw_from(FuzzBytes& bytes) {
    Model model;
    set_screen_mode(12);
    while (bytes_left(bytes)) {
        switch (take_byte(bytes) % 9) {
            case 0: set_window(model, bytes); break;
            case 1: draw_one_line(model, bytes, false, false); break;
            case 2: draw_one_line(model, bytes, false, true); break;
            case 3: draw_one_line(model, bytes, true, false); break;
            case 4: draw_one_line(model, bytes, true, true); break;
            case 5: plot_one_point(model, bytes); break;
            case 6: draw_one_circle(model, bytes); break;
            case 7:
                clear_screen();
                model.current = {320, 240};
                FUZZ_CHECK(headless::screen().at(320, 240) == 0);
                break;
            case 8:
                set_screen_mode(12);
                model = Model{};
                break;
        }
    }
    check_colour_numbers();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes{data, size};
    FUZZ_CHECK(headless::run([&] { draw_from(bytes); }, {}) == headless::Outcome::ended);
    return 0;
}
