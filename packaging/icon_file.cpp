/*
 * Decodes a square PNG into 32-bit ARGB pixels through libpng's simplified read: header first,
 * then the size checks, then the pixels into a buffer of exactly that size.
 */
#include "icon_file.h"

#include <png.h>

namespace twin {

IconFile read_icon_file(const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return {};
    if (image.width != image.height || image.width == 0 || image.width > 1024) {
        // Needed only on this path: png_image_finish_read releases the image itself.
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_BGRA;  // in memory, a little-endian ARGB word
    const auto size = static_cast<std::size_t>(image.width);
    IconFile icon{static_cast<int>(size), std::vector<std::uint32_t>(size * size)};
    if (!png_image_finish_read(&image, nullptr, icon.argb.data(), 0, nullptr)) return {};
    return icon;
}

}  // namespace twin
