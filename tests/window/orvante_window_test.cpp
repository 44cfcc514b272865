// orvante as built, in its own X server: what the window shows, how keys typed
// with xdotool reach it, and every way of ending it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "twin/headless.h"
#include "x_session.h"

using namespace twin;

namespace {

// The headless screen after `presses` of "+", each typed as xdotool types it:
// Shift alone first, then "=" with Shift held.
Picture headless_after_plus(int presses) {
    std::vector<headless::Press> script;
    for (int i = 1; i <= presses; ++i) {
        script.push_back({i * 1000.0, headless::shift});
        script.push_back({i * 1000.0 + 12, "+"});
    }
    return e2e::headless_after(orvante::main_loop, script);
}

class OrvanteWindow : public ::testing::Test {
protected:
    // Waits for the window to show `expected` and says where it does not.
    std::string shows(const e2e::Capture& expected) { return e2e::await_difference(s.server, s.window, expected); }
    std::string shows(const Picture& expected) { return shows(e2e::scaled(expected)); }

    // At 1x on a screen large enough to be resized up to 2x.
    e2e::Session s{ORVANTE_BINARY, "orvante", 1280, 1024, {}, {.arguments = {"--scale", "1"}}};
};

TEST_F(OrvanteWindow, ShowsTheHeadlessStartScreenInVgaColours) {
    const e2e::Capture expected = e2e::scaled(headless_after_plus(0));
    const e2e::Capture shown = e2e::await_capture(s.server, s.window, expected);
    EXPECT_EQ(e2e::difference(shown, expected), "");
    EXPECT_EQ(e2e::text_in_row(e2e::shown_picture(shown), 1).substr(0, 16), "velocity:  0.60c");
}

TEST_F(OrvanteWindow, EachTypedPlusStepsTheVelocityOnce) {
    const std::vector<std::pair<int, std::string>> checked = {
        {1, "velocity:  0.61c"}, {2, "velocity:  0.62c"}, {5, "velocity:  0.65c"}, {39, "velocity:  0.99c"}};
    ASSERT_EQ(shows(headless_after_plus(0)), "");
    int presses = 0;
    for (const auto& [after, velocity_line] : checked) {
        // One key at a time: a key typed while the picture is drawn waits for the next.
        while (presses < after) {
            e2e::type_keys(s.server, {"plus"});
            ++presses;
            ASSERT_EQ(shows(headless_after_plus(presses)), "") << "after " << presses << " presses of +";
        }
        EXPECT_EQ(e2e::text_in_row(e2e::shown_picture(e2e::capture(s.server, s.window)), 1).substr(0, 16),
                  velocity_line);
    }
}

TEST_F(OrvanteWindow, ResizedWindowShowsTheWholeScreenByWholePixelsOnBlack) {
    const Picture start = headless_after_plus(0);
    ASSERT_EQ(shows(start), "");
    // Within the 1280 x 1024 screen, where the window can be read back whole.
    e2e::resize(s.server, s.window, 1280, 1000);
    EXPECT_EQ(shows(e2e::scaled(start, 2, 1280, 1000)), "");
    // Just short of 2x, 1x would fill a quarter of it: every screen pixel is a
    // run of one or two window pixels instead.
    e2e::resize(s.server, s.window, 1279, 959);
    EXPECT_EQ(shows(e2e::scaled_to(start, 1279, 959, 1279, 959)), "");
    // At 1280 x 1024 2x is the largest fit: whole pixels again.
    e2e::resize(s.server, s.window, 1280, 1024);
    EXPECT_EQ(shows(e2e::scaled(start, 2, 1280, 1024)), "");
}

// Another palette changes the colours only: every pixel reads back, in that
// palette, as the colour number of the standard screen.
TEST(OrvanteWindowPalette, ShowsTheSameColourNumbersInEveryPalette) {
    const e2e::Capture expected = e2e::scaled(headless_after_plus(0));
    for (const NamedPalette& palette : palettes) {
        SCOPED_TRACE(palette.name);
        e2e::Session s{
            ORVANTE_BINARY, "orvante", 1024, 768, {}, {.arguments = {"--palette", std::string(palette.name)}}};
        EXPECT_EQ(e2e::await_difference(s.server, s.window, expected, e2e::patience, palette.colours), "");
    }
}

TEST_F(OrvanteWindow, UncoveredWindowIsShownAgain) {
    const Picture start = headless_after_plus(0);
    ASSERT_EQ(shows(start), "");
    e2e::cover_for_a_moment(s.server, s.window, 100, 100, 300, 200);
    EXPECT_EQ(shows(start), "");
}

const e2e::Ending space_bar = {"space_bar", [](e2e::Session& session) { e2e::type_keys(session.server, {"space"}); },
                               0};

class OrvanteEnding : public OrvanteWindow, public ::testing::WithParamInterface<e2e::Ending> {};

TEST_P(OrvanteEnding, EndsWithItsStatusAndTakesTheWindowAway) {
    ASSERT_EQ(shows(headless_after_plus(0)), "");  // waiting for a key
    GetParam().act(s);
    EXPECT_EQ(e2e::wait_for_exit(s.program), GetParam().exit_status);
    EXPECT_TRUE(e2e::window_gone(s.server, s.window));
    EXPECT_EQ(e2e::stderr_text(s.program), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, OrvanteEnding,
                         ::testing::Values(space_bar, e2e::endings_from_outside[0], e2e::endings_from_outside[1],
                                           e2e::endings_from_outside[2]),
                         [](const auto& way) { return std::string(way.param.name); });

}  // namespace
