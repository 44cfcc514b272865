// The window on a desktop as schools run it: under window managers that draw
// frames and panels that take part of the screen, with other keyboard
// layouts, and with the display side doing what no program asked for.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "twin/vga_palette.h"
#include "x_session.h"

using namespace twin;

namespace {

struct Desktop {
    const char* name;
    std::vector<std::vector<std::string>> commands;
};

// A school's screens, and the whole scale that fits each with a frame and a panel.
struct Screen {
    int width, height, scale;
};

struct FramedCase {
    Desktop desktop;
    Screen screen;
};

void PrintTo(const FramedCase& c, std::ostream* out) {
    *out << c.desktop.name << " at " << c.screen.width << "x" << c.screen.height;
}

const std::vector<Desktop> desktops = {
    {"openbox", {{"openbox"}}},
    {"xfwm4_with_its_panel", {{"xfwm4", "--compositor=off"}, {"xfce4-panel"}}},
};

// On a 1280 x 1024 lab monitor 2x would fill the screen but for the frame, and
// on 2560 x 1440 3x all but the frame: each opens a whole scale smaller.
const std::vector<Screen> screens = {{1280, 1024, 1}, {1366, 768, 1}, {1920, 1080, 2}, {2560, 1440, 2}};

std::vector<FramedCase> framed_cases() {
    std::vector<FramedCase> cases;
    for (const Desktop& desktop : desktops)
        for (const Screen& screen : screens) cases.push_back({desktop, screen});
    return cases;
}

class FramedWindow : public ::testing::TestWithParam<FramedCase> {};

// All of the window, frame too, is on the screen and clear of the panel, and
// the picture exact at the largest whole scale that fits.
TEST_P(FramedWindow, TheFrameIsInsideTheWorkAreaAndThePictureExactAtTheScaleThatFits) {
    const auto& [desktop, screen] = GetParam();
    e2e::XServer server{screen.width, screen.height};
    const e2e::WindowManager manager{server, desktop.commands};
    const std::vector<long> area = e2e::property_items(server, 0, "_NET_WORKAREA");
    ASSERT_GE(area.size(), 4U);
    e2e::Program program = e2e::launch(ORVANTE_BINARY, server.name);
    const e2e::XWindow window = e2e::find_window(server, "orvante");
    const int width = screen_width * screen.scale, height = screen_height * screen.scale;
    const e2e::Capture expected = e2e::scaled(e2e::headless_after(orvante::main_loop), screen.scale, width, height);
    EXPECT_EQ(e2e::await_difference(server, window, expected), "") << e2e::stderr_text(program);
    const e2e::Placement at = e2e::placement(server, window);
    const std::vector<long> frame =
        e2e::property_items(server, window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    ASSERT_EQ(frame.size(), 4U);
    EXPECT_GT(frame[2], 0) << "the manager draws a title bar";
    EXPECT_EQ(at.width, width);
    EXPECT_EQ(at.height, height);
    EXPECT_GE(at.x - frame[0], area[0]);
    EXPECT_GE(at.y - frame[2], area[1]);
    EXPECT_LE(at.x + at.width + frame[1], area[0] + area[2]);
    EXPECT_LE(at.y + at.height + frame[3], area[1] + area[3]);
    kill(program.pid, SIGTERM);
    EXPECT_EQ(e2e::wait_for_exit(program), 128 + SIGTERM);
    EXPECT_EQ(e2e::stderr_text(program), "");
}

INSTANTIATE_TEST_SUITE_P(Managers, FramedWindow, ::testing::ValuesIn(framed_cases()), [](const auto& c) {
    return std::string(c.param.desktop.name) + "_" + std::to_string(c.param.screen.width) + "x" +
           std::to_string(c.param.screen.height);
});

// A compositing desktop stays composited while the window is open, and the
// window offers itself for no drops, since the programs take none.
TEST(DisplaySide, TheWindowAsksNotToBypassTheCompositorNorForDrops) {
    e2e::Session s{ORVANTE_BINARY, "orvante"};
    const std::vector<long> bypass = e2e::property_items(s.server, s.window, "_NET_WM_BYPASS_COMPOSITOR");
    EXPECT_TRUE(bypass.empty() || bypass == std::vector<long>{0}) << bypass.front();
    EXPECT_EQ(e2e::property_items(s.server, s.window, "XdndAware"), std::vector<long>{});
}

// A drag whose source has gone (closed mid-drag, or never there) is nothing
// the program has to answer for.
TEST(DisplaySide, DropMessagesFromASourceThatIsGoneChangeNothing) {
    e2e::Session s{ORVANTE_BINARY, "orvante"};
    const long gone = 0x3fffff0;  // no window of this server
    e2e::send_client_message(s.server, s.window, "XdndEnter", {gone, 5L << 24});
    e2e::send_client_message(s.server, s.window, "XdndPosition", {gone, 0, (100L << 16) | 100, 0, 0});
    e2e::send_client_message(s.server, s.window, "XdndDrop", {gone, 0, 0});
    e2e::send_client_message(s.server, s.window, "XdndLeave", {gone});
    e2e::type_keys(s.server, {"plus"});
    EXPECT_EQ(
        e2e::await_difference(s.server, s.window, e2e::scaled(e2e::headless_after(orvante::main_loop, {{1000, "+"}}))),
        "")
        << e2e::stderr_text(s.program);
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::milliseconds{100}), std::nullopt);
    EXPECT_EQ(e2e::stderr_text(s.program), "");
}

