/*
 * Turns PNG and GIF bytes held in memory into plain colour numbers and a palette, so that tests
 * can compare pictures without the libraries' own types. Both decoders put a cursor over the
 * caller's string and hand it to the library with a callback, which copies out the next bytes and
 * moves the cursor on. A GIF's frames are laid one over another on a single canvas, and a copy of
 * the canvas is kept after each. Input that cannot be read gives an empty result, and so does a
 * colour number past the palette's end.
 */
#include "decode.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct Reading {
    // A reference, so the string has to outlive the decoding; both decoders finish with it before
    // they return.
    const std::string& bytes;
    std::size_t at = 0;
};

void read_png_bytes(png_structp png, png_bytep into, png_size_t length) {
    auto& reading = *static_cast<Reading*>(png_get_io_ptr(png));
    // The cursor never passes the end, so the subtraction cannot wrap round. png_error does not
    // return: it jumps back to the setjmp in decode_png.
    if (length > reading.bytes.size() - reading.at) png_error(png, "past the end");
    std::memcpy(into, reading.bytes.data() + reading.at, length);
    reading.at += length;
}

int read_gif_bytes(GifFileType* gif, GifByteType* into, int length) {
    auto& reading = *static_cast<Reading*>(gif->UserData);
    // Near the end fewer bytes are given than were asked for, and the count returned tells giflib
    // so.
    const std::size_t count = std::min(static_cast<std::size_t>(length), reading.bytes.size() - reading.at);
    std::memcpy(into, reading.bytes.data() + reading.at, count);
    reading.at += count;
    return static_cast<int>(count);
}

}  // namespace

Indexed decode_png(const std::string& bytes) {
    Reading reading{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Indexed picture;
    // An error inside libpng comes back to this line with a value other than zero, and the else
    // branch then gives the empty picture.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reading, read_png_bytes);
        // PACKING spreads pixels of 1, 2 or 4 bits to a byte each, which is why a row can be
        // copied below as width bytes.
        png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
            picture.width = static_cast<int>(png_get_image_width(png, info));
            picture.height = static_cast<int>(png_get_image_height(png, info));
            png_bytepp rows = png_get_rows(png, info);
            for (int y = 0; y < picture.height; ++y)
                picture.pixels.insert(picture.pixels.end(), rows[y], rows[y] + picture.width);
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            for (int i = 0; i < count; ++i)
                picture.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
        }
    } else {
        picture = {};
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

Animation decode_gif(const std::string& bytes) {
    Reading reading{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reading, read_gif_bytes, &error);
    Animation animation;
    if (gif == nullptr) return animation;
    if (DGifSlurp(gif) == GIF_OK && gif->SColorMap != nullptr) {
        animation.width = gif->SWidth;
        animation.height = gif->SHeight;
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType c = gif->SColorMap->Colors[i];
            animation.palette.push_back({c.Red, c.Green, c.Blue});
        }
        std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif->SWidth) * static_cast<std::size_t>(gif->SHeight),
                                         0);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const GifImageDesc& d = image.ImageDesc;
            // Checked before any pixel is drawn, as it keeps the canvas index in range. On a
            // screen 640 wide, Left 600 with Width 41 reaches 641 and is refused.
            if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight) return {};
            GraphicsControlBlock control{};
            // No byte equals this value, so a frame without a control block has no transparent
            // colour. The zero from the braces would have made colour 0 transparent.
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, i, &control);
            // A transparent pixel leaves the one before it showing.
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const GifByteType index = image.RasterBits[y * d.Width + x];
                    if (index != control.TransparentColor)
                        canvas[static_cast<std::size_t>((d.Top + y) * gif->SWidth + d.Left + x)] = index;
                }
            animation.frames.push_back(canvas);
            animation.delays_cs.push_back(control.DelayTime);
            // The loop stops one block early because it reads the block after the one it finds.
            for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
                const ExtensionBlock& block = image.ExtensionBlocks[e];
                if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                    std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                    // This block holds a 1 and then the number of repeats in two bytes, low byte
                    // first; zero repeats means without end.
                    const ExtensionBlock& loop = image.ExtensionBlocks[e + 1];
                    animation.loops_for_ever =
                        loop.ByteCount == 3 && loop.Bytes[0] == 1 && loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
                }
            }
        }
    }
    DGifCloseFile(gif, &error);
    return animation;
}

std::vector<ReadRgb> shown_colours(const std::vector<std::uint8_t>& indices, const std::vector<ReadRgb>& palette) {
    std::vector<ReadRgb> colours;
    colours.reserve(indices.size());
    for (const std::uint8_t index : indices) {
        if (index >= palette.size()) return {};
        colours.push_back(palette[index]);
    }
    return colours;
}

std::string file_contents(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
