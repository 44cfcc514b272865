// The window on scaled Wayland outputs, read back from the compositor's own
// output: every picture pixel a square run of whole device pixels, at the
// scale the rule picks in device pixels; a frame with the title; and no 3D
// stack loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "pelumis.h"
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

// Where `shown` holds `screen` at `scale`: the picture's top left.
std::optional<std::pair<int, int>> picture_place(const e2e::Capture& shown, const Picture& screen, int scale) {
    const int row = most_varied_row(screen);
    std::vector<int> wanted;
    for (int x = 0; x < screen_width * scale; ++x) wanted.push_back(screen.at(x / scale, row));
    for (int y = row * scale; y < shown.height; ++y) {
        const auto begin = shown.colours.begin() + static_cast<std::ptrdiff_t>(y) * shown.width;
        const auto end = begin + shown.width;
        for (auto at = std::search(begin, end, wanted.begin(), wanted.end()); at != end;
             at = std::search(at + 1, end, wanted.begin(), wanted.end()))
            if (holds_at(shown, screen, scale, static_cast<int>(at - begin), y - row * scale))
                return std::pair{static_cast<int>(at - begin), y - row * scale};
    }
    return std::nullopt;
}

// "" when `shown` holds `screen` at `scale` somewhere, else what it holds.
std::string find_at_scale(const e2e::Capture& shown, const Picture& screen, int scale) {
    if (picture_place(shown, screen, scale)) return "";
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
std::string await_at_scale(Capture capture, const Picture& screen, int scale,
                           e2e::milliseconds patience = e2e::patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string last;
    while (!(last = find_at_scale(capture(), screen, scale)).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(e2e::milliseconds{100});
    return last;
}

// weston at output scale 2: the buffer scale gives the picture the output's
// device pixels; the output is exactly 2x the screen, so 2x fills it. orvante's
// first picture, and pelumis's last of a pass, drawn in many small changes.
struct ProgramRun {
    const char* name;
    const char* binary;
    void (*loop)();
    e2e::milliseconds patience;
};

void PrintTo(const ProgramRun& r, std::ostream* out) { *out << r.name; }

class WestonAtScale2 : public ::testing::TestWithParam<ProgramRun> {};

TEST_P(WestonAtScale2, ShowsEveryPicturePixelAsATwoByTwoSquareWithNo3dStack) {
    const ProgramRun& run = GetParam();
    e2e::XServer server{1280, 1024};
    e2e::Weston weston{&server, screen_width, screen_height, 2};
    e2e::Program program = e2e::launch(run.binary, std::nullopt, {.environment = weston.environment()});
    EXPECT_EQ(await_at_scale([&] { return e2e::capture(server, weston.output); }, e2e::headless_after(run.loop), 2,
                             run.patience),
              "")
        << e2e::stderr_text(program);
    expect_no_3d_stack(program);
    EXPECT_EQ(e2e::stderr_text(program), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, WestonAtScale2,
                         ::testing::Values(ProgramRun{"orvante", ORVANTE_BINARY, orvante::main_loop, e2e::patience},
                                           ProgramRun{"pelumis", PELUMIS_BINARY, pelumis::main_loop,
                                                      e2e::pass_patience}),
                         [](const auto& r) { return std::string(r.param.name); });

// Where the window's picture is on weston's output once it shows at 1x.
std::optional<std::pair<int, int>> await_place(const e2e::XServer& server, const e2e::Weston& weston,
                                               const Picture& screen) {
    const auto deadline = std::chrono::steady_clock::now() + e2e::patience;
    std::optional<std::pair<int, int>> place;
    while (std::chrono::steady_clock::now() < deadline) {
        place = picture_place(e2e::capture(server, weston.output), screen, 1);
        if (place) break;
        std::this_thread::sleep_for(e2e::milliseconds{50});
    }
    return place;
}

// weston's desktop shell draws no frames: the window draws its own bar
// above the picture, the title in white on dark grey with a close box at
// its right end.
TEST(WestonDesktop, TheWindowDrawsItsOwnTitleBarAboveThePicture) {
    e2e::XServer server{1280, 1024};
    e2e::Weston weston{&server, 1024, 768, 1, true};
    e2e::Program program =
        e2e::launch(ORVANTE_BINARY, std::nullopt, {.arguments = {"--scale", "1"}, .environment = weston.environment()});
    const Picture start = e2e::headless_after(orvante::main_loop);
    const auto place = await_place(server, weston, start);
    ASSERT_TRUE(place) << e2e::stderr_text(program);
    const auto [left, top] = *place;
    ASSERT_GE(top, 24);
    const e2e::Capture shown = e2e::capture(server, weston.output);
    int grey = 0, white = 0;
    for (int y = top - 24; y < top; ++y)
        for (int x = left; x < left + screen_width; ++x) {
            grey += shown.at(x, y) == 8;
            white += shown.at(x, y) == 15;
        }
    EXPECT_GT(grey, screen_width * 24 * 8 / 10);
    // "orvante" and the close box's "x": some 8 x 16 cells of letters.
    EXPECT_GT(white, 60);

    EXPECT_EQ(e2e::stderr_text(program), "");
}

// sway at each scale, in an output whose tiled window the rule fills at a
// whole scale in device pixels. sway 1.7 offers no fractional-scale
// protocol: at 1.5 the window takes the output's real scale from its mode
// over its logical size and shows its buffer through the viewport, so the
// rule picks 2x in device pixels (1.5 x the window's 958 x 694 logical
// pixels) where 1.5 logical pixels would give uneven runs. sway draws the
// frame with the title.
struct SwayOutput {
    const char* name;
    double scale;
    int width, height;  // device pixels
    int picture_scale;
};

void PrintTo(const SwayOutput& o, std::ostream* out) { *out << o.name; }

class SwayAtScale : public ::testing::TestWithParam<SwayOutput> {};

TEST_P(SwayAtScale, ShowsEveryPicturePixelAsASquareOfWholeDevicePixelsInATitledFrame) {
    const SwayOutput& output = GetParam();
    e2e::Sway sway{output.width, output.height, output.scale};
    e2e::Program program = e2e::launch(ORVANTE_BINARY, std::nullopt, {.environment = sway.environment()});
    const Picture start = e2e::headless_after(orvante::main_loop);
    EXPECT_EQ(await_at_scale([&] { return e2e::screenshot(sway); }, start, output.picture_scale), "")
        << e2e::stderr_text(program);
    expect_no_3d_stack(program);
    const std::string tree = sway.message({"-t", "get_tree"});
    EXPECT_NE(tree.find("\"name\": \"orvante\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"app_id\": \"orvante\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"border\": \"normal\""), std::string::npos) << tree;
    EXPECT_EQ(e2e::stderr_text(program), "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, SwayAtScale,
                         ::testing::Values(SwayOutput{"scale_1", 1, 700, 560, 1},
                                           SwayOutput{"scale_1_5", 1.5, 1440, 1080, 2},
                                           SwayOutput{"scale_2", 2, 1440, 1080, 2}),
                         [](const auto& o) { return std::string(o.param.name); });

}  // namespace
