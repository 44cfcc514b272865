// The two-leg animation, frame by frame, on pelumis's window.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "pelumis.h"
#include "pelumis_screen.h"
#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;
using namespace pelumis;

namespace {

std::function<void()> animation_at(float velocity) {
    return [velocity] {
        set_screen_mode(12);
        set_world_window(-12.5f, 150, 62.5f, -50);
        animate_two_legs(velocity);
    };
}

// Rung 6, the start: the Lorentz factor is exactly 1.25 there.
constexpr float v = 0.6f;
constexpr float g = 1.25f;

Screenshot final_screen(float velocity) {
    headless::run(animation_at(velocity), {});
    return screenshot();
}

std::string homebody_line(const std::string& age) { return "age homebody: " + age + " Ys"; }
std::string voyager_line(const std::string& age) { return "age voyager : " + age + " Ys"; }

}  // namespace

struct FrameCase {
    int frame;
    std::function<void(FramePicture&)> paint;
    std::string homebody_age;
    std::string voyager_age;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << "frame " << c.frame; }

class FirstFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FirstFrames, LeaveTheirPictureAndAges) {
    const FrameCase& c = GetParam();
    const Screenshot shot = screen_at_pause(c.frame, animation_at(v));
    FramePicture expected;
    c.paint(expected);
    EXPECT_EQ(picture_differences(shot, expected), "");
    EXPECT_EQ(shot.text[2].substr(0, 23), homebody_line(c.homebody_age) + " ");
    EXPECT_EQ(shot.text[3].substr(0, 23), voyager_line(c.voyager_age) + " ");
    EXPECT_EQ(cells_in_colour(shot, 2, 1, 22, 7), "");
    EXPECT_EQ(cells_in_colour(shot, 3, 1, 22, 6), "");
}

INSTANTIATE_TEST_SUITE_P(
    TwoLegs, FirstFrames,
    ::testing::Values(
        // The homebody's point is erased at once; the bar from (0, 0) to (0, 0) is one brown point.
        FrameCase{0, [](FramePicture& p) { p.dot(0, 0, 6); }, "  0.0", "  0.0"},
        // The erase stroke is still at home; the dot stays at the voyager's age now.
        FrameCase{1,
                  [](FramePicture& p) {
                      p.dot(0, 1 / g, 8);
                      p.bar(v, 1 / g, 6);
                  },
                  "  1.0", "  0.8"},
        // From here the homebody's line stays, and covers the first dot.
        FrameCase{2,
                  [](FramePicture& p) {
                      p.bar(0, 2, 15);
                      p.dot(v, 2 / g, 8);
                      p.bar(2 * v, 2 / g, 6);
                  },
                  "  2.0", "  1.6"}));

// The outbound dots: frame s leaves one in the previous column at the age of frame s.
void paint_outbound_dots(FramePicture& p, int last_frame) {
    for (int s = 2; s <= last_frame; ++s) p.dot(static_cast<float>(s - 1) * v, static_cast<float>(s) / g, 8);
}

TEST(TwoLegs, TurnaroundFramePlaysTwice) {
    const float turnaround_x = leg_length * v;
    ASSERT_EQ(turnaround_x, 30.000002f);
    for (const int frame : {50, 51}) {
        const Screenshot shot = screen_at_pause(frame, animation_at(v));
        FramePicture expected;
        expected.bar(0, 50, 15);
        paint_outbound_dots(expected, 50);
        if (frame == 51) {
            expected.dot(turnaround_x, 49 / g, 8);
            expected.dot(turnaround_x, 51 / g, 8);
        }
        expected.bar(turnaround_x, 40, 6);
        EXPECT_EQ(picture_differences(shot, expected), "") << "frame " << frame;
        EXPECT_EQ(shot.text[2].substr(0, 22), homebody_line(" 50.0"));
        EXPECT_EQ(shot.text[3].substr(0, 22), voyager_line(" 40.0"));
    }
}

