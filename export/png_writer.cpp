#include "png_writer.h"

#include <png.h>

#include <cstddef>
#include <cstdio>
#include <vector>

using namespace twin;

namespace {

// Keeps the enlarged image's buffer, and libpng's 32-bit sizes, within reason.
constexpr long long largest_image_pixels = 1LL << 28;

// Each pixel as a scale x scale block, as palette indices.
std::vector<png_byte> enlarged(const std::uint8_t* pixels, std::size_t width, std::size_t height,
                               std::size_t scale) {
    const std::size_t out_width = width * scale;
    std::vector<png_byte> image(out_width * height * scale);
    for (std::size_t row = 0; row < height * scale; ++row) {
        const std::uint8_t* in = pixels + row / scale * width;
        png_byte* out = &image[row * out_width];
        for (std::size_t column = 0; column < out_width; ++column) out[column] = in[column / scale] & 15;
    }
    return image;
}

}  // namespace

bool write_palette_png(const std::string& path, const std::uint8_t* pixels, int width, int height,
                       const std::array<std::uint32_t, 16>& palette, int scale) {
    if (pixels == nullptr || width <= 0 || height <= 0 || scale <= 0) return false;
    const long long out_width = static_cast<long long>(width) * scale;
    const long long out_height = static_cast<long long>(height) * scale;
    if (out_width > largest_image_pixels / out_height) return false;

    const std::vector<png_byte> image =
        enlarged(pixels, static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                 static_cast<std::size_t>(scale));
    std::array<png_byte, 3 * 16> colour_map{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colour_map[3 * i] = static_cast<png_byte>(palette[i] >> 16);
        colour_map[3 * i + 1] = static_cast<png_byte>(palette[i] >> 8);
        colour_map[3 * i + 2] = static_cast<png_byte>(palette[i]);
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(out_width);
    png.height = static_cast<png_uint_32>(out_height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = static_cast<png_uint_32>(palette.size());
    bool written = png_image_write_to_stdio(&png, file, 0, image.data(), static_cast<png_int_32>(out_width),
                                            colour_map.data()) != 0;
    png_image_free(&png);
    written = std::fclose(file) == 0 && written;
    if (!written) std::remove(path.c_str());
    return written;
}
