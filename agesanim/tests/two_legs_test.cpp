// The two-leg animation, frame by frame, on pelumis's window.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "case_name.h"
#include "pelumis.h"
#include "pelumis_screen.h"
#include "twin/headless.h"
#include "twin/picture.h"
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

ShownScreen final_screen(float velocity) {
    headless::run(animation_at(velocity), {});
    return shown_screen();
}

std::string homebody_line(const std::string& age) { return "age homebody: " + age + " Ys"; }
std::string voyager_line(const std::string& age) { return "age voyager : " + age + " Ys"; }

}  // namespace

struct FrameCase {
    int frame;
    std::function<void(Picture&)> paint;
    std::string homebody_age;
    std::string voyager_age;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << "frame " << c.frame; }

class FirstFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FirstFrames, LeaveTheirPictureAndAges) {
    const FrameCase& c = GetParam();
    const ShownScreen shot = screen_at_pause(c.frame, animation_at(v));
    Picture expected;
    c.paint(expected);
    EXPECT_EQ(picture_differences(shot.picture, expected), "");
    EXPECT_EQ(shot.text[2].substr(0, 23), homebody_line(c.homebody_age) + " ");
    EXPECT_EQ(shot.text[3].substr(0, 23), voyager_line(c.voyager_age) + " ");
    EXPECT_EQ(cells_in_colour(shot, 2, 1, 22, 7), "");
    EXPECT_EQ(cells_in_colour(shot, 3, 1, 22, 6), "");
}

INSTANTIATE_TEST_SUITE_P(
    TwoLegs, FirstFrames,
    ::testing::Values(
        // The homebody's point is erased at once; the bar from (0, 0) to (0, 0) is one brown point.
        FrameCase{0, [](Picture& p) { dot(p, 0, 0, 6); }, "  0.0", "  0.0"},
        // The erase stroke is still at home; the dot stays at the voyager's age now.
        FrameCase{1,
                  [](Picture& p) {
                      dot(p, 0, 1 / g, 8);
                      bar(p, v, 1 / g, 6);
                  },
                  "  1.0", "  0.8"},
        // From here the homebody's line stays, and covers the first dot.
        FrameCase{2,
                  [](Picture& p) {
                      bar(p, 0, 2, 15);
                      dot(p, v, 2 / g, 8);
                      bar(p, 2 * v, 2 / g, 6);
                  },
                  "  2.0", "  1.6"}),
    [](const auto& case_info) { return "Frame" + std::to_string(case_info.param.frame); });

// The outbound dots: frame s leaves one in the previous column at the age of frame s.
void paint_outbound_dots(Picture& p, int last_frame) {
    for (int s = 2; s <= last_frame; ++s) dot(p, static_cast<float>(s - 1) * v, static_cast<float>(s) / g, 8);
}

TEST(TwoLegs, TurnaroundFramePlaysTwice) {
    const float turnaround_x = leg_length * v;
    ASSERT_EQ(turnaround_x, 30.000002f);
    for (const int frame : {50, 51}) {
        const ShownScreen shot = screen_at_pause(frame, animation_at(v));
        Picture expected;
        bar(expected, 0, 50, 15);
        paint_outbound_dots(expected, 50);
        if (frame == 51) {
            dot(expected, turnaround_x, 49 / g, 8);
            dot(expected, turnaround_x, 51 / g, 8);
        }
        bar(expected, turnaround_x, 40, 6);
        EXPECT_EQ(picture_differences(shot.picture, expected), "") << "frame " << frame;
        EXPECT_EQ(shot.text[2].substr(0, 22), homebody_line(" 50.0"));
        EXPECT_EQ(shot.text[3].substr(0, 22), voyager_line(" 40.0"));
    }
}

