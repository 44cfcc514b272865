// The floors for key-to-pixels in a window: a bare Xlib client with a 640 x 480
// window that, on each key press, shows the other of two pictures.
//   bare_x_client PICTURES   the least work that shows the change: PICTURES
//                            holds two 640 x 480 pictures of 32-bit pixels, one
//                            after the other (orvante before and after a key),
//                            and on each key only the rows in which they differ
//                            are copied into the window's image and sent, in
//                            runs, through MIT-SHM where the X server offers it
//                            (as SDL sends a window surface), else with
//                            XPutImage of those runs
//   bare_x_client PICTURES --fill
//                            the floor of a start in full screen: a window as
//                            large as the screen, showing the first picture
//                            as large as it fits, centred, each pixel taken
//                            as the programs' window scales it; a key shows
//                            the other picture, all of it sent again
//   bare_x_client --whole-window
//                            a reference: repaints its whole picture and sends
//                            all of it with a plain XPutImage
// measure_limits times them beside the programs, in the same kind of X server.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr std::size_t picture_pixels = std::size_t{width} * height;

// The whole window in one image, as a window surface is: in memory shared
// with the X server when asked and offered, else in the client's own.
XImage* make_image(Display* display, Visual* visual, bool shared, XShmSegmentInfo& segment, int image_width,
                   int image_height) {
    if (shared) {
        XImage* image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &segment,
                                        static_cast<unsigned>(image_width), static_cast<unsigned>(image_height));
        const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image_height);
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void* memory = segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            std::fprintf(stderr, "bare_x_client: no shared memory: %s\n", std::strerror(errno));
            std::exit(1);
        }
        segment.shmaddr = image->data = static_cast<char*>(memory);
        segment.readOnly = False;
        XShmAttach(display, &segment);
        XSync(display, False);
        shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        std::memset(image->data, 0, bytes);
        return image;
    }
    const auto pixel_count = static_cast<std::size_t>(image_width) * static_cast<std::size_t>(image_height);
    auto* pixels = static_cast<char*>(std::calloc(pixel_count, sizeof(std::uint32_t)));
    return XCreateImage(display, visual, 24, ZPixmap, 0, pixels, static_cast<unsigned>(image_width),
                        static_cast<unsigned>(image_height), 32, 0);
}

// The two pictures, or none when the file does not hold exactly two.
std::vector<std::uint32_t> read_pictures(const char* path) {
    std::vector<std::uint32_t> pictures(2 * picture_pixels);
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return {};
    const bool whole = std::fread(pictures.data(), sizeof(std::uint32_t), pictures.size(), file) == pictures.size() &&
                       std::fgetc(file) == EOF;
    std::fclose(file);
    return whole ? pictures : std::vector<std::uint32_t>{};
}

// The runs of rows [first, end) in which the two pictures differ.
struct Run {
    int first, end;
};

std::vector<Run> differing_runs(const std::uint32_t* a, const std::uint32_t* b) {
    std::vector<Run> runs;
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(a + y * width, b + y * width, width * sizeof(std::uint32_t)) == 0) continue;
        if (!runs.empty() && runs.back().end == y)
            runs.back().end = y + 1;
        else
            runs.push_back({y, y + 1});
    }
    return runs;
}

// Where a picture scaled to fill a window goes: as large as fits, centred.
struct Placement {
    int left, top, width, height;
};

Placement filling(int window_width, int window_height) {
    const int shown_width = std::min(window_width, window_height * width / height);
    const int shown_height = shown_width * height / width;
    return {(window_width - shown_width) / 2, (window_height - shown_height) / 2, shown_width, shown_height};
}

}  // namespace

int main(int argc, char** argv) {
    const bool whole_window = argc == 2 && std::strcmp(argv[1], "--whole-window") == 0;
    const bool fill = argc == 3 && std::strcmp(argv[2], "--fill") == 0;
    std::vector<std::uint32_t> pictures;
    if (!whole_window) {
        if (argc == 2 || fill) pictures = read_pictures(argv[1]);
        if (pictures.empty()) {
            std::fprintf(stderr, "usage: bare_x_client PICTURES [--fill] | --whole-window\n");
            return 2;
        }
    }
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
    const int window_width = fill ? DisplayWidth(display, screen) : width;
    const int window_height = fill ? DisplayHeight(display, screen) : height;
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(window_width),
                            static_cast<unsigned>(window_height), 0, 0, 0);
    XStoreName(display, window, "bare_x_client");
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapWindow(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    const bool shared = !whole_window && XShmQueryExtension(display);
    XShmSegmentInfo segment{};
    XImage* image = make_image(display, visual, shared, segment, window_width, window_height);
    const int stride = image->bytes_per_line / 4;
    const auto row_of = [&](int y) { return reinterpret_cast<std::uint32_t*>(image->data) + y * stride; };
    // Filling the screen, the picture is scaled into the image, the rest black.
    const Placement placed = filling(window_width, window_height);
    const auto scale_in = [&](const std::uint32_t* picture) {
        for (int y = 0; y < placed.height; ++y) {
            const std::uint32_t* from = picture + y * height / placed.height * width;
            std::uint32_t* to = row_of(placed.top + y) + placed.left;
            for (int x = 0; x < placed.width; ++x) to[x] = from[x * width / placed.width];
        }
    };
    // The whole-window reference alternates two plain pictures of its own.
    if (whole_window) {
        pictures.assign(2 * picture_pixels, 0);
        std::fill(pictures.begin(), pictures.begin() + static_cast<std::ptrdiff_t>(picture_pixels), 0xAA5500u);
    }
    const std::vector<Run> runs = whole_window || fill
                                      ? std::vector<Run>{{0, window_height}}
                                      : differing_runs(pictures.data(), pictures.data() + picture_pixels);
    int shown = 0;
    if (fill)
        scale_in(pictures.data());
    else
        for (int y = 0; y < height; ++y)
            std::memcpy(row_of(y), &pictures[static_cast<std::size_t>(y) * width], width * sizeof(std::uint32_t));
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        std::vector<Run> sent{{0, window_height}};
        if (event.type == KeyPress) {
            shown = 1 - shown;
            const std::uint32_t* picture = &pictures[static_cast<std::size_t>(shown) * picture_pixels];
            if (fill)
                scale_in(picture);
            else
                for (const Run& run : runs)
                    for (int y = run.first; y < run.end; ++y)
                        std::memcpy(row_of(y), picture + y * width, width * sizeof(std::uint32_t));
            sent = runs;
        } else if (event.type != Expose) {
            continue;
        }
        for (const Run& run : sent) {
            const auto rows = static_cast<unsigned>(run.end - run.first);
            const auto columns = static_cast<unsigned>(window_width);
            if (shared)
                XShmPutImage(display, window, gc, image, 0, run.first, 0, run.first, columns, rows, False);
            else
                XPutImage(display, window, gc, image, 0, run.first, 0, run.first, columns, rows);
        }
        XFlush(display);
    }
}
