// The turnaround diagram, on the headless screen.
//
// FirstScreenMatchesTheReference compares orvante's first screen with
// reference/orvante_0.60.txt: one line per pixel row, left to right, as runs of
// "count:colour". After a deliberate change to the picture, write it again with
//   TWIN_UPDATE_REFERENCE=1 build-tests/bin/orvante_tests --gtest_filter='TurnaroundReference.*'
// and review the diff before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "orvante.h"
#include "twin/headless.h"
#include "twin/picture.h"
#include "twin/services.h"
#include "twin/vga_palette.h"

using namespace twin;
using namespace twin::colour;
using namespace orvante;

namespace {

constexpr int width = screen_width;
constexpr int height = screen_height;

// The velocity orvante reaches after `presses` presses of "+" (or of "-" when
// negative).
float reached_velocity(int presses) {
    float velocity = 0.6f;
    for (int i = 0; i < std::abs(presses); ++i) velocity = next_velocity(velocity, presses > 0 ? "+" : "-");
    return velocity;
}

const float start_velocity = reached_velocity(0);
const float lowest_velocity = reached_velocity(-59);
const float highest_velocity = reached_velocity(39);
const float middle_velocity = reached_velocity(-30);  // 0.3

struct Pixel {
    double column;
    double row;
};

// Where orvante's window, (-160, 120)-(160, -120), puts a world point.
Pixel pixel_of(WorldPoint point) {
    return {std::floor((point.x + 160.0) * 639.0 / 320.0 + 0.5), std::floor((120.0 - point.y) * 479.0 / 240.0 + 0.5)};
}

int colour_at(const Picture& picture, WorldPoint point) {
    const Pixel p = pixel_of(point);
    return picture.at(static_cast<int>(p.column), static_cast<int>(p.row));
}

void open_orvante_screen() {
    set_screen_mode(12);
    set_world_window(-160, 120, 160, -120);
}

// One diagram on a fresh screen, with orvante's mode and window and no text.
Picture draw_alone(float velocity) {
    headless::run(
        [velocity] {
            open_orvante_screen();
            draw_turnaround_diagram(velocity);
        },
        {});
    return headless::screen();
}

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// --- The quantities ----------------------------------------------------------

struct QuantitiesCase {
    const char* name;
    float velocity;
    std::uint32_t velocity_bits;
    TurnaroundQuantities expected;
};

// Carrying the intermediates in 32 bits changes y2 at 0.6 (to -20.0000076) and
// every quantity at 0.99 (g to 7.08869076), so this table catches it.
const QuantitiesCase quantities_cases[] = {
    {"0.60", start_velocity, 0x3f19999a, {1.25f, 50, 40, 25, -15.000001f, -20.000006f, -60.000008f, 80}},
    {"0.01",
     lowest_velocity,
     0x3c23d85a,
     {1.00004995f, 50, 49.997501f, 49.502460f, -0.49504009f, 49.492458f, -0.50504303f, 99.995003f}},
    {"0.99",
     highest_velocity,
     0x3f7d709e,
     {7.0886893f, 50, 7.0534902f, 3.5444679f, -3.5090220f, -691.21747f, -698.27094f, 14.1069803f}},
    {"0.50",
     reached_velocity(-10),
     0x3f000002,
     {1.15470064f, 50, 43.3012657f, 28.8675079f, -14.4337578f, -2.06476579e-05f, -43.3012848f, 86.6025314f}},
    // tau rounds to 40 and the reunion to 79, not to twice 40.
    {"0.61",
     reached_velocity(1),
     0x3f1c28f6,
     {1.26198661f, 50, 39.6200714f, 24.6087399f, -15.0113316f, -22.3497868f, -61.9698563f, 79.2401428f}},
};

TEST(TurnaroundQuantities, AreTheStoredValuesToTheLastBit) {
    for (const QuantitiesCase& c : quantities_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(bits(c.velocity), c.velocity_bits);
        const TurnaroundQuantities q = turnaround_quantities(c.velocity);
        const TurnaroundQuantities& e = c.expected;
        const std::pair<float, float> pairs[] = {
            {q.lorentz_factor, e.lorentz_factor},
            {q.home_turn_time, e.home_turn_time},
            {q.voyager_turn_time, e.voyager_turn_time},
            {q.sighting_time, e.sighting_time},
            {q.sighting_x, e.sighting_x},
            {q.jump_time, e.jump_time},
            {q.jump_x, e.jump_x},
            {q.reunion_time, e.reunion_time},
        };
        const char* names[] = {"g", "T", "tau", "t1", "x1", "y2", "x2", "reunion"};
        for (std::size_t i = 0; i < std::size(pairs); ++i)
            EXPECT_EQ(bits(pairs[i].first), bits(pairs[i].second))
                << names[i] << " is " << testing::PrintToString(pairs[i].first) << ", not "
                << testing::PrintToString(pairs[i].second);
    }
}

// --- The picture -------------------------------------------------------------

TEST(TurnaroundDiagram, SharedEndPointsEndInTheColourOfTheirLastPainter) {
    for (const float velocity : {start_velocity, middle_velocity}) {
        SCOPED_TRACE(velocity);
        const Picture picture = draw_alone(velocity);
        const TurnaroundQuantities q = turnaround_quantities(velocity);
        const float tau = q.voyager_turn_time;
        const std::pair<WorldPoint, int> ends[] = {
            {{0, 0}, light_red},
            {{0, tau}, dark_grey},
            {{0, 2 * tau}, light_blue},
            {{q.sighting_x, q.sighting_time}, magenta},
            {{q.jump_x, q.jump_time}, green},
            {{-q.sighting_x, tau}, magenta},
            {{-q.jump_x, tau}, light_blue},
        };
        for (const auto& [point, colour] : ends)
            EXPECT_EQ(colour_at(picture, point), colour) << "at (" << point.x << ", " << point.y << ")";
    }
}

// The colours down one column or along one row of pixels, from `first` to
// `last` inclusive.
std::vector<int> colours_between(const Picture& picture, Pixel first, Pixel last) {
    std::vector<int> colours;
    const int steps = static_cast<int>(std::max(std::abs(last.column - first.column), std::abs(last.row - first.row)));
    const double dc = steps ? (last.column - first.column) / steps : 0;
    const double dr = steps ? (last.row - first.row) / steps : 0;
    for (int i = 0; i <= steps; ++i)
        colours.push_back(picture.at(static_cast<int>(first.column + i * dc), static_cast<int>(first.row + i * dr)));
    return colours;
}

std::vector<int> runs_of(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> colours;
    for (const auto& [count, colour] : runs) colours.insert(colours.end(), static_cast<std::size_t>(count), colour);
    return colours;
}

TEST(TurnaroundDiagram, VoyagersAxisIsBrownThenGreenThenWhiteAboveTheReunion) {
    const Picture picture = draw_alone(start_velocity);
    // Rows 240 (t = 0) up to 40 (t = 100); tau is row 160, 2 tau row 80. The
    // light-red line leaves the origin one pixel up the axis, and the circle
    // crosses it two pixels either side of the turnaround.
    const std::vector<int> expected = runs_of({
        {2, light_red},
        {76, brown},
        {1, light_magenta},
        {1, brown},
        {1, dark_grey},
        {1, green},
        {1, light_magenta},
        {77, green},
        {1, light_blue},
        {40, white},
    });
    EXPECT_EQ(colours_between(picture, pixel_of({0, 0}), pixel_of({0, 100})), expected);
    // Below the origin it stays white.
    const std::vector<int> below = colours_between(picture, pixel_of({0, -1}), pixel_of({0, -100}));
    EXPECT_EQ(std::count(below.begin(), below.end(), white), static_cast<long>(below.size()));
}

TEST(TurnaroundDiagram, RaysBackFromTheTurnaroundAreDarkGreyThenMagenta) {
    const Picture picture = draw_alone(start_velocity);
    // On the left the light ray runs from row 160 down to the sighting point
    // (-15, 25), column 290, row 190, where the magenta jump begins.
    EXPECT_EQ(colours_between(picture, pixel_of({0, 40}), pixel_of({-15.000001f, 25})),
              runs_of({{30, dark_grey}, {1, magenta}}));
    // Row 160 from column 320 (x = 0) through 349 (x = 15) to 439 (x = 60),
    // with the circle's pixel two columns out.
    const std::vector<int> expected = runs_of({
        {2, dark_grey},
        {1, light_magenta},
        {26, dark_grey},
        {90, magenta},
        {1, light_blue},
    });
    EXPECT_EQ(colours_between(picture, pixel_of({0, 40}), pixel_of({60, 40})), expected);
}

// Radius 1 is 1.997 pixels across orvante's window, so the ring has radius
// 2: twelve pixels around the centre, which itself is left to the lines.
constexpr const char* turnaround_ring[] = {
    ".###.", "#...#", "#...#", "#...#", ".###.",
};

TEST(TurnaroundDiagram, TurnaroundMarkIsALightMagentaRingOfRadiusTwoPixels) {
    for (const float velocity : {start_velocity, lowest_velocity, highest_velocity}) {
        SCOPED_TRACE(velocity);
        const Picture picture = draw_alone(velocity);
        const Pixel centre = pixel_of({0, turnaround_quantities(velocity).voyager_turn_time});
        int ring_pixels = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int colour = picture.at(int(centre.column) + dx, int(centre.row) + dy);
                if (turnaround_ring[dy + 2][dx + 2] == '#') {
                    EXPECT_EQ(colour, light_magenta) << "offset " << dx << ", " << dy;
                    ++ring_pixels;
                } else {
                    EXPECT_NE(colour, light_magenta) << "offset " << dx << ", " << dy;
                }
            }
        ASSERT_EQ(ring_pixels, 12);
        // Nothing else in the picture is light magenta.
        EXPECT_EQ(std::count(picture.pixels.begin(), picture.pixels.end(), light_magenta), ring_pixels);
    }
}

