// The window's size and scale: the size it opens at on screens large and
// small, --scale and --fullscreen, the picture scaled down into a window
// smaller than the screen, and the title's hint of the key read next.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "pelumis.h"
#include "x_session.h"

using namespace twin;

namespace {

struct StartSize {
    const char* name;
    int screen_width, screen_height;
    std::vector<std::string> arguments;
    int picture_width, picture_height;  // the screen as the window shows it
    int window_width, window_height;
    // The part of the screen a panel leaves, as a desktop tells it; the whole screen when empty.
    std::vector<long> work_area = {};
    std::string note = "";  // on stderr
};

void PrintTo(const StartSize& c, std::ostream* out) { *out << c.name; }

const std::vector<StartSize> start_sizes = {
    {"laptop_1366x768", 1366, 768, {}, 640, 480, 640, 480},
    {"screen_1920x1080_with_a_panel", 1920, 1080, {}, 1280, 960, 1280, 960, {0, 0, 1920, 1044}},
    {"panel_too_tall_for_2x_on_1920x1080", 1920, 1080, {}, 640, 480, 640, 480, {0, 100, 1920, 900}},
    {"screen_1600x1200", 1600, 1200, {}, 1280, 960, 1280, 960},
    {"screen_3840x2160", 3840, 2160, {}, 2560, 1920, 2560, 1920},
    {"scale_3_asked_on_2560x1600", 2560, 1600, {"--scale", "3"}, 1920, 1440, 1920, 1440},
    {"scale_1_asked_on_3840x2160", 3840, 2160, {"--scale", "1"}, 640, 480, 640, 480},
    {"scale_5_asked_on_3840x2160_is_capped",
     3840,
     2160,
     {"--scale", "5"},
     2560,
     1920,
     2560,
     1920,
     {},
     "orvante: --scale 5 does not fit the screen; the window opens at 4\n"},
    {"fullscreen_1366x768_at_1.6", 1366, 768, {"--fullscreen"}, 1024, 768, 1366, 768},
    {"fullscreen_1600x1200_at_2.5", 1600, 1200, {"--fullscreen"}, 1600, 1200, 1600, 1200},
    {"fullscreen_1920x1080_at_2", 1920, 1080, {"--fullscreen"}, 1280, 960, 1920, 1080},
};

class WindowStartSize : public ::testing::TestWithParam<StartSize> {};

TEST_P(WindowStartSize, OpensInsideTheScreenShowingEveryPixelAtTheChosenScale) {
    const StartSize& c = GetParam();
    e2e::XServer server{c.screen_width, c.screen_height};
    if (!c.work_area.empty()) e2e::set_work_area(server, c.work_area);
    e2e::Program program = e2e::launch(ORVANTE_BINARY, server.name, {.arguments = c.arguments});
    const e2e::XWindow window = e2e::find_window(server, "orvante");
    const e2e::Capture expected = e2e::scaled_to(e2e::headless_after(orvante::main_loop), c.picture_width,
                                                 c.picture_height, c.window_width, c.window_height);
    ASSERT_EQ(e2e::await_difference(server, window, expected), "");
    const e2e::Placement at = e2e::placement(server, window);
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x + at.width, c.screen_width);
    EXPECT_LE(at.y + at.height, c.screen_height);
    // Uncovered, it is drawn again whole.
    e2e::cover_for_a_moment(server, window, 10, 10, c.window_width / 2, c.window_height / 2);
    EXPECT_EQ(e2e::await_difference(server, window, expected), "");
    // A key changes only parts of rows, and those parts arrive exact at every scale.
    e2e::type_keys(server, {"KP_Subtract"});
    const e2e::Capture slower = e2e::scaled_to(e2e::headless_after(orvante::main_loop, {{10, "-"}}), c.picture_width,
                                               c.picture_height, c.window_width, c.window_height);
    EXPECT_EQ(e2e::await_difference(server, window, slower), "");
    kill(program.pid, SIGTERM);
    e2e::wait_for_exit(program);
    EXPECT_EQ(e2e::stderr_text(program), c.note);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowStartSize, ::testing::ValuesIn(start_sizes), [](const auto& c) {
    std::string name = c.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// Which of the 30 text rows have any ink, in a picture drawn at `height`
// rows starting at `top` (the rows scaled to fit).
std::vector<bool> rows_with_ink(const e2e::Capture& window, int top, int height) {
    std::vector<bool> ink(text_rows, false);
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < window.width; ++x)
            if (window.at(x, y) != 0) ink[static_cast<std::size_t>((y - top) * text_rows / height)] = true;
    return ink;
}

std::vector<bool> rows_with_ink(const Picture& screen) {
    e2e::Capture whole = e2e::scaled(screen);
    return rows_with_ink(whole, 0, screen_height);
}

// Waits until every text row with ink in `screen` has ink in the window's
// picture scaled down to fit, and no row without a neighbour with ink has
// (averaging may blur a line across the edge of its row); "" then, else the
// rows that differ.
std::string await_every_row_shown(const e2e::XServer& server, e2e::XWindow window, const Picture& screen,
                                  e2e::milliseconds timeout) {
    const std::vector<bool> expected = rows_with_ink(screen);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const e2e::Capture shown = e2e::capture(server, window);
        // The picture keeps the screen's shape, centred.
        const int height = std::min(shown.height, shown.width * screen_height / screen_width);
        const std::vector<bool> ink = rows_with_ink(shown, (shown.height - height) / 2, height);
        std::string differing;
        const auto expected_at = [&](int row) {
            return row >= 0 && row < text_rows && expected[static_cast<std::size_t>(row)];
        };
        for (int row = 0; row < text_rows; ++row) {
            const bool shown_ink = ink[static_cast<std::size_t>(row)];
            const bool lost = expected_at(row) && !shown_ink;
            const bool stray = shown_ink && !expected_at(row - 1) && !expected_at(row) && !expected_at(row + 1);
            if (lost || stray) differing += " " + std::to_string(row + 1);
        }
        if (differing.empty()) return "";
        if (std::chrono::steady_clock::now() >= deadline) return "rows" + differing + " differ";
        std::this_thread::sleep_for(e2e::milliseconds{20});
    }
}

