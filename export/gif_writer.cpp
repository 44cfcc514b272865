#include "gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace twin;

namespace {

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};

// The smallest box holding every pixel that differs; 1 x 1 when none does,
// since every frame needs an image to carry its delay.
Box changed_box(const ScreenPixels& before, const ScreenPixels& after) {
    Box box{screen_columns, screen_rows, 0, 0};
    for (int row = 0; row < screen_rows; ++row)
        for (int column = 0; column < screen_columns; ++column) {
            const auto at = static_cast<std::size_t>(row * screen_columns + column);
            if (before[at] == after[at]) continue;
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

bool put_delay(GifFileType* gif, int centiseconds) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = centiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
}

bool put_image(GifFileType* gif, const ScreenPixels& pixels, Box box, int scale) {
    const int width = (box.right - box.left) * scale;
    if (EGifPutImageDesc(gif, box.left * scale, box.top * scale, width, (box.bottom - box.top) * scale, false,
                         nullptr) != GIF_OK)
        return false;
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    for (int y = box.top * scale; y < box.bottom * scale; ++y) {
        for (int x = 0; x < width; ++x)
            line[static_cast<std::size_t>(x)] =
                pixels[static_cast<std::size_t>((y / scale) * screen_columns + box.left + x / scale)];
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

}  // namespace

bool write_gif(const std::string& path, const std::vector<Frame>& frames, int scale, const Palette& palette,
               std::string& error) {
    if (frames.empty()) {
        error = "there is no frame to write";
        return false;
    }
    int code = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
    if (gif == nullptr) {
        error = gif_error(code);
        return false;
    }
    EGifSetGifVersion(gif, true);

    GifColorType colours[16];
    for (std::size_t i = 0; i < 16; ++i)
        colours[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                      static_cast<GifByteType>(palette[i])};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    if (map == nullptr) gif->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
    bool ok = map != nullptr &&
              EGifPutScreenDesc(gif, screen_columns * scale, screen_rows * scale, 8, 0, map) == GIF_OK &&
              put_loop_forever(gif);
    GifFreeMapObject(map);

    double elapsed_ms = 0;
    const ScreenPixels* previous = nullptr;
    for (const Frame& frame : frames) {
        if (!ok) break;
        const long long shown_from = elapsed_centiseconds(elapsed_ms);
        elapsed_ms += std::clamp(std::isnan(frame.pause_ms) ? 0.0 : frame.pause_ms, 0.0, 655'350.0);
        const auto delay = static_cast<int>(std::min(elapsed_centiseconds(elapsed_ms) - shown_from, 65'535LL));
        const Box box = previous ? changed_box(*previous, frame.pixels) : Box{0, 0, screen_columns, screen_rows};
        ok = put_delay(gif, delay) && put_image(gif, frame.pixels, box, scale);
        previous = &frame.pixels;
    }
    if (!ok) error = gif_error(gif->Error);
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        error = gif_error(code);
        ok = false;
    }
    return ok;
}
