// The graphics screen on the headless backend: mapping, lines, clipping,
// circles, clearing and misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "twin/headless.h"
#include "twin/picture.h"
#include "twin/services.h"

using namespace twin;

namespace {

// Both are fed to the services as coordinates, radii and window corners. Lines, points and circles
// take them and paint what is left of the shape, if anything, while a window with one is a
// failure.
constexpr float inf = std::numeric_limits<float>::infinity();
// Every ordered comparison with NaN is false, so a test for "left of 0 or right of 639" would let
// it through. That is why it has its own cases beside infinity.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Counting over the whole picture is how the tests show that nothing extra was painted: a check of
// the expected pixel alone would miss stray ones.
long count_of(const Picture& picture, int colour) {
    return std::count(picture.pixels.begin(), picture.pixels.end(), colour);
}

// The screen outlives the run that drew it, so this works both inside a drawing and after draw()
// has returned, until the next run opens a new one.
int pixel(int column, int row) { return headless::screen().at(column, row); }

// Runs `drawing` on a freshly opened screen.
void draw(const std::function<void()>& drawing) {
    // The script has no presses, so `drawing` must not wait for a key: the run would end at that
    // wait and skip the rest. The outcome is not checked here.
    headless::run(
        [&] {
            // Has to come before `drawing`, since the other services fail until a mode is set.
            // Each call starts without a window, which the cases that count in plain pixels rely
            // on.
            set_screen_mode(12);
            drawing();
        },
        {});
}

// What `drawing` leaves on a freshly opened screen.
Picture drawn(const std::function<void()>& drawing) {
    draw(drawing);
    // Returned by value, so a picture kept from one call can be compared with that of a later
    // call, which draws on the same headless screen.
    return headless::screen();
}

// Builds expected pictures without going through the services under test. Points off the picture
// are dropped, which clips a ring at the screen's edge just as the real drawing should be.
void paint(Picture& picture, int column, int row, int colour) {
    // at() gives a negative value outside the picture, so this doubles as the bounds check for the
    // index below. Without it, column 640 of one row would land in column 0 of the next.
    if (picture.at(column, row) >= 0)
        picture.pixels[static_cast<std::size_t>(row * screen_width + column)] = static_cast<std::uint8_t>(colour);
}

// Two opposite corners in world units, in the argument order of set_world_window. Which corner is
// which does not matter: the smaller x is on the left and the larger y at the top.
struct Window {
    float x1, y1, x2, y2;
};

// A world point and the pixel it must paint in that window. For (-100, 100) in the first window, x
// gives 60 * 639 / 320 = 119.8, so column 120, and y gives 20 * 479 / 240 = 39.9, so row 40.
struct MappingCase {
    Window window;
    WorldPoint point;
    int column, row;
};

TEST(Screen, MapsWorldPointsToTheNearestPixelWithCornersInAnyOrder) {
    const MappingCase cases[] = {
        {{-160, 120, 160, -120}, {-100, 100}, 120, 40},      {{-160, 120, 160, -120}, {-160, -120}, 0, 479},
        {{-160, 120, 160, -120}, {160, 120}, 639, 0},        {{-12.5f, 150, 62.5f, -50}, {45, 0}, 490, 359},
        {{-12.5f, 150, 62.5f, -50}, {62.5f, -50}, 639, 479}, {{-12.5f, 150, 62.5f, -50}, {-12.5f, 150}, 0, 0},
    };
    for (const MappingCase& c : cases) {
        const auto& [window, point, column, row] = c;
        // The lambda below uses `where`, a plain copy, because capturing a structured binding is
        // not accepted by every compiler.
        const WorldPoint where = point;
        // The same rectangle given by each of its four corners first. All must map alike, so
        // swapping x1 with x2 or y1 with y2 never mirrors the picture.
        const Window orders[] = {
            {window.x1, window.y1, window.x2, window.y2},
            {window.x2, window.y1, window.x1, window.y2},
            {window.x1, window.y2, window.x2, window.y1},
            {window.x2, window.y2, window.x1, window.y1},
        };
        for (const Window& corners : orders) {
            draw([&] {
                set_world_window(corners.x1, corners.y1, corners.x2, corners.y2);
                plot_point(where, 4);
            });
            EXPECT_EQ(pixel(column, row), 4) << "window (" << corners.x1 << ", " << corners.y1 << ")-(" << corners.x2
                                             << ", " << corners.y2 << "), point (" << point.x << ", " << point.y << ")";
            EXPECT_EQ(count_of(headless::screen(), 4), 1);
        }
    }
}

TEST(Screen, WithoutAWindowWorldPointsArePixels) {
    draw([] { plot_point({17, 33}, 9); });
    EXPECT_EQ(pixel(17, 33), 9);
    EXPECT_EQ(count_of(headless::screen(), 9), 1);
}

// The second window maps one unit to one pixel with y upwards, so y = 439 is row 40. The line
// stays on that row only if the current point was kept as pixel (120, 40), not as the world point
// (-100, 100). Columns 120 to 300 make 181 pixels.
TEST(Screen, TheCurrentPointKeepsItsPixelWhenTheWindowChanges) {
    draw([] {
        set_world_window(-160, 120, 160, -120);
        plot_point({-100, 100}, 4);  // pixel (120, 40)
        set_world_window(0, 479, 639, 0);
        draw_line_to({300, 479 - 40}, 4);
    });
    const Picture pixels = headless::screen();
    EXPECT_EQ(count_of(pixels, 4), 181);
    for (int column = 120; column <= 300; ++column) EXPECT_EQ(pixel(column, 40), 4) << column;
}

// The two connected lines give no colour and come out in 15. The third starts at column -50, so
// only columns 0 to 5 are visible, six pixels in all.
TEST(Screen, LinesUseTheDefaultColourAndLeaveTheCurrentPointAtTheirEnd) {
    draw([] {
        draw_line({10, 10}, {20, 10});
        draw_line_to({20, 30});
        plot_point({-50, 100}, 3);  // off the screen, yet the current point
        draw_line_to({5, 100}, 6);
    });
    EXPECT_EQ(pixel(10, 10), 15);
    EXPECT_EQ(pixel(20, 20), 15);
    EXPECT_EQ(pixel(20, 30), 15);
    for (int column = 0; column <= 5; ++column) EXPECT_EQ(pixel(column, 100), 6) << column;
    EXPECT_EQ(count_of(headless::screen(), 6), 6);
}

// Random lines, some reaching off the screen, some in a window with
// fractional pixel positions: the same pixels either way round, and a redraw
// from the other end covers the first drawing exactly.
TEST(Screen, ALinePaintsTheSamePixelsWhicheverEndComesFirst) {
    // A fixed seed makes a failure repeatable, and the line number in the message then finds the
    // same line again.
    std::mt19937 random(20240601);
    // Wider than the window of ±160 by ±120 set below, so many ends fall outside it and clipping
    // is exercised as well as the choice of pixels.
    std::uniform_real_distribution<float> x(-260, 260), y(-200, 200);
    draw([&] {
        set_world_window(-160, 120, 160, -120);
        for (int line = 0; line < 300; ++line) {
            const WorldPoint a{x(random), y(random)}, b{x(random), y(random)};
            clear_screen();
            draw_line(a, b, 1);
            const Picture forward = headless::screen();
            // Drawn over the first line without clearing. No pixel left in colour 1 means the
            // redraw covers it, and equal counts mean it adds nothing beyond it.
            draw_line(b, a, 2);
            const Picture redrawn = headless::screen();
            EXPECT_EQ(count_of(redrawn, 1), 0) << "line " << line;
            EXPECT_EQ(count_of(redrawn, 2), count_of(forward, 1)) << "line " << line;
            clear_screen();
            // Repeated on a blank screen in the first colour, so that the whole pictures can be
            // compared rather than just the counts.
            draw_line(b, a, 1);
            EXPECT_TRUE(headless::screen() == forward) << "line " << line;
        }
    });
}

// Lines between pixels on the screen are solid, paint both ends, and have one
// pixel per step along their longer axis.
TEST(Screen, LinesWithinTheScreenPaintBothEndsAndEveryStep) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> column(0, screen_width - 1), row(0, screen_height - 1);
    draw([&] {
        for (int line = 0; line < 300; ++line) {
            const int x0 = column(random), y0 = row(random);
            const int x1 = line % 10 == 0 ? x0 : column(random), y1 = line % 7 == 0 ? y0 : row(random);
            clear_screen();
            draw_line({float(x0), float(y0)}, {float(x1), float(y1)}, 5);
            const Picture screen = headless::screen();
            EXPECT_EQ(screen.at(x0, y0), 5);
            EXPECT_EQ(screen.at(x1, y1), 5);
            EXPECT_EQ(count_of(screen, 5), std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1)
                << "(" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ")";
        }
    });
}

