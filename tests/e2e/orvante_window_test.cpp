// orvante as built, in its own X server: what the window shows, how keys typed
// with xdotool reach it, and every way of ending it.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "twin/headless.h"
#include "x_session.h"

namespace {

// The headless screen after `presses` of "+", each typed as xdotool types it:
// Shift alone first, then "=" with Shift held.
e2e::Capture headless_after_plus(int presses) {
    std::vector<headless::Press> script;
    for (int i = 1; i <= presses; ++i) {
        script.push_back({i * 1000.0, headless::shift});
        script.push_back({i * 1000.0 + 12, "+"});
    }
    headless::run(orvante, script);
    return e2e::headless_screen();
}

class OrvanteWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = e2e::find_window(server, "orvante");
        e2e::focus(server, window);
    }

    // Waits for the window to show `expected` and says where it does not.
    std::string shows(const e2e::Capture& expected) {
        return e2e::difference(e2e::await_capture(server, window, expected), expected);
    }

    e2e::XServer server{1600, 1200};
    e2e::Program program = e2e::launch(ORVANTE_BINARY, server.name);
    e2e::XWindow window = 0;
};

TEST_F(OrvanteWindow, ShowsTheHeadlessStartScreenInVgaColours) {
    const e2e::Capture expected = headless_after_plus(0);
    const e2e::Capture shown = e2e::await_capture(server, window, expected);
    EXPECT_EQ(e2e::difference(shown, expected), "");
    EXPECT_EQ(e2e::text_in_row(shown, 1).substr(0, 16), "velocity:  0.60c");
}

TEST_F(OrvanteWindow, EachTypedPlusStepsTheVelocityOnce) {
    const std::vector<std::pair<int, std::string>> checked = {
        {1, "velocity:  0.61c"}, {2, "velocity:  0.62c"}, {5, "velocity:  0.65c"}, {39, "velocity:  0.99c"}};
    ASSERT_EQ(shows(headless_after_plus(0)), "");
    int presses = 0;
    for (const auto& [after, velocity_line] : checked) {
        // One key at a time: a key typed while the picture is drawn waits for the next.
        while (presses < after) {
            e2e::type_keys(server, {"plus"});
            ++presses;
            ASSERT_EQ(shows(headless_after_plus(presses)), "") << "after " << presses << " presses of +";
        }
        EXPECT_EQ(e2e::text_in_row(e2e::capture(server, window), 1).substr(0, 16), velocity_line);
    }
}

TEST_F(OrvanteWindow, ResizedWindowShowsTheScreenAtAWholeScaleOnBlack) {
    const e2e::Capture start = headless_after_plus(0);
    ASSERT_EQ(shows(start), "");
    e2e::resize(server, window, 1300, 1000);
    EXPECT_EQ(shows(e2e::scaled(start, 2, 1300, 1000)), "");
    e2e::resize(server, window, 1279, 959);
    EXPECT_EQ(shows(e2e::scaled(start, 1, 1279, 959)), "");
}

TEST_F(OrvanteWindow, UncoveredWindowIsShownAgain) {
    const e2e::Capture start = headless_after_plus(0);
    ASSERT_EQ(shows(start), "");
    e2e::cover_for_a_moment(server, window, 100, 100, 300, 200);
    EXPECT_EQ(shows(start), "");
}

struct Ending {
    const char* name;
    std::function<void(e2e::XServer&, e2e::XWindow, e2e::Program&)> act;
};

const std::vector<Ending> endings = {
    {"space_bar", [](e2e::XServer& server, e2e::XWindow, e2e::Program&) { e2e::type_keys(server, {"space"}); }},
    {"close_button", [](e2e::XServer& server, e2e::XWindow window, e2e::Program&) { e2e::ask_to_close(server, window); }},
    {"SIGTERM", [](e2e::XServer&, e2e::XWindow, e2e::Program& program) { kill(program.pid, SIGTERM); }},
    {"SIGINT", [](e2e::XServer&, e2e::XWindow, e2e::Program& program) { kill(program.pid, SIGINT); }},
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class OrvanteEnding : public OrvanteWindow, public ::testing::WithParamInterface<Ending> {};

TEST_P(OrvanteEnding, EndsWithStatusZeroAndTakesTheWindowAway) {
    ASSERT_EQ(shows(headless_after_plus(0)), "");  // waiting for a key
    GetParam().act(server, window, program);
    EXPECT_EQ(e2e::wait_for_exit(program), 0);
    EXPECT_TRUE(e2e::window_gone(server, "orvante"));
    EXPECT_EQ(e2e::stderr_text(program), "");
}

std::string ending_name(const ::testing::TestParamInfo<Ending>& ending) { return ending.param.name; }

INSTANTIATE_TEST_SUITE_P(Ways, OrvanteEnding, ::testing::ValuesIn(endings), ending_name);

}  // namespace
