// The window on X11 and its present. The picture goes straight into SDL's
// window surface (shared memory with the X server), or on a deep-colour
// display into x11_extras.cpp's own image, so no 3D stack is loaded for a
// 16-colour picture; only the areas that changed are sent.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "display.h"
#include "layout.h"
#include "messages.h"
#include "picture_pixels.h"
#include "twin/window.h"
#include "window.h"
#include "x11_extras.h"

namespace twin {

namespace {

struct Window {
    SDL_Window* window = nullptr;
    bool deep_colour = false;        // shown through x11_extras.cpp's own surface, not SDL's
    SDL_Rect largest{};              // the largest size the picture is drawn at
    SDL_Surface* surface = nullptr;  // the surface the last present drew into
    int surface_width = 0, surface_height = 0;
    Uint32 surface_format = 0;
    bool redraw_everything = true;
    PicturePixels picture;
    std::string title;        // as the window manager has it
    std::string title_asked;  // as the program last asked, sent after the next present
};

Window& the_window() {
    static Window window;
    return window;
}

// The program's icon, at each size it comes in.
struct Icon {
    std::vector<WindowIcon> sizes;
};

Icon& the_icon() {
    static Icon icon;
    return icon;
}

Area area_of(const SDL_Rect& rect) { return {rect.x, rect.y, rect.w, rect.h}; }

// The part of the display that windows may take, without panels and docks.
Area usable_area(int display) {
    SDL_Rect usable{0, 0, screen_width, screen_height};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        SDL_GetDisplayBounds(display, &usable);
    return area_of(usable);
}

// The window manager's frame around the window; none before it has one.
// On X, as the manager has told it: SDL may not have read it yet.
Frame frame_of(SDL_Window* window) {
    if (const auto frame = x_frame(window)) return *frame;
    Frame f;
    if (SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) != 0) return {};
    return f;
}

// What SDL would ask of the desktop that a 16-colour picture waiting for
// keys has no use for: to turn off the compositor for the whole desktop
// while the window is open (as a full-screen game would), and to be a target
// for drag and drop, which the programs take none of.
void leave_the_desktop_alone() {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    for (const Uint32 drop : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(drop, SDL_DISABLE);
}

// The program's icon: SDL takes one size, the largest; X's window managers
// get every size, to pick the one they show. A window manager that cannot
// take it keeps its own, so failing here is quiet.
void set_icon(SDL_Window* window) {
    const std::vector<WindowIcon>& sizes = the_icon().sizes;
    if (sizes.empty()) return;
    const auto largest =
        std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.size < b.size; });
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(largest->argb.data()), largest->size,
                                           largest->size, 32, largest->size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
    set_x_window_icons(window, sizes);
}

// How long a window manager may take to map the window.
constexpr std::chrono::seconds map_patience{5};

// Shows the window. SDL waits for X to report it mapped, for as long as it
// takes: a window manager that never maps it would leave the program
// waiting without a word.
void show_or_say_why_not(SDL_Window* window) {
    const std::jthread watch([](const std::stop_token& shown) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, shown, map_patience, [] { return false; });
        if (shown.stop_requested()) return;
        say("cannot open a window: the window manager did not show it within " + std::to_string(map_patience.count()) +
            " seconds");
        _exit(1);
    });
    SDL_ShowWindow(window);
}

[[noreturn]] void fail_to_show(SDL_Window* window) {
    const int bits = bits_per_pixel_of(window);
    if (bits > 0 && bits <= 8)
        fail("cannot show the picture", "a display of " + std::to_string(bits) + " bits per pixel (" +
                                            std::to_string(1 << bits) + " colours at most) is not supported");
    // Deep colour of another layout than 10 bits a channel, red highest.
    if (bits > 24)
        fail("cannot show the picture", "a display of " + std::to_string(bits) +
                                            " bits per pixel in this layout is not supported (use a depth of 24)");
    fail("cannot show the picture", sdl_reason("making the window's surface"));
}

// The largest window worth drawing into: the largest whole scale asked for,
// or the largest display for a full screen. A window manager may make a
// window any size, and SDL's surface for a huge one overflows its sizes; a
// larger window is sized back to this.
SDL_Rect largest_window() {
    SDL_Rect largest{0, 0, screen_width * largest_scale_option, screen_height * largest_scale_option};
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) != 0) continue;
        largest.w = std::max(largest.w, bounds.w);
        largest.h = std::max(largest.h, bounds.h);
    }
    return largest;
}

// The window's pixels for this present: SDL's window surface; none while the
// window is too large, until it has been sized back.
WindowPixels window_pixels(Window& w) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    if (width > w.largest.w || height > w.largest.h) {
        SDL_SetWindowSize(w.window, std::min(width, w.largest.w), std::min(height, w.largest.h));
        return {};
    }
    if (w.deep_colour) return x_deep_colour_pixels(std::max(width, 1), std::max(height, 1));
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (!surface) fail("cannot update the window", sdl_reason("making the window's surface"));
    const bool kept = surface == w.surface && surface->w == w.surface_width && surface->h == w.surface_height &&
                      surface->format->format == w.surface_format;
    return {surface, kept};
}

void show_pixels(const Window& w, const std::vector<SDL_Rect>& changed) {
    if (changed.empty()) return;
    if (w.deep_colour) {
        x_deep_colour_show(w.window, changed.data(), static_cast<int>(changed.size()));
        return;
    }
    if (SDL_UpdateWindowSurfaceRects(w.window, changed.data(), static_cast<int>(changed.size())) != 0)
        fail("cannot update the window", sdl_reason("sending the picture"));
}