TEST(DisplaySide, AWindowManagerThatNeverMapsTheWindowIsToldInOneLine) {
    e2e::XServer server;
    const e2e::MapsNothing manager{server};
    e2e::Program program = e2e::launch(ORVANTE_BINARY, server.name);
    EXPECT_EQ(e2e::wait_for_exit(program, e2e::milliseconds{10000}), 1);
    EXPECT_EQ(e2e::stderr_text(program),
              "orvante: cannot open a window: the window manager did not show it within 5 seconds\n");
}

// A deep-colour display (10 bits a channel) shows the picture exactly, in
// every palette, and after a key.
TEST(DisplaySide, ADeepColourDisplayShowsThePictureExactly) {
    e2e::XServer server{1024, 768, {}, 30};
    for (const NamedPalette& palette : palettes) {
        SCOPED_TRACE(palette.name);
        e2e::Program program =
            e2e::launch(ORVANTE_BINARY, server.name, {.arguments = {"--palette", std::string(palette.name)}});
        const e2e::XWindow window = e2e::find_window(server, "orvante");
        EXPECT_EQ(e2e::await_difference(server, window, e2e::scaled(e2e::headless_after(orvante::main_loop)),
                                        e2e::patience, palette.colours),
                  "")
            << e2e::stderr_text(program);
        e2e::focus(server, window);
        e2e::type_keys(server, {"plus"});
        EXPECT_EQ(
            e2e::await_difference(server, window, e2e::scaled(e2e::headless_after(orvante::main_loop, {{1000, "+"}})),
                                  e2e::patience, palette.colours),
            "");
        e2e::type_keys(server, {"space"});
        EXPECT_EQ(e2e::wait_for_exit(program), 0);
        EXPECT_EQ(e2e::stderr_text(program), "");
        e2e::window_gone(server, window);
    }
}

// With ulimit -n too low for the window the program names the limit and
// what it needs (the count depends on what its parent left open), and with
// as many as it names it opens.
TEST(DisplaySide, TooFewFileDescriptorsAreNamedAsSuch) {
    e2e::XServer server;
    const auto with_limit = [&](int limit) {
        return e2e::launch("prlimit", server.name,
                           {.arguments = {"--nofile=" + std::to_string(limit), ORVANTE_BINARY}});
    };
    const std::string said_start = "orvante: cannot open a display: the limit on open files (ulimit -n) is ";
    int needed = 0;
    for (const int limit : {5, 6}) {
        SCOPED_TRACE(limit);
        e2e::Program program = with_limit(limit);
        EXPECT_EQ(e2e::wait_for_exit(program), 1);
        const std::string said = e2e::stderr_text(program);
        const std::string named = said_start + std::to_string(limit) + ", too low: the window needs ";
        ASSERT_TRUE(said.starts_with(named)) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        needed = std::stoi(said.substr(named.size()));
        EXPECT_GT(needed, limit);
    }
    e2e::Program program = with_limit(needed);
    const e2e::XWindow window = e2e::find_window(server, "orvante");
    EXPECT_EQ(e2e::await_difference(server, window, e2e::scaled(e2e::headless_after(orvante::main_loop))), "")
        << e2e::stderr_text(program);
}

}  // namespace