// --- Extremes ----------------------------------------------------------------

struct Stroke {
    WorldPoint from;
    WorldPoint to;
    int colour;
};

// What shows of the drawing: the axes and every line but the black ones.
std::vector<Stroke> visible_strokes(float velocity) {
    const TurnaroundQuantities q = turnaround_quantities(velocity);
    const float tau = q.voyager_turn_time, t1 = q.sighting_time, x1 = q.sighting_x;
    const float y2 = q.jump_time, x2 = q.jump_x;
    return {
        {{-100, 0}, {100, 0}, white},      {{0, -100}, {0, 100}, white},      {{0, 0}, {0, tau}, brown},
        {{0, tau}, {0, 2 * tau}, green},   {{0, 0}, {x1, t1}, brown},         {{0, tau}, {x1, t1}, dark_grey},
        {{x1, t1}, {x2, y2}, magenta},     {{x2, y2}, {0, 2 * tau}, green},   {{0, 0}, {-x1, tau}, light_red},
        {{0, tau}, {-x1, tau}, dark_grey}, {{-x1, tau}, {-x2, tau}, magenta}, {{-x2, tau}, {0, 2 * tau}, light_blue},
    };
}

double distance_to_segment(Pixel p, Pixel a, Pixel b) {
    const double dc = b.column - a.column, dr = b.row - a.row;
    const double length2 = dc * dc + dr * dr;
    const double t =
        length2 == 0 ? 0 : std::clamp(((p.column - a.column) * dc + (p.row - a.row) * dr) / length2, 0.0, 1.0);
    return std::hypot(p.column - (a.column + t * dc), p.row - (a.row + t * dr));
}