TEST(TwoLegs, FinalPictureIsTheWedgeWithBothAgesAtHome) {
    const Screenshot shot = final_screen(v);
    FramePicture expected;
    expected.bar(0, 100, 15);
    expected.bar(0, 80, 6);
    for (int s = 1; s <= 49; ++s) {
        const float x = static_cast<float>(s) * v;
        expected.dot(x, static_cast<float>(s) / g, 8);
        expected.dot(x, static_cast<float>(100 - s) / g, 8);
    }
    expected.dot(leg_length * v, 40, 8);
    EXPECT_EQ(picture_differences(shot, expected), "");

    // No outbound dot is left; the one at home lies under the bar.
    for (int s = 1; s <= 49; ++s)
        EXPECT_EQ(shot.at(static_cast<float>(s) * v, static_cast<float>(s + 1) / g), 0) << "s = " << s;
    EXPECT_EQ(shot.at(0, 1 / g), 6);

    EXPECT_EQ(shot.text[2].substr(0, 23), homebody_line("100.0") + " ");
    EXPECT_EQ(shot.text[3].substr(0, 23), voyager_line(" 80.0") + " ");
    EXPECT_EQ(cells_in_colour(shot, 2, 1, 22, 7), "");
    EXPECT_EQ(cells_in_colour(shot, 3, 1, 22, 6), "");
}

// At 0.1 the voyager's first positions share the homebody's pixel column, so
// the erase stroke there blanks his line for a frame.
TEST(TwoLegs, SlowVoyagerBlanksTheHomebodysLineForAFrame) {
    const float slow = std::bit_cast<float>(0x3DCCCCCFu);
    ASSERT_EQ(pixel_of(slow, 0).column, pixel_of(0, 0).column);
    EXPECT_EQ(screen_at_pause(2, animation_at(slow)).at(0, 1), 0);
    EXPECT_EQ(screen_at_pause(3, animation_at(slow)).at(0, 1), 15);
}

struct RungCase {
    std::uint32_t velocity_bits;
    float voyager_leg_age;
    std::string at_turnaround;
    std::string at_home;
};

void PrintTo(const RungCase& c, std::ostream* out) { *out << "velocity bits 0x" << std::hex << c.velocity_bits; }

class EveryRung : public ::testing::TestWithParam<RungCase> {};

TEST_P(EveryRung, ShowsTheVoyagersAgesAndEndsAtHome) {
    const RungCase& c = GetParam();
    const float velocity = std::bit_cast<float>(c.velocity_bits);
    for (const int frame : {50, 51}) {
        const Screenshot turnaround = screen_at_pause(frame, animation_at(velocity));
        EXPECT_EQ(turnaround.text[2].substr(0, 22), homebody_line(" 50.0")) << "frame " << frame;
        EXPECT_EQ(turnaround.text[3].substr(0, 22), voyager_line(" " + c.at_turnaround)) << "frame " << frame;
    }

    const Screenshot home = final_screen(velocity);
    EXPECT_EQ(home.text[2].substr(0, 22), homebody_line("100.0"));
    EXPECT_EQ(home.text[3].substr(0, 22), voyager_line(" " + c.at_home));
    // The bar reaches his age at home, the homebody's line 100 above it.
    const PixelPosition bar_top = pixel_of(0, 2 * c.voyager_leg_age);
    EXPECT_EQ(home.at(bar_top), 6);
    EXPECT_EQ(home.at(PixelPosition{bar_top.column, bar_top.row - 1}), 15);
    const PixelPosition line_top = pixel_of(0, 100);
    EXPECT_EQ(home.at(line_top), 15);
    EXPECT_EQ(home.at(PixelPosition{line_top.column, line_top.row - 1}), 0);
    // The single dot in the turnaround column, at his turnaround age.
    EXPECT_EQ(home.at(leg_length * velocity, c.voyager_leg_age), 8);
}

INSTANTIATE_TEST_SUITE_P(TwoLegs, EveryRung,
                         ::testing::Values(RungCase{0x3DCCCCCF, 49.7493744f, "49.7", "99.5"},
                                           RungCase{0x3E4CCCCE, 48.9897957f, "49.0", "98.0"},
                                           RungCase{0x3E99999A, 47.6969566f, "47.7", "95.4"},
                                           RungCase{0x3ECCCCCD, 45.8257561f, "45.8", "91.7"},
                                           RungCase{0x3F000000, 43.3012695f, "43.3", "86.6"},
                                           RungCase{0x3F19999A, 40.0f, "40.0", "80.0"},
                                           RungCase{0x3F333334, 35.7071419f, "35.7", "71.4"},
                                           RungCase{0x3F4CCCCE, 29.9999943f, "30.0", "60.0"},
                                           RungCase{0x3F666668, 21.7944832f, "21.8", "43.6"}));