TEST(WindowSmallerThanTheScreen, OnA320x240ScreenThePictureIsScaledDownWithEveryTextRow) {
    e2e::Session s{PELUMIS_BINARY, "pelumis", 320, 240};
    const e2e::Placement at = e2e::placement(s.server, s.window);
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x + at.width, 320);
    EXPECT_LE(at.y + at.height, 240);
    // Averaging every frame down is slow in the sanitizer build: the pass may
    // take twice as long as at a whole scale.
    EXPECT_EQ(
        await_every_row_shown(s.server, s.window, e2e::headless_after(pelumis::main_loop), 2 * e2e::pass_patience), "");
}

TEST(WindowSmallerThanTheScreen, ResizedBelow640x480TheVelocityLineStaysInSight) {
    e2e::Session s{ORVANTE_BINARY, "orvante"};
    const Picture start = e2e::headless_after(orvante::main_loop);
    ASSERT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(start)), "");
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{320, 240}, {500, 300}, {200, 400}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        e2e::resize(s.server, s.window, width, height);
        EXPECT_EQ(await_every_row_shown(s.server, s.window, start, e2e::patience), "");
    }
    // Back at a whole scale, the pixels are exact again.
    e2e::resize(s.server, s.window, 640, 480);
    EXPECT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(start)), "");
}

// A window manager may make the window any size; past the largest picture
// worth drawing (8 x 640 x 480 here) the window is sized back, and the
// program keeps running.
TEST(WindowLargerThanAnyPicture, A23200x23200WindowIsSizedBackAndTheProgramGoesOn) {
    e2e::Session s{ORVANTE_BINARY, "orvante"};
    const Picture start = e2e::headless_after(orvante::main_loop);
    ASSERT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(start)), "");
    e2e::resize(s.server, s.window, 23200, 23200);
    e2e::Placement at = e2e::placement(s.server, s.window);
    for (const auto until = std::chrono::steady_clock::now() + e2e::patience;
         (at.width > 5120 || at.height > 3840) && std::chrono::steady_clock::now() < until;
         at = e2e::placement(s.server, s.window))
        std::this_thread::sleep_for(e2e::milliseconds{20});
    EXPECT_LE(at.width, 5120);
    EXPECT_LE(at.height, 3840);
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::milliseconds{300}), std::nullopt) << e2e::stderr_text(s.program);
    // Still taking keys, and exact again at 1x.
    e2e::type_keys(s.server, {"KP_Add"});
    e2e::resize(s.server, s.window, 640, 480);
    EXPECT_EQ(
        e2e::await_difference(s.server, s.window, e2e::scaled(e2e::headless_after(orvante::main_loop, {{1000, "+"}}))),
        "");
    e2e::type_keys(s.server, {"space"});
    EXPECT_EQ(e2e::wait_for_exit(s.program), 0) << e2e::stderr_text(s.program);
}

