// The arrow alone, through libXcursor: libwayland-cursor would load every
// cursor of the theme, some 30 MB of them. Kept apart from the window: Xlib's
// macros clash with the core's names.
#include "cursor_image.h"

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace twin {

std::optional<CursorImage> theme_arrow() {
    const char* size_text = std::getenv("XCURSOR_SIZE");
    const int size = size_text && std::atoi(size_text) > 0 ? std::min(std::atoi(size_text), 256) : 24;
    const char* theme = std::getenv("XCURSOR_THEME");
    XcursorImage* image = XcursorLibraryLoadImage("left_ptr", theme, size);
    if (!image) image = XcursorLibraryLoadImage("default", theme, size);
    if (!image) return std::nullopt;
    std::optional<CursorImage> arrow;
    if (image->width > 0 && image->height > 0 && image->width <= 1024 && image->height <= 1024) {
        const std::size_t pixels = static_cast<std::size_t>(image->width) * image->height;
        arrow = CursorImage{static_cast<int>(image->width), static_cast<int>(image->height),
                            static_cast<int>(image->xhot), static_cast<int>(image->yhot),
                            std::vector<std::uint32_t>(image->pixels, image->pixels + pixels)};
    }
    XcursorImageDestroy(image);
    return arrow;
}

}  // namespace twin
