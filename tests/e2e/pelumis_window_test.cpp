// pelumis as built, in its own X server: the animation's last picture, a key
// typed while it plays, and ending it while it plays.
#include <gtest/gtest.h>

#include <string>

#include "headless_pictures.h"
#include "pelumis.h"
#include "x_session.h"

using namespace twin;
using namespace pelumis;

namespace {

class PelumisWindow : public ::testing::Test {
protected:
    e2e::Session s{PELUMIS_BINARY, "pelumis"};
};

TEST_F(PelumisWindow, LastPictureOfAPassIsTheHeadlessOne) {
    const e2e::Capture expected = e2e::headless_after(pelumis::main_loop);
    const e2e::Capture shown = e2e::await_capture(s.server, s.window, expected, e2e::pass_patience);
    EXPECT_EQ(e2e::difference(shown, expected), "");
    EXPECT_EQ(e2e::text_in_row(shown, 3).substr(24, 46), "(velocity:  0.60c    max. distance:  30.0 LYs)");
}

TEST_F(PelumisWindow, SpaceTypedDuringThePassEndsItOnlyAfterOneMoreKey) {
    e2e::type_keys(s.server, {"space"});
    const e2e::Capture expected = e2e::headless_after(pelumis::main_loop);
    ASSERT_EQ(e2e::await_difference(s.server, s.window, expected, e2e::pass_patience), "");
    // The queued space is read only once a new press ends the wait.
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::milliseconds{300}), std::nullopt);
    e2e::type_keys(s.server, {"a"});
    EXPECT_EQ(e2e::wait_for_exit(s.program), 0);
}

class PelumisEndingMidPass : public PelumisWindow, public ::testing::WithParamInterface<e2e::Ending> {};

// The pass begins as the window opens.
TEST_P(PelumisEndingMidPass, EndsAtOnceWithStatusZero) {
    GetParam().act(s);
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::milliseconds{1000}), 0);
    EXPECT_TRUE(e2e::window_gone(s.server, "pelumis"));
}

INSTANTIATE_TEST_SUITE_P(Ways, PelumisEndingMidPass, ::testing::ValuesIn(e2e::endings_from_outside),
                         [](const auto& way) { return std::string(way.param.name); });

}  // namespace
