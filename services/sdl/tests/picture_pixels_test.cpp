// The picture drawn into surfaces in memory, as a window's present draws it:
// every pixel the colour of the screen pixel it shows, at whole, fractional
// and averaged scales and in both pixel sizes; only changed areas sent; the
// hint drawn and taken away.
#include "picture_pixels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace twin;

namespace {

struct Surface {
    SDL_Surface* surface;
    explicit Surface(int width, int height, Uint32 format)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format)) {}
    ~Surface() { SDL_FreeSurface(surface); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Rgb at(int x, int y) const {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        const Uint32 pixel = surface->format->BytesPerPixel == 4 ? reinterpret_cast<const Uint32*>(row)[x]
                                                                 : reinterpret_cast<const Uint16*>(row)[x];
        Rgb rgb{};
        SDL_GetRGB(pixel, surface->format, &rgb.red, &rgb.green, &rgb.blue);
        return rgb;
    }
};

// The colour as a surface of `format` holds it.
Rgb in_format(int colour, const SDL_PixelFormat* format) {
    const Rgb rgb = palette_rgb(colour);
    Rgb held{};
    SDL_GetRGB(SDL_MapRGB(format, rgb.red, rgb.green, rgb.blue), format, &held.red, &held.green, &held.blue);
    return held;
}

bool operator==(const Rgb& a, const Rgb& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Every column and row its own colour, so a lost or doubled one shows.
Picture stripes() {
    Picture picture;
    for (int row = 0; row < screen_height; ++row)
        for (int column = 0; column < screen_width; ++column)
            picture.pixels[static_cast<std::size_t>(row * screen_width + column)] =
                static_cast<std::uint8_t>((column * 5 + row * 3) % 16);
    return picture;
}

ChangedRows every_row() {
    ChangedRows rows;
    rows.fill(true);
    return rows;
}

std::unique_ptr<PicturePixels> drawn(const Picture& picture, const Surface& s) {
    auto pixels = std::make_unique<PicturePixels>();
    take_palette(*pixels, s.surface->format);
    take_changes(*pixels, picture, every_row());
    draw_changes(*pixels, s.surface, true);
    return pixels;
}

// Surface pixel (x, y) of the picture shows screen pixel (x * 640 / width,
// y * 480 / height), rounded down; around it, colour 0.
void expect_picture_shown(const Surface& s, const Layout& l, const Picture& picture) {
    for (int y = 0; y < s.surface->h; ++y)
        for (int x = 0; x < s.surface->w; ++x) {
            const bool inside = x >= l.left && x < l.left + l.width && y >= l.top && y < l.top + l.height;
            const int colour =
                inside ? picture.at((x - l.left) * screen_width / l.width, (y - l.top) * screen_height / l.height) : 0;
            ASSERT_TRUE(s.at(x, y) == in_format(colour, s.surface->format)) << "at " << x << ", " << y;
        }
}

TEST(PicturePixels, EverySurfacePixelShowsTheScreenPixelItLaysOver) {
    struct Case {
        int width, height;
        Uint32 format;
    };
    const std::vector<Case> cases = {
        {640, 480, SDL_PIXELFORMAT_XRGB8888},  {1280, 960, SDL_PIXELFORMAT_XRGB8888},
        {1000, 700, SDL_PIXELFORMAT_XRGB8888}, {1001, 751, SDL_PIXELFORMAT_ARGB8888},
        {1920, 1080, SDL_PIXELFORMAT_RGB565},  {700, 1000, SDL_PIXELFORMAT_RGB565},
    };
    const Picture picture = stripes();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " +
                     SDL_GetPixelFormatName(c.format));
        const Surface s(c.width, c.height, c.format);
        ASSERT_NE(s.surface, nullptr) << SDL_GetError();
        const auto pixels = drawn(picture, s);
        expect_picture_shown(s, pixels->layout, picture);
    }
}

