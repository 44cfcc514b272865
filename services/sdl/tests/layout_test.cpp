// The window's rules of size and place, without a window: the picture's
// scale and runs in a window of any size, the hint's margin, and where a
// window starts on usable areas large, small and odd.
#include "layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace twin;

namespace {

// Layout and Area define no equality; cut down to these four numbers, either can be compared with
// an expected value by EXPECT_EQ.
struct Placed {
    int left, top, width, height;
    bool operator==(const Placed&) const = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in Placed's namespace. It
// prints the size first, though the members start with the position.
void PrintTo(const Placed& p, std::ostream* out) {
    *out << p.width << " x " << p.height << " at (" << p.left << ", " << p.top << ")";
}

Placed placed(const Layout& l) { return {l.left, l.top, l.width, l.height}; }
Placed placed(const Area& a) { return {a.left, a.top, a.width, a.height}; }

TEST(Layout, ThePictureTakesTheChosenScaleCentredInTheWindow) {
    struct Case {
        int window_width, window_height;
        Placed picture;
        int whole_scale;
        bool averaged;
    };
    // The fit is the smaller of width / 640 and height / 480. For 1000 x 700 that is 700 / 480 =
    // 1.458: the width 933.3 becomes 933, and half of the 67 pixels left over, rounded down, gives
    // left 33. At 700 x 470 the width 626.7 becomes 627, so sizes round to the nearest pixel while
    // margins round down.
    const std::vector<Case> cases = {
        {640, 480, {0, 0, 640, 480}, 1, false},
        {1280, 960, {0, 0, 1280, 960}, 2, false},
        // A whole multiple kept while it fills enough of the fit: 2 of 2.25.
        {1920, 1080, {320, 60, 1280, 960}, 2, false},
        {2560, 1440, {320, 0, 1920, 1440}, 3, false},
        // Too little of the fit at 1x (1 of 1.458): the fit itself.
        {1000, 700, {33, 0, 933, 700}, 0, false},
        {1001, 751, {0, 0, 1001, 751}, 0, false},
        // Below 1x, averaged down, down to the smallest window.
        {320, 240, {0, 0, 320, 240}, 0, true},
        {600, 400, {33, 0, 533, 400}, 0, true},
        {700, 470, {36, 0, 627, 470}, 0, true},
        {smallest_width, smallest_height, {0, 0, 80, 60}, 0, true},
        {641, 2000, {0, 760, 640, 480}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window_width) + " x " + std::to_string(c.window_height));
        const Layout l = layout_for(c.window_width, c.window_height);
        EXPECT_EQ(placed(l), c.picture);
        EXPECT_EQ(l.whole_scale, c.whole_scale);
        EXPECT_EQ(l.averaged, c.averaged);
    }
}

// At 1x and above, window pixel x shows screen column x * 640 / width
// (rounded down), so every column is a run of one length or the next, and
// none is lost; the same for rows.
void expect_even_runs(const int* start, int screen_size, int size) {
    EXPECT_EQ(start[0], 0);
    EXPECT_EQ(start[screen_size], size);
    // With 933 pixels for 640 columns the shortest run is 1: column 0 gets pixels 0 and 1, as 1 *
    // 640 / 933 is 0, and column 1 gets pixel 2 alone.
    const int shortest = size / screen_size;
    for (int at = 0; at < screen_size; ++at) {
        const int run = start[at + 1] - start[at];
        ASSERT_TRUE(run == shortest || run == shortest + 1) << "run " << at << " is " << run;
        for (int pixel = start[at]; pixel < start[at + 1]; ++pixel)
            ASSERT_EQ(pixel * screen_size / size, at) << "pixel " << pixel;
    }
}

TEST(Layout, EveryScreenColumnAndRowIsARunWithinOnePixelOfTheOthers) {
    // Steps of 37 from 640 meet no other whole multiple of it up to 1920. The heights hold the
    // picture to 1x, come close to the screen's shape, or leave the width as the limit; none is
    // below 480, so nothing is averaged.
    for (int width = screen_width; width <= 3 * screen_width; width += 37)
        for (const int height : {screen_height, width * 3 / 4, width * 3 / 4 + 1, 2 * width}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            const Layout l = layout_for(width, height);
            ASSERT_FALSE(l.averaged);
            expect_even_runs(l.column_start.data(), screen_width, l.width);
            expect_even_runs(l.row_start.data(), screen_height, l.height);
            if (l.whole_scale > 0) {
                EXPECT_EQ(l.width, screen_width * l.whole_scale);
                EXPECT_EQ(l.height, screen_height * l.whole_scale);
            }
        }
}

TEST(HintPlace, GoesInTheLargestSizeAndShapeAMarginHasRoomFor) {
    struct Case {
        const char* about;
        int window_width, window_height;
        std::string hint;
        HintPlace expected;
    };
    // A character is 8 x 16 pixels at size 1, with 8 pixels of padding on each side. At 1600 x 960
    // the side margin is 160, leaving 144: the whole hint at size 2 needs 15 * 16 = 240, but "next
    // key:" needs exactly 9 * 16 = 144, so two lines win over one line at size 1.
    const std::vector<Case> cases = {
        {"no margin", 640, 480, "next key: Enter", {}},
        {"nothing to show", 1920, 1080, "", {}},
        {"beside, at the picture's scale", 1920, 1080, "next key: Enter", {8, 68, 2, {"next key: Enter"}}},
        {"two lines before a smaller size", 1600, 960, "next key: Enter", {8, 8, 2, {"next key:", "Enter"}}},
        {"beside, in two lines", 900, 480, "next key: Enter", {8, 8, 1, {"next key:", "Enter"}}},
        {"a margin too narrow even for two lines", 800, 480, "next key: Enter", {}},
        {"above, when the margin is there", 640, 600, "next key: Enter", {8, 8, 1, {"next key: Enter"}}},
        {"above a picture larger than 1x", 1400, 1100, "next key: Enter", {68, 8, 2, {"next key: Enter"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        const HintPlace place = hint_place(layout_for(c.window_width, c.window_height), c.hint);
        EXPECT_EQ(place.size, c.expected.size);
        EXPECT_EQ(place.lines, c.expected.lines);
        // Without room there is no position to compare.
        if (c.expected.size == 0) continue;
        EXPECT_EQ(place.left, c.expected.left);
        EXPECT_EQ(place.top, c.expected.top);
    }
}

TEST(StartPlace, TheWindowFitsTheUsableAreaFrameIncludedAndStaysOnIt) {
    struct Case {
        const char* about;
        Area usable;
        Frame frame;
        int scale;
        Placed expected;
        int fitting;
    };
    // Frame lists top before left, the reverse of Area and Placed.
    const Frame title_bar{30, 5, 5, 5};
    // The window is centred with its frame, then the inside is offset by it. Below the panel, 2x
    // with the frame is 1290 x 995: left is (1920 - 1290) / 2 + 5 = 320, top is 40 + 45 / 2 + 30 =
    // 92, the half rounded down. In the 50 x 30 area the smallest window overhangs, so it starts
    // at the area's corner.
    const std::vector<Case> cases = {
        {"the largest whole multiple that fits", {0, 0, 1920, 1080}, {}, 0, {320, 60, 1280, 960}, 2},
        {"the scale asked for", {0, 0, 1920, 1080}, {}, 1, {640, 300, 640, 480}, 2},
        {"a scale asked for that does not fit", {0, 0, 1920, 1080}, {}, 5, {320, 60, 1280, 960}, 2},
        {"below a panel, inside its frame", {0, 40, 1920, 1040}, title_bar, 0, {320, 92, 1280, 960}, 2},
        {"a frame that leaves room for 1x only", {0, 0, 800, 600}, title_bar, 0, {80, 72, 640, 480}, 1},
        {"a display smaller than the screen", {0, 0, 600, 400}, {}, 0, {33, 0, 533, 400}, 0},
        {"a scale asked for on a display too small", {0, 0, 600, 400}, {}, 2, {33, 0, 533, 400}, 0},
        {"a frame that takes 1x away", {0, 0, 700, 500}, {30, 0, 0, 0}, 0, {36, 30, 627, 470}, 0},
        {"an odd area smaller than the smallest window", {100, 50, 50, 30}, {}, 0, {100, 50, 80, 60}, 0},
        {"a second display to the right", {1920, 0, 1280, 1024}, title_bar, 0, {2240, 284, 640, 480}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        EXPECT_EQ(largest_fitting_scale(c.usable, c.frame), c.fitting);
        EXPECT_EQ(placed(start_place(c.usable, c.frame, c.scale)), c.expected);
    }
}

}  // namespace