// A line that may leave the screen, paired with an on-screen line that must paint the same pixels.
// Without a window the coordinates are pixels.
struct ClipCase {
    const char* name;
    std::optional<Window> window;
    WorldPoint from, to;
    // The same pixels as this line within the screen; none: nothing painted.
    std::optional<std::pair<WorldPoint, WorldPoint>> same_as;
};

TEST(Screen, LinesAreClippedToTheScreenHoweverFarTheyReach) {
    const Window orvante{-160, 120, 160, -120};
    // The equal lines come from where the long ones cross the edges. From far up-left to (320,
    // 240) the slope is 1/2, so at column 0 the row is 240 - 160 = 80. "missing a corner" runs
    // along x + y = -5, which passes outside (0, 0).
    const ClipCase cases[] = {
        {"to (-700, -700) in orvante's window", orvante, {0, 0}, {-700, -700}, {{{0, 0}, {-120, -120}}}},
        {"from far up-left", {}, {-1e20f, -5e19f}, {320, 240}, {{{0, 80}, {320, 240}}}},
        {"far to far through the screen", {}, {-1e20f, -5e19f}, {1e20f, 5e19f}, {{{0, 0}, {639, 320}}}},
        {"far to far through a corner", {}, {-1e20f, -1e20f}, {1e20f, 1e20f}, {{{0, 0}, {479, 479}}}},
        {"far to far, steep", {}, {-5e29f, -1e30f}, {5e29f, 1e30f}, {{{0, 0}, {240, 479}}}},
        {"infinite to infinite along a row", {}, {-inf, 100}, {inf, 100}, {{{0, 100}, {639, 100}}}},
        {"to an infinite end", {}, {100, 5}, {inf, 5}, {{{100, 5}, {639, 5}}}},
        {"infinite in a window", orvante, {-inf, 0.5f}, {0, 0.5f}, {{{-160, 0.5f}, {0, 0.5f}}}},
        {"far down a column", {}, {100, -1e30f}, {100, 1e30f}, {{{100, 0}, {100, 479}}}},
        {"far left of the screen", {}, {-1e30f, -1e30f}, {-1e30f, 1e30f}, {}},
        {"infinite beyond the bottom", {}, {-inf, 500}, {inf, 500}, {}},
        {"missing a corner", {}, {-10, 5}, {5, -10}, {}},
        {"one pixel beyond the right", {}, {640, -5}, {640, 900}, {}},
        {"NaN start", {}, {nan, 10}, {300, 300}, {}},
        {"NaN end", {}, {10, 10}, {300, nan}, {}},
        {"NaN in a window", orvante, {nan, nan}, {0, 0}, {}},
    };
    for (const ClipCase& line : cases) {
        const auto set_window = [&] {
            if (line.window) set_world_window(line.window->x1, line.window->y1, line.window->x2, line.window->y2);
        };
        // Made with draw_line too, so this test shows that clipping agrees with ordinary lines.
        // That ordinary lines are right is for the tests above to show.
        const Picture expected = drawn([&] {
            set_window();
            if (line.same_as) draw_line(line.same_as->first, line.same_as->second, 3);
        });
        EXPECT_TRUE(drawn([&] {
                        set_window();
                        draw_line(line.from, line.to, 3);
                    }) == expected)
            << line.name;
        EXPECT_TRUE(drawn([&] {
                        set_window();
                        draw_line(line.to, line.from, 3);
                    }) == expected)
            << line.name;
        EXPECT_TRUE(drawn([&] {
                        set_window();
                        // Colour 0 leaves the blank screen as it was but still sets the current
                        // point, even where `from` is off the screen, infinite or NaN.
                        plot_point(line.from, 0);
                        draw_line_to(line.to, 3);
                    }) == expected)
            << line.name << " (from the current point)";
    }
}

