/*
 * Checks icon::shrink on pictures whose right answer can be worked out by hand. Three tests paint
 * a few pixels, shrink a square and compare single icon pixels. The last runs a table of squares
 * and sizes to see which are refused.
 */
#include "icon.h"

#include <gtest/gtest.h>

#include "twin/vga_palette.h"

namespace {

using twin::Picture;

void fill(Picture& picture, int colour) { picture.pixels.assign(picture.pixels.size(), static_cast<std::uint8_t>(colour)); }
// The index is row-major and not bounds-checked, so column and row must lie on the screen.
void put(Picture& picture, int column, int row, int colour) {
    picture.pixels[static_cast<std::size_t>(row * twin::screen_width + column)] = static_cast<std::uint8_t>(colour);
}
int icon_at(const std::vector<std::uint8_t>& icon, int size, int x, int y) {
    return icon[static_cast<std::size_t>(y * size + x)];
}

TEST(IconShrink, AOnePixelLineColoursEveryIconPixelItCrosses) {
    Picture picture;
    // Each 10 x 10 block on the diagonal holds 10 green pixels against 90 black, yet must come out
    // green; the line touches no other block.
    for (int i = 0; i < 160; ++i) put(picture, 100 + i, 50 + i, twin::colour::green);
    const auto icon = icon::shrink(picture, {100, 50, 160}, 16);
    ASSERT_TRUE(icon);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(icon_at(*icon, 16, x, y), x == y ? twin::colour::green : twin::colour::black) << x << "," << y;
}

TEST(IconShrink, TheCommonerOfTwoColoursInABlockWins) {
    Picture picture;
    // One 10 x 10 block: three brown pixels, two light blue, the rest black.
    put(picture, 0, 0, twin::colour::light_blue);
    put(picture, 1, 0, twin::colour::light_blue);
    for (int i = 2; i < 5; ++i) put(picture, i, 9, twin::colour::brown);
    const auto icon = icon::shrink(picture, {0, 0, 20}, 2);
    ASSERT_TRUE(icon);
    // Three brown beat two light blue although 95 of the 100 pixels are black, since the
    // background has no vote.
    EXPECT_EQ(icon_at(*icon, 2, 0, 0), twin::colour::brown);
    EXPECT_EQ(icon_at(*icon, 2, 1, 0), twin::colour::black);
}

TEST(IconShrink, TheBackgroundIsTheSquaresCommonestColour) {
    // A picture for white paper: a black line on white stays a black line.
    Picture picture;
    fill(picture, twin::colour::white);
    // Blocks are 8 x 8, so this line on the square's left edge falls in icon column 0 only, 8
    // black pixels to a block.
    for (int row = 0; row < 32; ++row) put(picture, 600, 400 + row, twin::colour::black);
    const auto icon = icon::shrink(picture, {600, 400, 32}, 4);
    ASSERT_TRUE(icon);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(icon_at(*icon, 4, 0, y), twin::colour::black);
        for (int x = 1; x < 4; ++x) EXPECT_EQ(icon_at(*icon, 4, x, y), twin::colour::white);
    }
}

TEST(IconShrink, TheSquareKeepsToTheScreenAndTheSizeToTheSquare) {
    const Picture picture;
    struct Case {
        icon::Square square;
        int size;
        bool made;
    };
    // 160 + 480 just reaches the right edge at 640; 161 passes it by one. With 2147483647, left +
    // side would overflow an int, so the bounds can't be checked with that plain sum.
    const Case cases[] = {
        {{0, 0, 480}, 256, true},   {{160, 0, 480}, 16, true},   {{639, 479, 1}, 1, true},
        {{161, 0, 480}, 16, false}, {{0, 1, 480}, 16, false},    {{-1, 0, 100}, 16, false},
        {{0, -1, 100}, 16, false},  {{0, 0, 0}, 1, false},       {{0, 0, 100}, 0, false},
        {{0, 0, 100}, 101, false},  {{0, 0, -5}, 1, false},      {{2147483647, 0, 2}, 1, false},
        {{0, 2147483647, 2}, 1, false}, {{1, 1, 2147483647}, 1, false},
    };
    for (const Case& c : cases) {
        const auto icon = icon::shrink(picture, c.square, c.size);
        EXPECT_EQ(icon.has_value(), c.made) << c.square.left << " " << c.square.top << " " << c.square.side << " " << c.size;
        if (icon) {
            EXPECT_EQ(icon->size(), static_cast<std::size_t>(c.size * c.size));
        }
    }
}

}  // namespace
