// The window and its present. The screen's colour numbers are converted
// straight into SDL's window surface (shared memory with the X server, or
// Wayland's shared buffers), so no 3D stack is loaded for a 16-colour picture.
// Only the pixels that changed since the last present are converted and sent:
// in each row, the columns from its first change to its last.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "display.h"
#include "layout.h"
#include "messages.h"
#include "twin/vga_palette.h"
#include "twin/window.h"
#include "wayland_buffers.h"
#include "window.h"
#include "x11_extras.h"

namespace twin {

namespace {

constexpr Columns all_columns{0, screen_width};

struct Window {
    SDL_Window* window = nullptr;
    bool wayland = false;            // shown through wayland_buffers.cpp, not SDL's window surface
    SDL_Rect largest{};              // the largest size the picture is drawn at
    SDL_Surface* surface = nullptr;  // the surface the last present drew into
    int surface_width = 0, surface_height = 0;
    Uint32 surface_format = 0;
    Layout layout;
    bool redraw_everything = true;
    // The colour numbers as last shown, and in each row the columns not yet
    // in the window surface.
    std::array<std::uint8_t, screen_width * screen_height> shown{};
    std::array<Columns, screen_height> unsent{};
    // The palette in the surface's pixel format.
    std::array<std::uint32_t, 16> colours{};
    std::string title;        // as the window manager has it
    std::string title_asked;  // as the program last asked, sent after the next present
    // The hint of the key read next, shown in a margin the picture leaves.
    std::string hint;
    bool hint_changed = false;
    SDL_Rect hint_shown{};  // where the last hint was drawn, empty when none
    PaletteColours palette = vga_palette;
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

void take_palette(Window& w, const SDL_PixelFormat* format) {
    for (int colour = 0; colour < 16; ++colour) {
        const Rgb rgb = palette_rgb(colour, w.palette);
        w.colours[static_cast<std::size_t>(colour)] = SDL_MapRGB(format, rgb.red, rgb.green, rgb.blue);
    }
}

std::uint8_t* surface_row(SDL_Surface* surface, int y) {
    return static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
}

// Columns [`columns`) of one screen row into the first of its run of surface
// rows, each column as its run of pixels, then copied to the rest of the run.
template <typename Pixel>
void convert_row(const Window& w, SDL_Surface* surface, const std::uint8_t* in, int row, Columns columns) {
    const Layout& l = w.layout;
    const int top = l.top + l.row_start[static_cast<std::size_t>(row)];
    const int rows = l.row_start[static_cast<std::size_t>(row) + 1] - l.row_start[static_cast<std::size_t>(row)];
    const int left = l.left + l.column_start[static_cast<std::size_t>(columns.first)];
    std::uint8_t* first = surface_row(surface, top) + left * static_cast<int>(sizeof(Pixel));
    auto* out = reinterpret_cast<Pixel*>(first);
    if (l.whole_scale == 1) {
        for (int column = columns.first; column < columns.end; ++column)
            *out++ = static_cast<Pixel>(w.colours[in[column] & 15]);
    } else if (l.whole_scale > 1) {
        for (int column = columns.first; column < columns.end; ++column) {
            const auto pixel = static_cast<Pixel>(w.colours[in[column] & 15]);
            for (int repeat = 0; repeat < l.whole_scale; ++repeat) *out++ = pixel;
        }
    } else {
        for (int column = columns.first; column < columns.end; ++column) {
            const auto pixel = static_cast<Pixel>(w.colours[in[column] & 15]);
            const int run =
                l.column_start[static_cast<std::size_t>(column) + 1] - l.column_start[static_cast<std::size_t>(column)];
            for (int repeat = 0; repeat < run; ++repeat) *out++ = pixel;
        }
    }
    const int width =
        l.column_start[static_cast<std::size_t>(columns.end)] - l.column_start[static_cast<std::size_t>(columns.first)];
    const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(Pixel);
    for (int repeat = 1; repeat < rows; ++repeat)
        std::memcpy(surface_row(surface, top + repeat) + left * static_cast<int>(sizeof(Pixel)), first, bytes);
}

// How much of each source pixel falls into each of `to` target pixels along
// one axis of `from` pixels; each target's weights add up to `from`.
struct Tap {
    int source;
    int weight;
};

std::vector<std::vector<Tap>> taps(int from, int to) {
    std::vector<std::vector<Tap>> all(static_cast<std::size_t>(to));
    for (int target = 0; target < to; ++target) {
        // In units of 1/to of a source pixel: the target covers [start, end).
        const int start = target * from, end = (target + 1) * from;
        for (int source = start / to; source * to < end; ++source) {
            const int weight = std::min(end, (source + 1) * to) - std::max(start, source * to);
            if (weight > 0) all[static_cast<std::size_t>(target)].push_back({source, weight});
        }
    }
    return all;
}

// The whole screen scaled down by averaging the colours each target pixel
// covers, so thin lines and text stay visible, if blurred.
template <typename Pixel>
void convert_scaled_down(const Window& w, SDL_Surface* surface, const std::uint8_t* pixels) {
    const Layout& l = w.layout;
    const auto columns = taps(screen_width, l.width);
    const auto rows = taps(screen_height, l.height);
    std::vector<std::array<int, 3>> row_sum(static_cast<std::size_t>(l.width));
    std::vector<std::array<int, 3>> sum(static_cast<std::size_t>(l.width));
    const int total = screen_width * screen_height;
    for (int y = 0; y < l.height; ++y) {
        std::fill(sum.begin(), sum.end(), std::array<int, 3>{});
        for (const Tap& row : rows[static_cast<std::size_t>(y)]) {
            const std::uint8_t* in = pixels + row.source * screen_width;
            for (int x = 0; x < l.width; ++x) {
                std::array<int, 3> across{};
                for (const Tap& column : columns[static_cast<std::size_t>(x)]) {
                    const Rgb rgb = palette_rgb(in[column.source], w.palette);
                    across[0] += column.weight * rgb.red;
                    across[1] += column.weight * rgb.green;
                    across[2] += column.weight * rgb.blue;
                }
                for (int channel = 0; channel < 3; ++channel)
                    row_sum[static_cast<std::size_t>(x)][static_cast<std::size_t>(channel)] =
                        across[static_cast<std::size_t>(channel)];
            }
            for (int x = 0; x < l.width; ++x)
                for (std::size_t channel = 0; channel < 3; ++channel)
                    sum[static_cast<std::size_t>(x)][channel] +=
                        row.weight * row_sum[static_cast<std::size_t>(x)][channel];
        }
        auto* out =
            reinterpret_cast<Pixel*>(surface_row(surface, l.top + y) + l.left * static_cast<int>(sizeof(Pixel)));
        for (int x = 0; x < l.width; ++x) {
            const auto& s = sum[static_cast<std::size_t>(x)];
            const auto channel = [&](std::size_t c) { return static_cast<Uint8>((s[c] + total / 2) / total); };
            out[x] = static_cast<Pixel>(SDL_MapRGB(surface->format, channel(0), channel(1), channel(2)));
        }
    }
}

// Takes the painted rows of `picture` that differ from what is shown, in each
// only the columns that differ.
void take_changes(Window& w, const Picture& picture, const ChangedRows& changed) {
    for (std::size_t row = 0; row < screen_height; ++row) {
        if (!changed[row]) continue;
        std::uint8_t* shown = &w.shown[row * screen_width];
        const std::uint8_t* painted = &picture.pixels[row * screen_width];
        const Columns differing = differing_columns(painted, shown);
        if (differing.empty()) continue;
        std::memcpy(shown + differing.first, painted + differing.first,
                    static_cast<std::size_t>(differing.end - differing.first));
        w.unsent[row].add(differing);
    }
}

// Converts what is not yet sent (everything when asked) and returns the
// window areas to send: one for each run of rows with changes, as wide as
// the changes in all its rows.
template <typename Pixel>
std::vector<SDL_Rect> convert(Window& w, SDL_Surface* surface, bool everything) {
    const Layout& l = w.layout;
    std::vector<SDL_Rect> changed;
    if (l.averaged) {
        if (everything || std::any_of(w.unsent.begin(), w.unsent.end(), [](Columns c) { return !c.empty(); })) {
            convert_scaled_down<Pixel>(w, surface, w.shown.data());
            changed.push_back({l.left, l.top, l.width, l.height});
        }
        w.unsent.fill({});
        return changed;
    }
    const auto columns_of = [&](int r) { return everything ? all_columns : w.unsent[static_cast<std::size_t>(r)]; };
    for (int row = 0; row < screen_height;) {
        if (columns_of(row).empty()) {
            ++row;
            continue;
        }
        const int first_row = row;
        Columns run;
        for (; row < screen_height && !columns_of(row).empty(); ++row) {
            const Columns columns = columns_of(row);
            convert_row<Pixel>(w, surface, &w.shown[static_cast<std::size_t>(row) * screen_width], row, columns);
            run.add(columns);
            w.unsent[static_cast<std::size_t>(row)] = {};
        }
        const int top = l.row_start[static_cast<std::size_t>(first_row)];
        const int left = l.column_start[static_cast<std::size_t>(run.first)];
        changed.push_back({l.left + left, l.top + top, l.column_start[static_cast<std::size_t>(run.end)] - left,
                           l.row_start[static_cast<std::size_t>(row)] - top});
    }
    return changed;
}

constexpr std::uint8_t hint_colour = 7;  // light grey, 9:1 on black

// Paints the hint's text in the screen's font; the rectangle it covers.
template <typename Pixel>
SDL_Rect draw_hint(const Window& w, SDL_Surface* surface, const HintPlace& place) {
    const auto ink = static_cast<Pixel>(w.colours[hint_colour]);
    std::size_t longest = 0;
    for (std::size_t line = 0; line < place.lines.size(); ++line) {
        const std::string& text = place.lines[line];
        longest = std::max(longest, text.size());
        for (std::size_t at = 0; at < text.size(); ++at) {
            // The font has the ASCII characters only.
            const auto c = static_cast<unsigned char>(text[at]);
            const std::span<const unsigned char, 16> glyph = font_glyph(c < 128 ? text[at] : '?');
            for (int y = 0; y < 16 * place.size; ++y) {
                const int row = place.top + (static_cast<int>(line) * 16 * place.size) + y;
                auto* out = reinterpret_cast<Pixel*>(surface_row(surface, row)) + place.left +
                            static_cast<int>(at) * 8 * place.size;
                const unsigned bits = glyph[y / place.size];
                for (int x = 0; x < 8 * place.size; ++x)
                    if (bits & (0x80u >> (x / place.size))) out[x] = ink;
            }
        }
    }
    return {place.left, place.top, static_cast<int>(longest) * 8 * place.size,
            static_cast<int>(place.lines.size()) * 16 * place.size};
}

// Takes the last hint away and draws the current one; the areas to send.
void show_hint(Window& w, SDL_Surface* surface, bool everything, std::vector<SDL_Rect>& changed) {
    if (!everything && !w.hint_changed) return;
    w.hint_changed = false;
    if (!everything && w.hint_shown.w > 0) {
        SDL_FillRect(surface, &w.hint_shown, w.colours[0]);
        changed.push_back(w.hint_shown);
    }
    w.hint_shown = {};
    const HintPlace place = hint_place(w.layout, w.hint);
    if (place.size == 0) return;
    w.hint_shown = surface->format->BytesPerPixel == 4 ? draw_hint<std::uint32_t>(w, surface, place)
                                                       : draw_hint<std::uint16_t>(w, surface, place);
    changed.push_back(w.hint_shown);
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
Frame frame_of(SDL_Window* window) {
    Frame f;
    if (SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) != 0) return {};
    return f;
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

[[noreturn]] void fail_to_show(SDL_Window* window) {
    const int bits = bits_per_pixel_of(window);
    if (bits > 0 && bits <= 8)
        fail("cannot show the picture", "a display of " + std::to_string(bits) + " bits per pixel (" +
                                            std::to_string(1 << bits) + " colours at most) is not supported");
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

// The window's pixels for this present: SDL's window surface, or on Wayland
// a buffer of no more than the largest size; none while the window is too
// large, until it has been sized back.
WindowPixels window_pixels(Window& w) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    if (w.wayland) return wayland_pixels(std::clamp(width, 1, w.largest.w), std::clamp(height, 1, w.largest.h));
    if (width > w.largest.w || height > w.largest.h) {
        SDL_SetWindowSize(w.window, std::min(width, w.largest.w), std::min(height, w.largest.h));
        return {};
    }
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (!surface) fail("cannot update the window", sdl_reason("making the window's surface"));
    const bool kept = surface == w.surface && surface->w == w.surface_width && surface->h == w.surface_height &&
                      surface->format->format == w.surface_format;
    return {surface, kept};
}

void show_pixels(const Window& w, const std::vector<SDL_Rect>& changed) {
    if (changed.empty()) return;
    if (w.wayland) {
        wayland_show(changed.data(), static_cast<int>(changed.size()));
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
    if (surface->format->format != w.surface_format) take_palette(w, surface->format);
    if (!pixels.kept) w.redraw_everything = true;
    w.surface = surface;
    w.surface_width = surface->w;
    w.surface_height = surface->h;
    w.surface_format = surface->format->format;
    const bool everything = w.redraw_everything;
    if (everything) {
        w.layout = layout_for(surface->w, surface->h);
        // Around the picture, the palette's background.
        SDL_FillRect(surface, nullptr, w.colours[0]);
    }
    std::vector<SDL_Rect> changed = bytes_per_pixel == 4 ? convert<std::uint32_t>(w, surface, everything)
                                                         : convert<std::uint16_t>(w, surface, everything);
    show_hint(w, surface, everything, changed);
    if (everything) changed.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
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
    w.title = w.title_asked = program_name();
    w.palette = options.palette->colours;
    w.window = SDL_CreateWindow(w.title.c_str(), place.left, place.top, place.width, place.height, flags);
    if (!w.window) fail("cannot open a window", sdl_reason("opening the window"));
    set_icon(w.window);
    SDL_SetWindowMinimumSize(w.window, smallest_width, smallest_height);
    w.largest = largest_window();
    SDL_SetWindowMaximumSize(w.window, w.largest.w, w.largest.h);
    // On X the window asks to be full screen as it is mapped, as the window
    // managers' rules have it: SDL would ask once it is shown and then wait
    // a tenth of a second for an answer that no window manager may give.
    if (options.fullscreen && !ask_x_full_screen_when_mapped(w.window))
        SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowWindow(w.window);
    // Only a shown window has the window manager's frame; with it, the start
    // size may have to shrink to keep the whole window on the screen.
    if (!options.fullscreen) {
        const Frame frame = frame_of(w.window);
        const Area framed = start_place(usable, frame, options.scale);
        if (framed.width != place.width || framed.height != place.height) {
            SDL_SetWindowSize(w.window, framed.width, framed.height);
            SDL_SetWindowPosition(w.window, framed.left, framed.top);
        }
        const int fitting = std::max(1, largest_fitting_scale(usable, frame));
        if (options.scale > fitting)
            say("--scale " + std::to_string(options.scale) + " does not fit the screen; the window opens at " +
                std::to_string(fitting));
    }
    w.wayland = shown_by_wayland(w.window);
    if (!w.wayland && !SDL_GetWindowSurface(w.window)) fail_to_show(w.window);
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
    take_changes(w, picture, changed);
    show(w);
}

void set_title(const std::string& title) { the_window().title_asked = title; }

void set_hint(const std::string& hint) {
    Window& w = the_window();
    if (hint == w.hint) return;
    w.hint = hint;
    w.hint_changed = true;
}

void close_window() {
    Window& w = the_window();
    if (w.wayland) wayland_close();
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
}

}  // namespace twin