// Without a window these are pixel positions, so rounding decides the near misses: 639.5 goes to
// column 640 and -0.6 to column -1, both just outside.
TEST(Screen, OffScreenPointsAreSkipped) {
    const WorldPoint points[] = {{-1, 0},        {640, 0},  {0, -1},  {0, 480}, {639.5f, 10}, {-0.6f, 10},
                                 {1e30f, 1e30f}, {-inf, 0}, {0, inf}, {nan, 0}, {0, nan}};
    for (const WorldPoint point : points) {
        EXPECT_EQ(count_of(drawn([&] { plot_point(point, 7); }), 7), 0) << point.x << ", " << point.y;
    }
}

// Rings of the midpoint circle worked out by hand, radius 0 to 5, one text
// row a pixel row, '#' painted, centred on the middle character.
const std::vector<std::vector<std::string_view>> small_rings = {
    {"#"},
    {".#.", "#.#", ".#."},
    {".###.", "#...#", "#...#", "#...#", ".###."},
    {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."},
    {"...###...", ".##...##.", ".#.....#.", "#.......#", "#.......#", "#.......#", ".#.....#.", ".##...##.",
     "...###..."},
    {"...#####...", "..#.....#..", ".#.......#.", "#.........#", "#.........#", "#.........#", "#.........#",
     "#.........#", ".#.......#.", "..#.....#..", "...#####..."},
};

// The ring of radius 100 in its first octant: the row offset above the
// centre for each column offset 0, 1, 2 ..., the pixel whose midpoint below
// lies inside the circle (x² + y² - y < r²); the other octants mirror it.
constexpr int large_radius = 100;
// At offset 9, 81 + 100² - 100 = 9981 is below 10000, so the row stays 100. At offset 10 the sum
// is exactly 10000, so it drops to 99. The last entry, (71, 70), is one step past the diagonal and
// mirrors (70, 71), which does no harm.
constexpr int large_octant[] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 99, 99, 99, 99, 99, 99, 99, 99,
                                98,  98,  98,  98,  98,  97,  97,  97,  97,  96,  96, 96, 95, 95, 95, 94, 94, 94,
                                93,  93,  92,  92,  92,  91,  91,  90,  90,  89,  89, 88, 88, 87, 87, 86, 85, 85,
                                84,  84,  83,  82,  81,  81,  80,  79,  78,  78,  77, 76, 75, 74, 73, 72, 71, 70};

