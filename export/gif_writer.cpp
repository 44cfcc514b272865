/*
 * Encodes a run's pauses as one looping animation, handing the bytes to a file descriptor through
 * a giflib callback. The frames share a single colour table, so the colours are collected before
 * anything is written. The stream then has a fixed order: screen description, loop extension, and
 * for each frame its delay followed by its image. Frames after the first are stored as
 * differences, which works because each one is drawn over what the frame before left in place. The
 * first failure stops the writing, but the encoder is still closed.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "png_writer.h"
#include "twin/process.h"

using namespace twin;

namespace {

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};

// The smallest box holding every pixel that differs; 1 x 1 when none does,
// since every frame needs an image to carry its delay.
Box changed_box(const Picture& before, const Picture& after) {
    // The box starts inside out, so the first differing pixel sets all four sides. A lone change
    // at column 5, row 3 gives {5, 3, 6, 4}; with no change, left stays above right, which the
    // test after the loop detects.
    Box box{screen_width, screen_height, 0, 0};
    for (int row = 0; row < screen_height; ++row)
        for (int column = 0; column < screen_width; ++column) {
            const auto at = static_cast<std::size_t>(row * screen_width + column);
            // Colours are compared by their low four bits, as put_image does. The two must agree,
            // or a changed pixel could fall outside the box.
            if ((before.pixels[at] & 15) == (after.pixels[at] & 15)) continue;
            box = {std::min(box.left, column), std::min(box.top, row), std::max(box.right, column + 1),
                   std::max(box.bottom, row + 1)};
        }
    if (box.left >= box.right) return {0, 0, 1, 1};
    return box;
}

bool put_loop_forever(GifFileType* gif) {
    GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    GifByteType loop_count[] = {1, 0, 0};  // sub-block 1, count 0: for ever
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof application, application) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loop_count, loop_count) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// Colour table indices: the colours used, then the one that leaves the
// frame before showing through.
struct Indices {
    UsedColours used;
    int transparent;
};

// The control block applies to the image that follows it, so this must come directly before
// put_image. DISPOSE_DO_NOT keeps the earlier frame on the screen; without it the transparent
// pixels would have nothing right to show.
bool put_delay(GifFileType* gif, int centiseconds, int transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = centiseconds;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
}

// The box of `picture`, each pixel `scale` times; with a picture before it,
// the pixels that stay as they were are transparent, since runs of one index
// take the fewest codes.
bool put_image(GifFileType* gif, const Picture& picture, const Picture* before, Box box, int scale,
               const Indices& indices) {
    const int width = (box.right - box.left) * scale;
    if (EGifPutImageDesc(gif, box.left * scale, box.top * scale, width, (box.bottom - box.top) * scale, false,
                         nullptr) != GIF_OK)
        return false;
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    for (int row = box.top; row < box.bottom; ++row) {
        const auto start = static_cast<std::size_t>(row * screen_width + box.left);
        auto out = line.begin();
        // Each pixel becomes `scale` equal entries: a box 3 pixels wide at scale 4 fills a line of
        // 12. The finished line is then written 4 times to enlarge it downwards.
        for (std::size_t at = start; at < start + static_cast<std::size_t>(box.right - box.left); ++at) {
            const int colour = picture.pixels[at] & 15;
            const bool unchanged = before != nullptr && (before->pixels[at] & 15) == colour;
            const auto index = static_cast<GifPixelType>(
                unchanged ? indices.transparent : indices.used.index_of[static_cast<std::size_t>(colour)]);
            out = std::fill_n(out, scale, index);
        }
        for (int copy = 0; copy < scale; ++copy)
            if (EGifPutLine(gif, line.data(), width) != GIF_OK) return false;
    }
    return true;
}

// The running total of the pauses in centiseconds, rounded, so that short
// pauses do not each lose their rounding.
long long elapsed_centiseconds(double elapsed_ms) { return std::llround(elapsed_ms / 10.0); }

std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "giflib error " + std::to_string(code);
}

struct Output {
    int fd;
    std::string error;
};

// giflib takes a count other than `length` as a failed write. The system's reason stays in Output,
// since giflib can pass on no more than its own error code.
int write_to_fd(GifFileType* gif, const GifByteType* bytes, int length) {
    auto& output = *static_cast<Output*>(gif->UserData);
    if (length <= 0) return 0;
    return twin::write_all(output.fd, bytes, static_cast<std::size_t>(length), output.error) ? length : 0;
}

}  // namespace

bool write_gif(int fd, const std::vector<Pause>& pauses, int scale, const Palette& palette, int hold_centiseconds,
               std::string& error) {
    if (pauses.empty() || scale < 1 || scale > largest_scale) {
        error = pauses.empty() ? "there is no frame to write" : "no such scale";
        return false;
    }
    // Pixels are later looked up by row and column without a bounds check, so each picture must
    // hold a full screen.
    for (const Pause& pause : pauses)
        if (pause.shown.pixels.size() != std::size_t{screen_width} * screen_height) {
            error = "a frame is not a whole screen";
            return false;
        }
    std::vector<const Picture*> pictures;
    for (const Pause& pause : pauses) pictures.push_back(&pause.shown);
    Output output{fd, {}};
    int code = 0;
    // giflib keeps the address of `output` and writes through it until the close, so `output` must
    // outlive `gif`.
    GifFileType* gif = EGifOpen(&output, write_to_fd, &code);
    if (gif == nullptr) {
        error = gif_error(code);
        return false;
    }
    EGifSetGifVersion(gif, true);

    Indices indices{used_colours(pictures, palette), NO_TRANSPARENT_COLOR};
    // The transparent index comes right after the last used colour. A single frame has nothing
    // before it to show through and needs none.
    if (pauses.size() > 1) indices.transparent = indices.used.count;
    // A colour table has 2, 4, 8 or 16 entries; the transparent one's colour is never shown.
    const int entries = indices.used.count + (indices.transparent == NO_TRANSPARENT_COLOR ? 0 : 1);
    // Five colours and the transparent entry make 6, rounded up to 8. All sixteen colours with it
    // make 17, rounded up to 32, the size of the array below.
    const int table_size = std::max(2, static_cast<int>(std::bit_ceil(static_cast<unsigned>(entries))));
    std::array<GifColorType, 32> colours{};
    for (std::size_t i = 0; i < static_cast<std::size_t>(indices.used.count); ++i)
        colours[i] = {indices.used.colours[i].red, indices.used.colours[i].green, indices.used.colours[i].blue};
    ColorMapObject* map = GifMakeMapObject(table_size, colours.data());
    // Making the map does not touch the encoder's error, so it is set here for the message built
    // after the loop.
    if (map == nullptr) gif->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
    bool ok = map != nullptr &&
              EGifPutScreenDesc(gif, screen_width * scale, screen_height * scale, 8, 0, map) == GIF_OK &&
              put_loop_forever(gif);
    GifFreeMapObject(map);

    double elapsed_ms = 0;
    const Picture* previous = nullptr;
    for (std::size_t i = 0; i < pauses.size() && ok; ++i) {
        const Pause& pause = pauses[i];
        // Delays are differences of rounded totals. Three pauses of 14 ms total 14, 28 and 42 ms,
        // rounded to 1, 3 and 4, so the delays are 1, 2 and 1; rounding each alone would lose one.
        const long long shown_from = elapsed_centiseconds(elapsed_ms);
        // Not-a-number counts as no pause, and 655,350 ms is the 65,535 centiseconds that fit
        // GIF's 16-bit delay.
        elapsed_ms += std::clamp(std::isnan(pause.ms) ? 0.0 : pause.ms, 0.0, 655'350.0);
        long long delay = std::min(elapsed_centiseconds(elapsed_ms) - shown_from, 65'535LL);
        if (i + 1 == pauses.size())
            delay = std::max(delay, static_cast<long long>(std::clamp(hold_centiseconds, 0, 65'535)));
        const Box box = previous ? changed_box(*previous, pause.shown) : Box{0, 0, screen_width, screen_height};
        ok = put_delay(gif, static_cast<int>(delay), previous ? indices.transparent : NO_TRANSPARENT_COLOR) &&
             put_image(gif, pause.shown, previous, box, scale, indices);
        previous = &pause.shown;
    }
    // The error must be read before the close, which frees `gif`.
    if (!ok) error = gif_error(gif->Error);
    // Closing also writes the end of the stream, so it can fail by itself; that error counts when
    // nothing failed earlier.
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        error = gif_error(code);
        ok = false;
    }
    if (!ok && !output.error.empty()) error = output.error;
    return ok;
}
