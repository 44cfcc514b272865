// The writers on their own, on pictures made to order: whatever colours a
// picture uses, the file holds those and no others, in the fewest bits, and
// reads back as the same colours at every pixel.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "decode.h"
#include "gif_writer.h"
#include "palettes.h"
#include "png_writer.h"

using namespace twin;

namespace {

// What a writer wrote, read from an anonymous file.
template <typename Write>
std::string written_by(Write write) {
    const int fd = memfd_create("writers_test", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::string error;
    EXPECT_TRUE(write(fd, error)) << error;
    std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return bytes;
}

// Stripes of the colour numbers given, a few pixels wide, each as the
// screen may hold it (only the low four bits count).
Picture stripes(const std::vector<std::uint8_t>& colours) {
    Picture picture;
    for (std::size_t at = 0; at < picture.pixels.size(); ++at) {
        const std::size_t column = at % screen_width, row = at / screen_width;
        picture.pixels[at] = colours[(column / 3 + row / 5) % colours.size()];
    }
    return picture;
}

std::vector<ReadRgb> in_colours(const Picture& picture, const Palette& palette, int scale) {
    std::vector<ReadRgb> shown;
    for (int y = 0; y < screen_height * scale; ++y)
        for (int x = 0; x < screen_width * scale; ++x) {
            const Rgb c = palette[static_cast<std::size_t>(picture.at(x / scale, y / scale) & 15)];
            shown.push_back({c.red, c.green, c.blue});
        }
    return shown;
}

struct ColoursCase {
    std::vector<std::uint8_t> colours;
    int bit_depth;
};

class PngColours : public ::testing::TestWithParam<ColoursCase> {};

TEST_P(PngColours, HoldsTheColoursUsedInTheFewestBits) {
    const Palette palette = screen_palette();
    const Picture picture = stripes(GetParam().colours);
    for (const int scale : {1, 3}) {
        const std::string bytes =
            written_by([&](int fd, std::string& error) { return write_png(fd, picture, scale, palette, error); });
        ASSERT_GT(bytes.size(), 25u);
        EXPECT_EQ(bytes[24], GetParam().bit_depth) << "IHDR's bit depth, scale " << scale;
        const Indexed read = decode_png(bytes);
        ASSERT_EQ(read.width, screen_width * scale);
        std::set<int> used;
        for (const std::uint8_t colour : GetParam().colours) used.insert(colour & 15);
        EXPECT_EQ(read.palette.size(), used.size());
        EXPECT_TRUE(shown_colours(read.pixels, read.palette) == in_colours(picture, palette, scale)) << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, PngColours,
                         ::testing::Values(ColoursCase{{0}, 1}, ColoursCase{{15, 0}, 1}, ColoursCase{{0, 9, 3}, 2},
                                           ColoursCase{{4, 3, 2, 1}, 2}, ColoursCase{{0, 1, 2, 3, 4}, 4},
                                           // 0x1F and 0xF0 are 15 and 0 to the screen.
                                           ColoursCase{{0x1F, 0xF0, 7}, 2},
                                           ColoursCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4}),
                         [](const ::testing::TestParamInfo<ColoursCase>& param) {
                             return std::to_string(param.param.colours.size()) + "_colours_case_" +
                                    std::to_string(param.index);
                         });

// Frames that change a little and then not at all: each frame read back,
// drawn over the one before, shows its own picture.
TEST(GifFrames, EveryFrameShowsItsPictureWhateverColoursItAdds) {
    const Palette palette = screen_palette();
    std::vector<Pause> pauses{{stripes({0, 9}), 50}};
    for (const std::uint8_t colour : std::vector<std::uint8_t>{9, 14, 14, 3, 0}) {
        Picture next = pauses.back().shown;
        for (int y = 100; y < 140; ++y)
            for (int x = 200 + colour; x < 260; ++x)
                next.pixels[static_cast<std::size_t>(y * screen_width + x)] = colour;
        pauses.push_back({next, 50});
    }
    pauses.push_back({pauses.back().shown, 50});  // nothing changed
    for (const int scale : {1, 2}) {
        const Animation animation = decode_gif(
            written_by([&](int fd, std::string& error) { return write_gif(fd, pauses, scale, palette, 0, error); }));
        ASSERT_EQ(animation.frames.size(), pauses.size());
        EXPECT_LE(animation.palette.size(), 8u) << "four colours and the transparent one";
        for (std::size_t i = 0; i < pauses.size(); ++i)
            EXPECT_TRUE(shown_colours(animation.frames[i], animation.palette) ==
                        in_colours(pauses[i].shown, palette, scale))
                << "frame " << i << ", scale " << scale;
    }
}

}  // namespace