// Every painted pixel lies within a pixel of a stroke of its own colour, or on
// the turnaround mark: clipping leaves no stray pixel anywhere on the screen.
TEST(TurnaroundDiagram, EveryPaintedPixelLiesOnAStrokeOfItsColour) {
    for (const float velocity : {lowest_velocity, middle_velocity, start_velocity, highest_velocity}) {
        SCOPED_TRACE(velocity);
        const std::vector<Stroke> strokes = visible_strokes(velocity);
        const Pixel centre = pixel_of({0, turnaround_quantities(velocity).voyager_turn_time});
        const Picture picture = draw_alone(velocity);
        int strays = 0;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const int colour = picture.at(column, row);
                if (colour == 0) continue;
                const Pixel p{double(column), double(row)};
                bool explained = colour == light_magenta &&
                                 std::abs(std::hypot(p.column - centre.column, p.row - centre.row) - 2) < 0.75;
                for (const Stroke& s : strokes)
                    explained = explained ||
                                (s.colour == colour && distance_to_segment(p, pixel_of(s.from), pixel_of(s.to)) <= 1);
                if (!explained && ++strays <= 5)
                    ADD_FAILURE() << "stray colour " << colour << " at " << column << ", " << row;
            }
        }
        EXPECT_EQ(strays, 0);
    }
}

