#include "png_writer.h"

#include <png.h>

#include <array>
#include <vector>

#include "twin/process.h"

using namespace twin;

namespace {

// Each pixel as a scale x scale block, as palette indices.
std::vector<png_byte> enlarged(const Picture& picture, std::size_t scale) {
    const std::size_t width = screen_width, out_width = width * scale;
    std::vector<png_byte> image(out_width * screen_height * scale);
    for (std::size_t row = 0; row < screen_height * scale; ++row) {
        const std::uint8_t* in = &picture.pixels[row / scale * width];
        png_byte* out = &image[row * out_width];
        for (std::size_t column = 0; column < out_width; ++column) out[column] = in[column / scale] & 15;
    }
    return image;
}

}  // namespace

bool write_indexed_png(int fd, const std::uint8_t* colours, int width, int height, const Palette& palette,
                       std::string& error) {
    std::array<png_byte, 3 * 16> colour_map{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colour_map[3 * i] = palette[i].red;
        colour_map[3 * i + 1] = palette[i].green;
        colour_map[3 * i + 2] = palette[i].blue;
    }

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = static_cast<png_uint_32>(palette.size());
    const auto stride = static_cast<png_int_32>(png.width);
    // Room for the largest PNG the picture can make, so it is encoded once.
    std::vector<png_byte> encoded(PNG_IMAGE_PNG_SIZE_MAX(png));
    png_alloc_size_t size = encoded.size();
    const bool ok = png_image_write_to_memory(&png, encoded.data(), &size, 0, colours, stride, colour_map.data()) != 0;
    if (!ok) error = png.message[0] != '\0' ? png.message : "libpng could not encode it";
    png_image_free(&png);
    return ok && twin::write_all(fd, encoded.data(), size, error);
}

bool write_png(int fd, const Picture& picture, int scale, const Palette& palette, std::string& error) {
    if (scale < 1 || scale > largest_scale || picture.pixels.size() != std::size_t{screen_width} * screen_height) {
        error = "no such picture or scale";
        return false;
    }
    const std::vector<png_byte> image = enlarged(picture, static_cast<std::size_t>(scale));
    return write_indexed_png(fd, image.data(), screen_width * scale, screen_height * scale, palette, error);
}