// Gives the expected ring from the written-out tables, so only radii 0 to 5 and 100 will do. Any
// other radius fails the expectation but still returns the large ring.
Picture ring_picture(int cx, int cy, int r, int colour) {
    // A default Picture equals a blank screen, which the comparisons with whole screens depend on.
    Picture picture;
    if (r < static_cast<int>(small_rings.size())) {
        const auto& rows = small_rings[static_cast<std::size_t>(r)];
        // The rows form a square of 2r + 1 characters whose top left is (cx - r, cy - r). For
        // radius 2 at column 100 they cover columns 98 to 102.
        for (int y = 0; y < static_cast<int>(rows.size()); ++y)
            for (int x = 0; x < static_cast<int>(rows[static_cast<std::size_t>(y)].size()); ++x)
                if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
                    paint(picture, cx - r + x, cy - r + y, colour);
        return picture;
    }
    EXPECT_EQ(r, large_radius) << "no ring is written out for this radius";
    for (int x = 0; x < static_cast<int>(std::size(large_octant)); ++x) {
        const int y = large_octant[x];
        // The four signs and the swap of x and y turn one octant into eight. Where mirrors meet,
        // as at x = 0, a pixel is just painted twice.
        for (const int sx : {-1, 1})
            for (const int sy : {-1, 1}) {
                paint(picture, cx + sx * x, cy + sy * y, colour);
                paint(picture, cx + sx * y, cy + sy * x, colour);
            }
    }
    return picture;
}

