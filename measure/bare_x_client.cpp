// The floors for key-to-pixels in a window: a bare Xlib client with a 640 x 480
// window that, on each key press, changes the pixels where the programs show
// their velocity. By default it changes and sends only those 16 rows, through
// MIT-SHM where the X server offers it (as SDL sends a window surface), else
// with XPutImage of those rows: the least work that shows the change. With
// --whole-window it repaints its whole picture and sends all of it with a
// plain XPutImage, as a reference. measure_limits times both beside the
// programs, in the same kind of X server.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr int velocity_rows = 16;  // text row 1

// Rows [0, rows) of the picture; row 1's columns 12-15, where "0.60" stands
// in the programs' pictures, lit or dark.
void paint(std::uint32_t* pixels, int stride, int rows, bool lit) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const bool digits = y < velocity_rows && x >= 88 && x < 120;
            pixels[y * stride + x] = digits && lit ? 0xFFFFFFu : 0x000000u;
        }
}

// The whole picture in one image, as a window surface is: in memory shared
// with the X server when asked and offered, else in the client's own.
XImage* make_image(Display* display, Visual* visual, bool shared, XShmSegmentInfo& segment) {
    if (shared) {
        XImage* image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &segment, width, height);
        segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line * height), IPC_CREAT | 0600);
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        XShmAttach(display, &segment);
        XSync(display, False);
        shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        std::memset(image->data, 0, static_cast<std::size_t>(image->bytes_per_line * height));
        return image;
    }
    auto* pixels = static_cast<char*>(std::calloc(width * height, sizeof(std::uint32_t)));
    return XCreateImage(display, visual, 24, ZPixmap, 0, pixels, width, height, 32, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool whole_window = argc > 1 && std::strcmp(argv[1], "--whole-window") == 0;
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
    const GC gc = XCreateGC(display, window, 0, nullptr);
    const bool shared = !whole_window && XShmQueryExtension(display);
    XShmSegmentInfo segment{};
    XImage* image = make_image(display, visual, shared, segment);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image->data);
    const int stride = image->bytes_per_line / 4;
    bool lit = true;
    paint(pixels, stride, height, lit);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        int rows = height;
        if (event.type == KeyPress) {
            lit = !lit;
            if (!whole_window) rows = velocity_rows;
            paint(pixels, stride, rows, lit);
        } else if (event.type != Expose) {
            continue;
        }
        if (shared)
            XShmPutImage(display, window, gc, image, 0, 0, 0, 0, width, static_cast<unsigned>(rows), False);
        else
            XPutImage(display, window, gc, image, 0, 0, 0, 0, width, static_cast<unsigned>(rows));
        XFlush(display);
    }
}
