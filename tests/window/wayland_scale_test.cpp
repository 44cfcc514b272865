// The window on scaled Wayland outputs, read back from the compositor's own
// output: every picture pixel a square run of whole device pixels, at the
// scale the rule picks in device pixels; a frame with the title; and no 3D
// stack loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "x_session.h"

using namespace twin;

namespace {

// The row of the picture with the most changes of colour, the one least
// likely to match anywhere else.
int most_varied_row(const Picture& screen) {
    int best = 0, best_changes = -1;
    for (int row = 0; row < screen_height; ++row) {
        int changes = 0;
        for (int column = 1; column < screen_width; ++column)
            changes += screen.at(column, row) != screen.at(column - 1, row);
        if (changes > best_changes) {
            best = row;
            best_changes = changes;
        }
    }
    return best;
}

// Whether `shown` holds `screen` with its top left at (left, top), every
// screen pixel a `scale` x `scale` square of its colour.
bool holds_at(const e2e::Capture& shown, const Picture& screen, int scale, int left, int top) {
    if (left < 0 || top < 0 || left + screen_width * scale > shown.width || top + screen_height * scale > shown.height)
        return false;
    for (int y = 0; y < screen_height * scale; ++y)
        for (int x = 0; x < screen_width * scale; ++x)
            if (shown.at(left + x, top + y) != screen.at(x / scale, y / scale)) return false;
    return true;
}

// "" when `shown` holds `screen` at `scale` somewhere, else what it holds.
std::string find_at_scale(const e2e::Capture& shown, const Picture& screen, int scale) {
    const int row = most_varied_row(screen);
    std::vector<int> wanted;
    for (int x = 0; x < screen_width * scale; ++x) wanted.push_back(screen.at(x / scale, row));
    for (int y = row * scale; y < shown.height; ++y) {
        const auto begin = shown.colours.begin() + static_cast<std::ptrdiff_t>(y) * shown.width;
        const auto end = begin + shown.width;
        for (auto at = std::search(begin, end, wanted.begin(), wanted.end()); at != end;
             at = std::search(at + 1, end, wanted.begin(), wanted.end()))
            if (holds_at(shown, screen, scale, static_cast<int>(at - begin), y - row * scale)) return "";
    }
    const auto others = std::count(shown.colours.begin(), shown.colours.end(), -1);
    return "no " + std::to_string(scale) + "x picture in the " + std::to_string(shown.width) + " x " +
           std::to_string(shown.height) + " output (" + std::to_string(others) + " pixels of no palette colour)";
}

void expect_no_3d_stack(const e2e::Program& program) {
    for (const char* library : {"libGL", "libEGL", "libLLVM", "libgallium", "swrast", "dri.so"})
        EXPECT_FALSE(e2e::has_mapped(program, library)) << library;
}

// Waits until `capture()` holds the picture at `scale`; "" once it does.
template <typename Capture>
std::string await_at_scale(Capture capture, const Picture& screen, int scale) {
    const auto deadline = std::chrono::steady_clock::now() + e2e::patience;
    std::string last;
    while (!(last = find_at_scale(capture(), screen, scale)).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(e2e::milliseconds{100});
    return last;
}

// weston at output scale 2: the buffer scale gives the picture the output's
// device pixels; the output is exactly 2x the screen, so 2x fills it.
TEST(WestonAtScale2, ShowsEveryPicturePixelAsATwoByTwoSquareWithNo3dStack) {
    e2e::XServer server{1280, 1024};
    e2e::Weston weston{&server, screen_width, screen_height, 2};
    e2e::Program program = e2e::launch(ORVANTE_BINARY, std::nullopt, {.environment = weston.environment()});
    const Picture start = e2e::headless_after(orvante::main_loop);
    EXPECT_EQ(await_at_scale([&] { return e2e::capture(server, weston.output); }, start, 2), "")
        << e2e::stderr_text(program);
    expect_no_3d_stack(program);
    e2e::focus(server, weston.output);
    e2e::type_keys(server, {"plus"});
    EXPECT_EQ(await_at_scale([&] { return e2e::capture(server, weston.output); },
                             e2e::headless_after(orvante::main_loop, {{1000, "+"}}), 2),
              "");
    EXPECT_EQ(e2e::stderr_text(program), "");
}

// sway 1.7 at 1.5 offers no fractional-scale protocol: the window takes the
// output's real scale from its mode over its logical size and shows its
// buffer through the viewport, so the rule picks 2x in device pixels
// (1.5 x the window's 958 x 694 logical pixels) where 1.5 logical would give
// uneven runs. sway draws the frame with the title.
TEST(SwayAtScale1_5, ShowsEveryPicturePixelAsATwoByTwoSquareInATitledFrame) {
    e2e::Sway sway{1440, 1080, 1.5};
    e2e::Program program = e2e::launch(ORVANTE_BINARY, std::nullopt, {.environment = sway.environment()});
    const Picture start = e2e::headless_after(orvante::main_loop);
    EXPECT_EQ(await_at_scale([&] { return e2e::screenshot(sway); }, start, 2), "") << e2e::stderr_text(program);
    expect_no_3d_stack(program);
    const std::string tree = sway.message({"-t", "get_tree"});
    EXPECT_NE(tree.find("\"name\": \"orvante\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"app_id\": \"orvante\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"border\": \"normal\""), std::string::npos) << tree;
    EXPECT_EQ(e2e::stderr_text(program), "");
}

}  // namespace
