// pelumis as built, in its own X server: the animation's last picture, a key
// typed while it plays, and ending it while it plays.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "headless_pictures.h"
#include "pelumis.h"
#include "x_session.h"

namespace {

class PelumisWindow : public ::testing::Test {
protected:
    e2e::Session s{PELUMIS_BINARY, "pelumis"};
};

TEST_F(PelumisWindow, LastPictureOfAPassIsTheHeadlessOne) {
    const e2e::Capture expected = e2e::scaled(e2e::headless_after(pelumis::main_loop));
    const e2e::Capture shown = e2e::await_capture(s.server, s.window, expected, e2e::pass_patience);
    EXPECT_EQ(e2e::difference(shown, expected), "");
    EXPECT_EQ(e2e::text_in_row(e2e::shown_picture(shown), 3).substr(24, 46),
              "(velocity:  0.60c    max. distance:  30.0 LYs)");
}

TEST_F(PelumisWindow, SpaceTypedDuringThePassEndsItOnlyAfterOneMoreKey) {
    e2e::type_keys(s.server, {"space"});
    const e2e::Capture expected = e2e::scaled(e2e::headless_after(pelumis::main_loop));
    ASSERT_EQ(e2e::await_difference(s.server, s.window, expected, e2e::pass_patience), "");
    // The queued space is read only once a new press ends the wait.
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::milliseconds{300}), std::nullopt);
    e2e::type_keys(s.server, {"a"});
    EXPECT_EQ(e2e::wait_for_exit(s.program), 0) << e2e::stderr_text(s.program);
}

// Menu has no character, but it is a key of its own: queued during the pass,
// it is the key read after the pass, and the "+" that ended the wait stays queued.
TEST_F(PelumisWindow, MenuTypedDuringThePassIsReadBeforeALaterPlus) {
    e2e::type_keys(s.server, {"Menu"});
    const e2e::Capture last_at_0_60 = e2e::scaled(e2e::headless_after(pelumis::main_loop));
    ASSERT_EQ(e2e::await_difference(s.server, s.window, last_at_0_60, e2e::pass_patience), "");
    std::this_thread::sleep_for(e2e::into_the_wait);
    e2e::type_keys(s.server, {"KP_Add"});
    EXPECT_EQ(e2e::await_title(s.server, s.window, "pelumis \u00B7 next key: +"), "pelumis \u00B7 next key: +");
    // The pass plays again, at the same velocity.
    bool replayed = false;
    for (const auto until = std::chrono::steady_clock::now() + e2e::patience;
         !replayed && std::chrono::steady_clock::now() < until;)
        replayed = !e2e::difference(e2e::capture(s.server, s.window), last_at_0_60).empty();
    EXPECT_TRUE(replayed);
    EXPECT_EQ(e2e::await_difference(s.server, s.window, last_at_0_60, e2e::pass_patience), "");
}

// The clock set back by a minute in the middle of a pass (as libfaketime
// sets it, monotonic clocks included): the pass goes on, delayed by at most a
// frame, instead of standing still for the minute.
TEST(PelumisClock, SetBackDuringAPassTheAnimationGoesOn) {
    char folder[] = "/tmp/twin-clock-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string offset_file = std::string(folder) + "/offset";
    const auto set_offset = [&](const char* offset) {
        std::FILE* file = std::fopen(offset_file.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(offset, file);
        std::fclose(file);
    };
    set_offset("+0");
    e2e::Session s{PELUMIS_BINARY,
                   "pelumis",
                   1024,
                   768,
                   {},
                   {.environment = {"LD_PRELOAD=" TWIN_LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE=" + offset_file,
                                    "FAKETIME_NO_CACHE=1"},
                    .asan_options = "verify_asan_link_order=0"}};
    ASSERT_NE(e2e::await_text_row(s.server, s.window, 3), "");
    set_offset("-60");
    const e2e::Capture last_picture = e2e::scaled(e2e::headless_after(pelumis::main_loop));
    EXPECT_EQ(e2e::await_difference(s.server, s.window, last_picture, e2e::pass_patience), "");
    std::filesystem::remove_all(folder);
}

class PelumisEndingMidPass : public PelumisWindow, public ::testing::WithParamInterface<e2e::Ending> {};

// The pass begins as the window opens.
TEST_P(PelumisEndingMidPass, EndsAtOnceWithItsStatus) {
    GetParam().act(s);
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::milliseconds{1000}), GetParam().exit_status);
    EXPECT_TRUE(e2e::window_gone(s.server, s.window));
}

INSTANTIATE_TEST_SUITE_P(Ways, PelumisEndingMidPass, ::testing::ValuesIn(e2e::endings_from_outside),
                         [](const auto& way) { return std::string(way.param.name); });

}  // namespace
