#include "png_writer.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "twin/process.h"

using namespace twin;

namespace {

// The smallest file of the ways measured for these pictures (large areas of
// one colour, lines and text): no row filter, and zlib at level 8, the
// lowest whose search reaches back past a blank row's every position to the
// same row above. Level 9 saves under 1 % more at twice the time.
constexpr int compression_level = 8;
// A screen's image data in one chunk, in a buffer the heap reuses from picture
// to picture (a larger one is mapped and unmapped for each).
constexpr png_size_t compression_buffer_size = 64 * 1024;

// The fewest bits per pixel that tell `count` colours apart.
int bit_depth_for(int count) { return count <= 2 ? 1 : count <= 4 ? 2 : 4; }

// Palette indices, `depth` bits each, most significant bits first.
template <int depth>
void pack(const png_byte* indices, std::size_t count, png_byte* out) {
    constexpr std::size_t per_byte = 8 / depth;
    for (std::size_t at = 0; at < count; at += per_byte) {
        unsigned packed = 0;
        for (std::size_t i = 0; i < per_byte; ++i) packed = (packed << depth) | indices[at + i];
        *out++ = static_cast<png_byte>(packed);
    }
}

// One screen row as a row of the file, each pixel `scale` times, by way of
// `indices` (a file row's width). A row is a whole number of bytes at any
// depth, since the screen's width is a multiple of 8.
void pack_row(const std::uint8_t* pixels, const UsedColours& colours, int scale, png_byte* indices, png_byte* out) {
    if (scale == 1) {
        // Apart: a fill of one byte per pixel is a library call per pixel.
        for (int column = 0; column < screen_width; ++column) indices[column] = colours.index_of[pixels[column] & 15];
    } else {
        png_byte* wide = indices;
        for (int column = 0; column < screen_width; ++column)
            wide = std::fill_n(wide, scale, colours.index_of[pixels[column] & 15]);
    }
    const auto count = static_cast<std::size_t>(screen_width * scale);
    switch (bit_depth_for(colours.count)) {
        case 1: return pack<1>(indices, count, out);
        case 2: return pack<2>(indices, count, out);
        default: return pack<4>(indices, count, out);
    }
}

// What libpng's callbacks hand back: the file so far, or why it stopped.
struct Encoding {
    std::vector<png_byte> bytes;
    bool out_of_memory = false;
    std::array<char, 200> message{};
};

void append(png_structp png, png_bytep data, png_size_t length) {
    auto& encoding = *static_cast<Encoding*>(png_get_io_ptr(png));
    try {
        encoding.bytes.insert(encoding.bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        encoding.out_of_memory = true;
    }
    // Outside the handler: libpng leaves by longjmp.
    if (encoding.out_of_memory) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

[[noreturn]] void keep_error(png_structp png, png_const_charp message) {
    auto& encoding = *static_cast<Encoding*>(png_get_error_ptr(png));
    std::strncpy(encoding.message.data(), message, encoding.message.size() - 1);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// Every libpng call that can fail, in the one frame its longjmp returns to;
// nothing here has a destructor to skip.
bool encode(png_structp png, png_infop info, const Picture& picture, const UsedColours& colours, int scale,
            png_byte* indices, png_byte* row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    const auto size = [scale](int length) { return static_cast<png_uint_32>(length * scale); };
    png_set_IHDR(png, info, size(screen_width), size(screen_height), bit_depth_for(colours.count),
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {colours.colours[i].red, colours.colours[i].green, colours.colours[i].blue};
    png_set_PLTE(png, info, palette.data(), colours.count);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, compression_level);
    png_set_compression_buffer_size(png, compression_buffer_size);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* pixels = &picture.pixels[static_cast<std::size_t>(y * screen_width)];
        // A row like the one above (a blank one, most often) is packed already.
        if (y == 0 || std::memcmp(pixels, pixels - screen_width, screen_width) != 0)
            pack_row(pixels, colours, scale, indices, row);
        for (int copy = 0; copy < scale; ++copy) png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

EncodedPng encode_png(const Picture& picture, int scale, const Palette& palette) {
    if (scale < 1 || scale > largest_scale || picture.pixels.size() != std::size_t{screen_width} * screen_height)
        return {{}, "no such picture or scale"};
    const Picture* const pictures[] = {&picture};
    const UsedColours colours = used_colours(pictures, palette);
    std::vector<png_byte> indices(static_cast<std::size_t>(screen_width * scale));
    std::vector<png_byte> row(indices.size() * static_cast<std::size_t>(bit_depth_for(colours.count)) / 8);
    Encoding encoding;
    encoding.bytes.reserve(64 * 1024);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, keep_error, ignore_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool created = info != nullptr;
    bool ok = false;
    if (created) {
        png_set_write_fn(png, &encoding, append, flush_nothing);
        ok = encode(png, info, picture, colours, scale, indices.data(), row.data());
    }
    png_destroy_write_struct(&png, &info);
    if (encoding.out_of_memory || !created) throw std::bad_alloc();
    if (!ok) return {{}, encoding.message[0] != '\0' ? encoding.message.data() : "libpng could not encode it"};
    return {std::move(encoding.bytes), {}};
}

bool write_png(int fd, const Picture& picture, int scale, const Palette& palette, std::string& error) {
    const EncodedPng png = encode_png(picture, scale, palette);
    if (!png.error.empty()) {
        error = png.error;
        return false;
    }
    return twin::write_all(fd, png.bytes.data(), png.bytes.size(), error);
}