std::vector<int> lit_colours(const std::vector<int>& colours) {
    std::vector<int> lit;
    std::copy_if(colours.begin(), colours.end(), std::back_inserter(lit), [](int c) { return c != 0; });
    std::sort(lit.begin(), lit.end());
    lit.erase(std::unique(lit.begin(), lit.end()), lit.end());
    return lit;
}

TEST(TurnaroundDiagram, AtTheHighestVelocityTheJumpLeavesTheScreenAndTheQuartersStayEmpty) {
    const Picture picture = draw_alone(highest_velocity);
    const Pixel origin = pixel_of({0, 0});
    const Pixel reunion = pixel_of({0, turnaround_quantities(highest_velocity).reunion_time});
    int painted_in_empty_parts = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const bool below_right = column > origin.column && row > origin.row;
            const bool above_reunion = column != origin.column && row < reunion.row;
            if ((below_right || above_reunion) && picture.at(column, row) != 0) ++painted_in_empty_parts;
        }
    EXPECT_EQ(painted_in_empty_parts, 0);

    // The jump and the inbound line leave through the bottom edge, the seen
    // distance's jump and its inbound line through the right edge.
    EXPECT_EQ(lit_colours(colours_between(picture, {0, height - 1}, {width - 1, height - 1})),
              (std::vector<int>{green, magenta}));
    EXPECT_EQ(lit_colours(colours_between(picture, {width - 1, 0}, {width - 1, height - 1})),
              (std::vector<int>{magenta, light_blue}));
    EXPECT_EQ(picture.at(width - 1, int(pixel_of({0, turnaround_quantities(highest_velocity).voyager_turn_time}).row)),
              magenta);
}

TEST(TurnaroundDiagram, AtTheLowestVelocityBothFiguresAreSliversBesideTheAxis) {
    const Picture picture = draw_alone(lowest_velocity);
    const TurnaroundQuantities q = turnaround_quantities(lowest_velocity);
    const Pixel axis = pixel_of({0, 0});
    const double leftmost = pixel_of({q.jump_x, 0}).column, rightmost = pixel_of({-q.jump_x, 0}).column;
    ASSERT_EQ(leftmost, axis.column - 2);
    ASSERT_EQ(rightmost, axis.column + 1);
    std::vector<int> left, right;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const int colour = picture.at(column, row);
            if (colour == 0 || colour == light_magenta || row == axis.row) continue;
            EXPECT_TRUE(column >= leftmost && column <= rightmost) << colour << " at " << column << ", " << row;
            if (column < axis.column) left.push_back(colour);
            if (column > axis.column) right.push_back(colour);
        }
    // The sighting point is a pixel from the axis, so the dark grey ray and
    // stretch are covered by their neighbours' end points.
    EXPECT_EQ(lit_colours(left), (std::vector<int>{green, magenta, brown}));
    EXPECT_EQ(lit_colours(right), (std::vector<int>{light_blue}));
    // The seen distance runs up the axis itself, outbound light red over the
    // brown, inbound light blue over the green; the reunion lands on the top
    // of the axis, so no white is left above it.
    EXPECT_EQ(lit_colours(colours_between(picture, axis, pixel_of({0, 100}))),
              (std::vector<int>{green, magenta, light_blue, light_red, light_magenta}));
    EXPECT_EQ(colour_at(picture, {0, 100}), light_blue);
}

