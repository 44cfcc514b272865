// The floor for key-to-pixels in a window: a bare Xlib client with a 640 x 480
// window that, on each key press, changes the pixels where the programs show
// their velocity and puts its whole picture into the window. measure_limits
// times it beside the programs, in the same X server.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int width = 640;
constexpr int height = 480;

void paint(std::uint32_t* pixels, bool lit) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row 1's columns 12-15, where "0.60" stands in the programs' pictures.
            const bool digits = y < 16 && x >= 88 && x < 120;
            pixels[y * width + x] = digits && lit ? 0xFFFFFFu : 0x000000u;
        }
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bare_x_client: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    if (DefaultDepth(display, screen) != 24) {
        std::fprintf(stderr, "bare_x_client: needs a display of 24 bits per pixel\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0);
    XStoreName(display, window, "bare_x_client");
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapWindow(display, window);
    auto* pixels = static_cast<std::uint32_t*>(std::calloc(width * height, sizeof(std::uint32_t)));
    XImage* image = XCreateImage(display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(pixels), width, height, 32, 0);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    bool lit = true;
    paint(pixels, lit);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress) {
            lit = !lit;
            paint(pixels, lit);
        } else if (event.type != Expose) {
            continue;
        }
        XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
        XFlush(display);
    }
}