// Sends what is not yet in the window: everything shown when the surface
// changed or after an expose, otherwise the rows not yet sent.
void show(Window& w) {
    const WindowPixels pixels = window_pixels(w);
    SDL_Surface* surface = pixels.surface;
    if (!surface) return;
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    if (bytes_per_pixel != 2 && bytes_per_pixel != 4)
        fail("cannot show the picture", "a display of " + std::to_string(surface->format->BitsPerPixel) +
                                            " bits per pixel in " + std::to_string(bytes_per_pixel) + " bytes");
    if (surface->format->format != w.surface_format) take_palette(w.picture, surface->format);
    if (!pixels.kept) w.redraw_everything = true;
    w.surface = surface;
    w.surface_width = surface->w;
    w.surface_height = surface->h;
    w.surface_format = surface->format->format;
    const std::vector<SDL_Rect> changed = draw_changes(w.picture, surface, w.redraw_everything);
    w.redraw_everything = false;
    show_pixels(w, changed);
    // The title after the picture: its requests and round trips would
    // otherwise stand between a key and its picture, and a key queued and
    // read at once changes it not at all.
    if (w.title_asked != w.title) {
        w.title = w.title_asked;
        SDL_SetWindowTitle(w.window, w.title.c_str());
        set_legacy_x_title(w.window, w.title);
    }
}

}  // namespace

void add_window_icon(const std::uint32_t* argb, int size) {
    if (!argb || size < 1) return;
    the_icon().sizes.push_back({size, std::vector<std::uint32_t>(argb, argb + static_cast<std::size_t>(size) *
                                                                                  static_cast<std::size_t>(size))});
}

void open_window(const WindowOptions& options, const Picture& picture) {
    Window& w = the_window();
    const int display = 0;  // the screen DISPLAY names
    const Area usable = usable_area(display);
    Area place = start_place(usable, {}, options.scale);
    // The window starts hidden: it is sized for its frame, or asked to be
    // full screen, before anything shows.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    // Full screen: the whole display, even where no window manager acts on the request.
    if (SDL_Rect bounds; options.fullscreen && SDL_GetDisplayBounds(display, &bounds) == 0) place = area_of(bounds);
    leave_the_desktop_alone();
    w.title = w.title_asked = program_name();
    w.picture.palette = options.palette->colours;
    w.window = SDL_CreateWindow(w.title.c_str(), place.left, place.top, place.width, place.height, flags);
    if (!w.window) fail("cannot open a window", sdl_reason("opening the window"));
    // The frame the window manager will draw is known before the window is
    // mapped where the manager tells it: the window then starts at the size
    // that fits with it, and the frame's corner where the window was asked.
    if (const auto frame = options.fullscreen ? std::nullopt : x_frame_to_come(w.window)) {
        const Area framed = start_place(usable, *frame, options.scale);
        SDL_SetWindowSize(w.window, framed.width, framed.height);
        SDL_SetWindowPosition(w.window, framed.left - frame->left, framed.top - frame->top);
    }
    // X's old-style names from the start: SDL sets WM_ICON_NAME only with a later title.
    set_legacy_x_title(w.window, w.title);
    set_icon(w.window);
    bound_x_event_queue(w.window);
    SDL_SetWindowMinimumSize(w.window, smallest_width, smallest_height);
    w.largest = largest_window();
    SDL_SetWindowMaximumSize(w.window, w.largest.w, w.largest.h);
    // On X the window asks to be full screen as it is mapped, as the window
    // managers' rules have it: SDL would ask once it is shown and then wait
    // a tenth of a second for an answer that no window manager may give.
    if (options.fullscreen && !ask_x_full_screen_when_mapped(w.window))
        SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    show_or_say_why_not(w.window);
    // A shown window has the window manager's frame, whether or not the
    // manager told it before: if it differs from the one asked about, the
    // size is set again before the first picture, to keep the whole window
    // on the screen.
    if (!options.fullscreen) {
        const Frame frame = frame_of(w.window);
        const Area framed = start_place(usable, frame, options.scale);
        int width = 0, height = 0;
        SDL_GetWindowSize(w.window, &width, &height);
        if (framed.width != width || framed.height != height) {
            SDL_SetWindowSize(w.window, framed.width, framed.height);
            SDL_SetWindowPosition(w.window, framed.left, framed.top);
        }
        const int fitting = std::max(1, largest_fitting_scale(usable, frame));
        if (options.scale > fitting)
            say("--scale " + std::to_string(options.scale) + " does not fit the screen; the window opens at " +
                std::to_string(fitting));
    }
    w.deep_colour = x_deep_colour(w.window);
    if (!w.deep_colour && !SDL_GetWindowSurface(w.window)) fail_to_show(w.window);
    ChangedRows every_row;
    every_row.fill(true);
    present(picture, every_row);
}

void repaint() {
    Window& w = the_window();
    w.redraw_everything = true;
    show(w);
}

void present(const Picture& picture, const ChangedRows& changed) {
    Window& w = the_window();
    take_changes(w.picture, picture, changed);
    show(w);
}

void set_title(const std::string& title) { the_window().title_asked = title; }

void set_hint(const std::string& hint) { take_hint(the_window().picture, hint); }

void close_window() {
    Window& w = the_window();
    if (w.deep_colour) x_deep_colour_close();
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
}

}  // namespace twin