struct Ring {
    int cx, cy, r;
};

TEST(Screen, CirclesAreTheMidpointRings) {
    // The centre and radius are whole pixels, as no window is set. At (639, 477) a ring of radius
    // 3 loses its right half and its bottom row, 480.
    const Ring rings[] = {{320, 240, 0},
                          {320, 240, 1},
                          {100, 100, 2},
                          {200, 300, 3},
                          {5, 5, 4},
                          {320, 240, 5},
                          // Clipped where they leave the screen.
                          {0, 0, 5},
                          {639, 477, 3},
                          {320, 240, large_radius},
                          {600, 420, large_radius},
                          {-60, 240, large_radius}};
    for (const Ring& ring : rings) {
        const Picture circle = drawn([&] { draw_circle({float(ring.cx), float(ring.cy)}, float(ring.r), 12); });
        EXPECT_TRUE(circle == ring_picture(ring.cx, ring.cy, ring.r, 12))
            << "centre (" << ring.cx << ", " << ring.cy << "), radius " << ring.r;
    }
}

TEST(Screen, CircleRadiusIsInWorldXUnitsRoundedToPixels) {
    // In orvante's window one unit is 1.997 pixels: radius 1 paints radius 2.
    const Picture circle = drawn([] {
        set_world_window(-160, 120, 160, -120);
        draw_circle({-100, 100}, 1, 12);
        // A line from the centre to itself paints one pixel. Had the circle left the current point
        // elsewhere, a longer line would show and the pictures would differ.
        draw_line_to({-100, 100}, 13);  // the centre is the current point
    });
    Picture expected = ring_picture(120, 40, 2, 12);
    paint(expected, 120, 40, 13);
    EXPECT_TRUE(circle == expected);
}

// Pixels are square whatever the window: the radius is scaled by the x
// scale alone, across and up alike.
TEST(Screen, CircleRadiusFollowsTheXScaleWhereTheScalesDiffer) {
    struct ScaleCase {
        const char* name;
        Window window;
        WorldPoint centre;
        float radius;
        int column, row, pixel_radius;
    };
    // In the first case 0.6 * 8.52 = 5.1 gives radius 5, where the y scale would give 1. In the
    // second 0.7 * 6.39 = 4.5, just under the half, gives 4, where the y scale would give about
    // 34.
    const ScaleCase cases[] = {
        // 8.52 pixels a unit across, 2.395 up.
        {"pelumis's window", {-12.5f, 150, 62.5f, -50}, {10, 0}, 0.6f, 192, 359, 5},
        // 6.39 across, 47.9 up.
        {"taller than wide", {0, 0, 100, 10}, {40, 4}, 0.7f, 256, 287, 4},
    };
    for (const ScaleCase& c : cases) {
        const Picture circle = drawn([&] {
            set_world_window(c.window.x1, c.window.y1, c.window.x2, c.window.y2);
            draw_circle(c.centre, c.radius, 12);
        });
        EXPECT_TRUE(circle == ring_picture(c.column, c.row, c.pixel_radius, 12)) << c.name;
    }
}