// --- Repeats -----------------------------------------------------------------

TEST(TurnaroundDiagram, SameVelocityDrawsTheSamePictureAfterAnyOther) {
    const Picture alone = draw_alone(start_velocity);
    std::vector<Picture> redrawn;
    headless::run(
        [&redrawn] {
            open_orvante_screen();
            for (const float velocity : {start_velocity, highest_velocity, start_velocity, start_velocity}) {
                clear_screen();
                draw_turnaround_diagram(velocity);
                if (velocity == start_velocity) redrawn.push_back(headless::screen());
            }
        },
        {});
    ASSERT_EQ(redrawn.size(), 3u);
    for (const auto& picture : redrawn) EXPECT_TRUE(picture == alone);
}

TEST(TurnaroundDiagram, VelocitiesBeyondTheReachableOnesDrawWithoutFailing) {
    for (const float velocity : {0.0f, -0.6f, 1.0f, -1.0f, 1.5f, 1e30f, INFINITY, -INFINITY, NAN}) {
        SCOPED_TRACE(velocity);
        EXPECT_EQ(headless::run(
                      [velocity] {
                          open_orvante_screen();
                          draw_turnaround_diagram(velocity);
                      },
                      {}),
                  headless::Outcome::ended);
    }
}

// --- The reference image -----------------------------------------------------

const std::string reference_path = std::string(TURNAROUND_REFERENCE_DIR) + "/orvante_0.60.txt";

std::string run_lengths(const Picture& picture) {
    const std::vector<std::uint8_t>& pixels = picture.pixels;
    std::ostringstream out;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = &pixels[static_cast<std::size_t>(row * width)];
        for (int column = 0; column < width;) {
            int count = 1;
            while (column + count < width && line[column + count] == line[column]) ++count;
            out << (column ? " " : "") << count << ':' << int(line[column]);
            column += count;
        }
        out << '\n';
    }
    return out.str();
}

// The colour numbers the text describes, as many as it holds: short or long
// when the text is not a whole screen.
std::vector<std::uint8_t> from_run_lengths(const std::string& text) {
    std::vector<std::uint8_t> pixels;
    std::istringstream in(text);
    int count = 0, colour = 0;
    char colon = 0;
    while (in >> count >> colon >> colour && colon == ':' && count > 0 && count <= width * height)
        pixels.insert(pixels.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(colour));
    return pixels;
}

TEST(TurnaroundReference, FirstScreenMatchesTheReference) {
    ASSERT_EQ(headless::run(orvante::main_loop, {}), headless::Outcome::script_done);
    const Picture actual = headless::screen();
    if (std::getenv("TWIN_UPDATE_REFERENCE")) {
        std::ofstream(reference_path) << run_lengths(actual);
        GTEST_SKIP() << "wrote " << reference_path;
    }
    std::ifstream file(reference_path);
    ASSERT_TRUE(file) << "no reference image at " << reference_path;
    const std::vector<std::uint8_t> expected = from_run_lengths(std::string(std::istreambuf_iterator<char>(file), {}));
    ASSERT_EQ(expected.size(), actual.pixels.size()) << reference_path << " is not a whole screen";
    int differing = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
        if (actual.pixels[i] != expected[i] && ++differing <= 10)
            ADD_FAILURE() << "pixel " << i % width << ", " << i / width << " is " << int(actual.pixels[i]) << ", not "
                          << int(expected[i]);
    EXPECT_EQ(differing, 0);
}

}  // namespace