// Pause n of the return leg follows frame t = n - 1. Frame 51 is the first
// whose ages differ from those of the frame before it, so a pause taken
// before the text would show the previous frame's ages from there on.
TEST(TwoLegs, ReturnFramesShowTheirOwnAgesAtTheirPause) {
    struct AgesCase {
        int pause;
        std::string homebody_age;
        std::string voyager_age;
    };
    const AgesCase cases[] = {
        {52, " 51.0", " 40.8"}, {53, " 52.0", " 41.6"}, {76, " 75.0", " 60.0"}, {101, "100.0", " 80.0"}};
    for (const AgesCase& c : cases) {
        const ShownScreen shot = screen_at_pause(c.pause, animation_at(v));
        EXPECT_EQ(shot.text[2].substr(0, 22), homebody_line(c.homebody_age)) << "pause " << c.pause;
        EXPECT_EQ(shot.text[3].substr(0, 22), voyager_line(c.voyager_age)) << "pause " << c.pause;
        // The bar of the same frame stands at its age.
        const float t = static_cast<float>(c.pause - 1);
        const float x = static_cast<float>((2.0 * leg_length - t) * v);
        EXPECT_EQ(colour_at(shot.picture, x, t / g), 6) << "pause " << c.pause;
    }
}

TEST(TwoLegs, FinalPictureIsTheWedgeWithBothAgesAtHome) {
    const ShownScreen shot = final_screen(v);
    Picture expected;
    bar(expected, 0, 100, 15);
    bar(expected, 0, 80, 6);
    for (int s = 1; s <= 49; ++s) {
        const float x = static_cast<float>(s) * v;
        dot(expected, x, static_cast<float>(s) / g, 8);
        dot(expected, x, static_cast<float>(100 - s) / g, 8);
    }
    dot(expected, leg_length * v, 40, 8);
    EXPECT_EQ(picture_differences(shot.picture, expected), "");

    // No outbound dot is left; the one at home lies under the bar.
    for (int s = 1; s <= 49; ++s)
        EXPECT_EQ(colour_at(shot.picture, static_cast<float>(s) * v, static_cast<float>(s + 1) / g), 0) << "s = " << s;
    EXPECT_EQ(colour_at(shot.picture, 0, 1 / g), 6);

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
    EXPECT_EQ(colour_at(screen_at_pause(2, animation_at(slow)).picture, 0, 1), 0);
    EXPECT_EQ(colour_at(screen_at_pause(3, animation_at(slow)).picture, 0, 1), 15);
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
        const ShownScreen turnaround = screen_at_pause(frame, animation_at(velocity));
        EXPECT_EQ(turnaround.text[2].substr(0, 22), homebody_line(" 50.0")) << "frame " << frame;
        EXPECT_EQ(turnaround.text[3].substr(0, 22), voyager_line(" " + c.at_turnaround)) << "frame " << frame;
    }

    const ShownScreen home = final_screen(velocity);
    EXPECT_EQ(home.text[2].substr(0, 22), homebody_line("100.0"));
    EXPECT_EQ(home.text[3].substr(0, 22), voyager_line(" " + c.at_home));
    // The bar reaches his age at home, the homebody's line 100 above it.
    const PixelPosition bar_top = pixel_of(0, 2 * c.voyager_leg_age);
    EXPECT_EQ(colour_at(home.picture, bar_top), 6);
    EXPECT_EQ(colour_at(home.picture, PixelPosition{bar_top.column, bar_top.row - 1}), 15);
    const PixelPosition line_top = pixel_of(0, 100);
    EXPECT_EQ(colour_at(home.picture, line_top), 15);
    EXPECT_EQ(colour_at(home.picture, PixelPosition{line_top.column, line_top.row - 1}), 0);
    // The single dot in the turnaround column, at his turnaround age.
    EXPECT_EQ(colour_at(home.picture, leg_length * velocity, c.voyager_leg_age), 8);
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
                                           RungCase{0x3F666668, 21.7944832f, "21.8", "43.6"}),
                         [](const auto& case_info) {
                             char velocity[16];
                             std::snprintf(velocity, sizeof velocity, "velocity %.1f",
                                           static_cast<double>(std::bit_cast<float>(case_info.param.velocity_bits)));
                             return twin_test::case_name(velocity, case_info.index);
                         });
