// The picture writers round-trip: any screen and palette, written as PNG and
// as a GIF of a few frames, read back by libpng and giflib as the same colours
// at every pixel, and the same timing.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "decode.h"
#include "fuzz_bytes.h"
#include "gif_writer.h"
#include "output_files.h"
#include "png_writer.h"

using namespace twin;

namespace {

// What the writer wrote, read from an anonymous file.
std::string written_by(const FileWriter& write, bool& ok) {
    const int fd = memfd_create("fuzz_writers", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    std::string error;
    ok = write(fd, error);
    if (!ok) FUZZ_CHECK(!error.empty());
    // Seeking to the end gives the size of what was written; pread then reads from offset 0
    // whatever the file position is.
    std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    FUZZ_CHECK(pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    close(fd);
    return bytes;
}

std::vector<std::uint8_t> enlarged(const Picture& picture, int scale) {
    const auto width = static_cast<std::size_t>(screen_width * scale);
    std::vector<std::uint8_t> big(width * static_cast<std::size_t>(screen_height * scale));
    for (std::size_t y = 0; y < big.size() / width; ++y) {
        std::uint8_t* row = &big[y * width];
        // Works left to right: y / scale drops to the source row before the multiplication. With
        // scale 2, rows 4 and 5 both read row 2.
        const std::uint8_t* in = &picture.pixels[y / static_cast<std::size_t>(scale) * screen_width];
        // The pictures made here may hold any byte; the low four bits are the colour expected back
        // from the files.
        for (std::size_t x = 0; x < width; ++x) row[x] = in[x / static_cast<std::size_t>(scale)] & 15;
    }
    return big;
}

// A first picture tiled from a few bytes, then rectangles painted over it.
Picture next_picture(FuzzBytes& bytes, const Picture* previous) {
    Picture picture;
    if (previous == nullptr) {
        const std::size_t length = 1 + take_byte(bytes) % 32;
        std::vector<std::uint8_t> tile;
        for (std::size_t i = 0; i < length; ++i) tile.push_back(take_byte(bytes));
        const std::size_t stride = 1 + take_byte(bytes);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = tile[(i + i / (screen_width * stride)) % length];
        return picture;
    }
    picture = *previous;
    for (int count = take_byte(bytes) % 4; count > 0; --count) {
        // Each remainder is below a screen size, so it fits an int.
        const auto below = [&](int bound) { return static_cast<int>(take_u32(bytes) % static_cast<unsigned>(bound)); };
        const int left = below(screen_width), top = below(screen_height);
        const int width = 1 + below(screen_width - left), height = 1 + below(screen_height - top);
        const std::uint8_t colour = take_byte(bytes);
        for (int y = top; y < top + height; ++y)
            std::fill_n(&picture.pixels[static_cast<std::size_t>(y * screen_width + left)], width, colour);
    }
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes{data, size};
    // Enlarging is the same for every scale; one in eight runs checks it, the
    // rest go to more pictures.
    const int scale = take_byte(bytes) % 8 == 7 ? 2 : 1;
    const int hold_centiseconds = take_byte(bytes) * 25;
    Palette palette{};
    for (Rgb& colour : palette) colour = {take_byte(bytes), take_byte(bytes), take_byte(bytes)};
    std::vector<Pause> pauses;
    for (int count = 1 + take_byte(bytes) % 3; count > 0; --count) {
        const double ms = take_double(bytes);
        pauses.push_back({next_picture(bytes, pauses.empty() ? nullptr : &pauses.back().shown), ms});
    }

    bool ok = false;
    const std::string png = written_by(
        [&](int fd, std::string& error) { return write_png(fd, pauses.back().shown, scale, palette, error); }, ok);
    FUZZ_CHECK(ok);
    const Indexed picture = decode_png(png);
    FUZZ_CHECK(picture.width == screen_width * scale && picture.height == screen_height * scale);
    std::vector<std::vector<std::uint8_t>> expected;
    for (const Pause& pause : pauses) expected.push_back(enlarged(pause.shown, scale));
    std::vector<ReadRgb> colours;
    for (const Rgb& colour : palette) colours.push_back({colour.red, colour.green, colour.blue});
    const auto shown = [&colours](const std::vector<std::uint8_t>& colour_numbers) {
        return shown_colours(colour_numbers, colours);
    };
    FUZZ_CHECK(picture.palette.size() <= 16);
    FUZZ_CHECK(shown_colours(picture.pixels, picture.palette) == shown(expected.back()));

    const std::string gif = written_by(
        [&](int fd, std::string& error) { return write_gif(fd, pauses, scale, palette, hold_centiseconds, error); },
        ok);
    FUZZ_CHECK(ok);
    const Animation animation = decode_gif(gif);
    FUZZ_CHECK(animation.width == screen_width * scale && animation.height == screen_height * scale);
    FUZZ_CHECK(animation.loops_for_ever);
    FUZZ_CHECK(animation.frames.size() == pauses.size() && animation.delays_cs.size() == pauses.size());
    double total_ms = 0;
    long long total_cs = 0;
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        FUZZ_CHECK(shown_colours(animation.frames[i], animation.palette) == shown(expected[i]));
        FUZZ_CHECK(animation.delays_cs[i] >= 0);
        if (i + 1 == pauses.size()) {
            FUZZ_CHECK(animation.delays_cs[i] >= hold_centiseconds);
            break;
        }
        total_ms += std::clamp(std::isnan(pauses[i].ms) ? 0.0 : pauses[i].ms, 0.0, 655'350.0);
        total_cs += animation.delays_cs[i];
        // The running total stays on the program's clock, within half a centisecond.
        if (total_ms < 655'350.0) FUZZ_CHECK(std::abs(static_cast<double>(total_cs) - total_ms / 10) <= 0.5 + 1e-6);
    }
    return 0;
}