const std::string separator = " \u00B7 next key: ";

// A taskbar or an iconified window names the program from the start, before any title changes.
TEST(TitleHint, TheIconNameIsTheProgramsFromTheStart) {
    e2e::Session s{ORVANTE_BINARY, "orvante"};
    EXPECT_EQ(e2e::icon_name(s.server, s.window), "orvante");
    EXPECT_EQ(e2e::await_legacy_title(s.server, s.window, "orvante"), "orvante");
}

TEST(TitleHint, NamesTheKeyReadNextWhileKeysWaitAndGoesWhenTheQueueEmpties) {
    e2e::Session s{PELUMIS_BINARY, "pelumis"};
    // Typed during the pass, "-" waits in the queue.
    e2e::type_keys(s.server, {"minus"});
    EXPECT_EQ(e2e::await_title(s.server, s.window, "pelumis" + separator + "-"), "pelumis" + separator + "-");
    // The old-style title holds the same text in Latin-1, the middle dot as 0xB7,
    // set just after the new-style one.
    EXPECT_EQ(e2e::await_legacy_title(s.server, s.window, "pelumis \xB7 next key: -"), "pelumis \xB7 next key: -");
    const e2e::Capture last_picture = e2e::scaled(e2e::headless_after(pelumis::main_loop));
    ASSERT_EQ(e2e::await_difference(s.server, s.window, last_picture, e2e::pass_patience), "");
    std::this_thread::sleep_for(e2e::into_the_wait);
    // Shift alone ends the wait and adds nothing: "-" is read and the queue is empty.
    e2e::type_keys(s.server, {"Shift_L"});
    EXPECT_EQ(e2e::await_title(s.server, s.window, "pelumis"), "pelumis");
    // The hint changed the title only: the pass replays at 0.50, as headless.
    const e2e::Capture replayed =
        e2e::scaled(e2e::headless_after(pelumis::main_loop, {{100, "-"}, {60000, headless::shift}}));
    EXPECT_EQ(e2e::await_difference(s.server, s.window, replayed, e2e::pass_patience), "");
}

}  // namespace

namespace {

// Pixels of light grey, the hint's colour, in columns [left, right) of a capture.
int hint_pixels(const e2e::Capture& shown, int left, int right) {
    int count = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = left; x < right; ++x) count += shown.at(x, y) == 7;
    return count;
}

TEST(MarginHint, InFullScreenTheKeyReadNextIsWrittenBesideTheExactPicture) {
    // 1366 x 768: the picture at 1.6 is 1024 x 768, with 171 columns each side.
    e2e::Session s{PELUMIS_BINARY, "pelumis", 1366, 768, {}, {.arguments = {"--fullscreen"}}};
    e2e::type_keys(s.server, {"minus"});
    const Picture last_picture = e2e::headless_after(pelumis::main_loop);
    const e2e::Capture expected = e2e::scaled_to(last_picture, 1024, 768, 1366, 768);
    // The pass ends with "-" still queued: the picture exact, the hint beside it.
    const auto deadline = std::chrono::steady_clock::now() + e2e::pass_patience;
    e2e::Capture shown;
    for (;;) {
        shown = e2e::capture(s.server, s.window);
        e2e::Capture picture_only = shown;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < 171; ++x) picture_only.colours[static_cast<std::size_t>(y * shown.width + x)] = 0;
        if (e2e::difference(picture_only, expected).empty() || std::chrono::steady_clock::now() > deadline) {
            EXPECT_EQ(e2e::difference(picture_only, expected), "");
            break;
        }
        std::this_thread::sleep_for(e2e::milliseconds{20});
    }
    EXPECT_GT(hint_pixels(shown, 0, 171), 0) << "no hint in the left margin";
    EXPECT_EQ(hint_pixels(shown, 171 + 1024, 1366), 0);
    std::this_thread::sleep_for(e2e::into_the_wait);
    // Shift reads the "-": the queue is empty and the hint goes.
    e2e::type_keys(s.server, {"Shift_L"});
    const Picture replayed = e2e::headless_after(pelumis::main_loop, {{100, "-"}, {60000, headless::shift}});
    EXPECT_EQ(
        e2e::await_difference(s.server, s.window, e2e::scaled_to(replayed, 1024, 768, 1366, 768), e2e::pass_patience),
        "");
}

}  // namespace