TEST(Screen, HugeCirclesArePaintedOnlyWhereTheyMeetTheScreen) {
    // The rightmost stretch of a circle a billion pixels wide: column 320.
    Picture expected;
    // Across 240 rows such a circle bends by far less than a pixel, so it shows as a straight
    // column. Floats near 1e9 are 64 apart and 320 is a multiple of that, so the radius is exact
    // and the edge falls on column 320.
    for (int row = 0; row < screen_height; ++row) paint(expected, 320, row, 10);
    EXPECT_TRUE(drawn([] { draw_circle({-1e9f, 240}, 1e9f + 320, 10); }) == expected);

    const Picture empty;
    // From here on nothing may be painted: the ring passes far outside the screen, or its centre
    // or radius is not finite. None of these is a failure, unlike a negative radius.
    EXPECT_TRUE(drawn([] { draw_circle({320, 240}, 3e38f, 10); }) == empty);
    EXPECT_TRUE(drawn([] { draw_circle({320, 240}, 2e6f, 10); }) == empty);
    EXPECT_TRUE(drawn([] { draw_circle({320, 240}, inf, 10); }) == empty);
    EXPECT_TRUE(drawn([] { draw_circle({320, 240}, nan, 10); }) == empty);
    EXPECT_TRUE(drawn([] { draw_circle({nan, 240}, 5, 10); }) == empty);
    EXPECT_TRUE(drawn([] { draw_circle({inf, 240}, 1e30f, 10); }) == empty);
    EXPECT_TRUE(drawn([] {
                    // The scale becomes about 6e32 pixels a unit, so the radius in pixels, about
                    // 2e71, is far beyond the range of a float.
                    set_world_window(0, 0, 1e-30f, 1e-30f);
                    draw_circle({0, 0}, 3e38f, 10);
                }) == empty);
}

TEST(Screen, ClearingBlanksTheScreenAndKeepsTheWindow) {
    draw([] {
        set_world_window(-160, 120, 160, -120);
        draw_circle({0, 0}, 50, 9);
        print_field("velocity: ##.##c", 0.6f);
        draw_line({-100, 100}, {100, 100}, 9);
        clear_screen();
        // Checked inside the run, between the clear and the next drawing. Text has to go as well,
        // since it is painted into the same pixels.
        EXPECT_EQ(count_of(headless::screen(), 0), screen_width * screen_height);
        EXPECT_EQ(headless::clear_count(), 1);
        // The start shows that clearing moves the current point to the middle of the screen, and
        // the end shows that the window is still in force.
        draw_line_to({-100, 100}, 4);  // from pixel (320, 240) to (120, 40)
        print_field("x", 0);           // at row 1, column 1
    });
    EXPECT_EQ(headless::text_row(1), "x" + std::string(79, ' '));
    EXPECT_EQ(headless::text_row(2), std::string(80, ' '));
    // Drawn without a window, in plain pixels, so it does not lean on the mapping being tested.
    const Picture expected = drawn([] {
        draw_line({320, 240}, {120, 40}, 4);
        print_field("x", 0);
    });
    EXPECT_TRUE(headless::screen() == expected);
}

TEST(Screen, MisuseFailsTheService) {
    // The first five open the screen and then pass a bad argument: a window with no width, no
    // height or a corner that is not finite, or a negative radius. The others call a service
    // before any mode is set.
    const std::function<void()> misuses[] = {
        [] {
            set_screen_mode(12);
            set_world_window(1, 0, 1, 5);
        },
        [] {
            set_screen_mode(12);
            set_world_window(0, 2, 5, 2);
        },
        [] {
            set_screen_mode(12);
            set_world_window(nan, 0, 5, 5);
        },
        [] {
            set_screen_mode(12);
            set_world_window(0, 0, inf, 5);
        },
        [] {
            set_screen_mode(12);
            draw_circle({0, 0}, -1, 15);
        },
        [] { draw_line({0, 0}, {10, 10}, 15); },
        [] { draw_line_to({10, 10}); },
        [] { plot_point({0, 0}, 15); },
        [] { draw_circle({0, 0}, 5, 15); },
        [] { clear_screen(); },
        [] { set_world_window(0, 0, 5, 5); },
        [] { print_field("#", 1); },
        [] { wait_for_key(); },
    };
    // Each misuse gets a run of its own, and a mode set in an earlier run does not carry over, or
    // the calls without a mode would not fail.
    for (std::size_t i = 0; i < std::size(misuses); ++i)
        EXPECT_THROW(headless::run(misuses[i], {}), headless::ServiceFailure) << "misuse " << i;
}

}  // namespace