// Below 1x each surface pixel is the average of what it covers: columns of
// black and white alternating average to grey, not to either.
TEST(PicturePixels, BelowOneTimesThePictureIsAveragedDown) {
    Picture picture;
    for (int row = 0; row < screen_height; ++row)
        for (int column = 1; column < screen_width; column += 2)
            picture.pixels[static_cast<std::size_t>(row * screen_width + column)] = colour::white;
    const Surface s(320, 240, SDL_PIXELFORMAT_XRGB8888);
    drawn(picture, s);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {159, 120}, {319, 239}}) {
        const Rgb rgb = s.at(x, y);
        EXPECT_EQ(rgb.red, 128) << x << ", " << y;
        EXPECT_TRUE(rgb.red == rgb.green && rgb.green == rgb.blue);
    }
}

// A present sends only the rows that changed, in one area per run of rows,
// and leaves every other pixel as it was.
TEST(PicturePixels, OnlyTheRowsThatChangedAreDrawnAndSent) {
    const Surface s(1000, 700, SDL_PIXELFORMAT_XRGB8888);
    Picture picture = stripes();
    const auto pixels = drawn(picture, s);
    const Layout& l = pixels->layout;
    ChangedRows changed{};
    for (const int row : {10, 11, 200}) {
        changed[static_cast<std::size_t>(row)] = true;
        for (int column = 100; column < 104; ++column)
            picture.pixels[static_cast<std::size_t>(row * screen_width + column)] = colour::white;
    }
    changed[300] = true;  // marked, but the same as shown
    take_changes(*pixels, picture, changed);
    const std::vector<SDL_Rect> sent = draw_changes(*pixels, s.surface, false);
    ASSERT_EQ(sent.size(), 2u);
    const auto rows_of = [&](const SDL_Rect& area) { return std::pair{area.y - l.top, area.y - l.top + area.h}; };
    const auto row_span = [&](int first, int end) {
        return std::pair{l.row_start[static_cast<std::size_t>(first)], l.row_start[static_cast<std::size_t>(end)]};
    };
    EXPECT_EQ(rows_of(sent[0]), row_span(10, 12));
    EXPECT_EQ(rows_of(sent[1]), row_span(200, 201));
    for (const SDL_Rect& area : sent) {
        // The changed columns, widened to whole words of eight at most.
        EXPECT_LE(area.x, l.left + l.column_start[100]);
        EXPECT_GE(area.x, l.left + l.column_start[96]);
        EXPECT_GE(area.x + area.w, l.left + l.column_start[104]);
        EXPECT_LE(area.x + area.w, l.left + l.column_start[112]);
    }
    expect_picture_shown(s, l, picture);
}

TEST(PicturePixels, TheHintIsDrawnInTheMarginAndTakenAway) {
    const Surface s(1920, 1080, SDL_PIXELFORMAT_XRGB8888);
    const Picture picture = stripes();
    const auto pixels = drawn(picture, s);
    take_hint(*pixels, "next key: +");
    const std::vector<SDL_Rect> shown = draw_changes(*pixels, s.surface, false);
    ASSERT_EQ(shown.size(), 1u);
    const HintPlace place = hint_place(pixels->layout, "next key: +");
    const SDL_Rect& hint = shown[0];
    EXPECT_EQ(hint.x, place.left);
    EXPECT_EQ(hint.y, place.top);
    EXPECT_EQ(hint.w, 11 * cell_width * place.size);
    EXPECT_EQ(hint.h, cell_height * place.size);
    int inked = 0;
    for (int y = hint.y; y < hint.y + hint.h; ++y)
        for (int x = hint.x; x < hint.x + hint.w; ++x)
            inked += s.at(x, y) == in_format(colour::light_grey, s.surface->format);
    EXPECT_GT(inked, 0);

    take_hint(*pixels, "");
    const std::vector<SDL_Rect> cleared = draw_changes(*pixels, s.surface, false);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].x, hint.x);
    EXPECT_EQ(cleared[0].w, hint.w);
    expect_picture_shown(s, pixels->layout, picture);
}

}  // namespace
