// The window and its present. The screen's colour numbers are converted
// straight into SDL's window surface (shared memory with the X server, or
// Wayland's shared buffers), so no 3D stack is loaded for a 16-colour picture.
// Only the rows that changed since the last present are converted and sent.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "twin/vga_palette.h"
#include "twin/window.h"
#include "window_backend.h"

namespace twin {

namespace {

// The start size is the largest whole multiple of the screen that fits in
// this share of the display's usable area.
constexpr double start_share_of_display = 0.85;

// The smallest window the picture is scaled down into.
constexpr int smallest_width = screen_width / 8;
constexpr int smallest_height = screen_height / 8;

// Where the picture goes in the window surface: `scale` whole times, or
// scaled down smoothly into `width` x `height` when `scale` is 0.
struct Layout {
    int scale = 1;
    int left = 0, top = 0, width = screen_width, height = screen_height;
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // the surface the last present drew into
    int surface_width = 0, surface_height = 0;
    Uint32 surface_format = 0;
    Layout layout;
    bool redraw_everything = true;
    // The colour numbers as last shown, and which of their rows are not yet
    // in the window surface.
    std::array<std::uint8_t, screen_width * screen_height> shown{};
    std::array<bool, screen_height> unsent{};
    // The palette in the surface's pixel format: one colour, and two
    // neighbouring colours at once (index first << 4 | second).
    std::array<std::uint32_t, 16> colours{};
    std::array<std::uint64_t, 256> colour_pairs{};
    std::string title;
};

Window& the_window() {
    static Window window;
    return window;
}

// icon_size x icon_size colour numbers; empty when the program has none.
struct Icon {
    std::vector<std::uint8_t> colours;
    int size = 0;
};

Icon& the_icon() {
    static Icon icon;
    return icon;
}

Layout layout_for(int width, int height) {
    const int scale = std::min(width / screen_width, height / screen_height);
    if (scale >= 1)
        return {scale, (width - screen_width * scale) / 2, (height - screen_height * scale) / 2, screen_width * scale,
                screen_height * scale};
    // Smaller than the screen: the whole picture, in the window's shape.
    const double fit = std::min(static_cast<double>(width) / screen_width, static_cast<double>(height) / screen_height);
    const int fitted_width = std::clamp(static_cast<int>(screen_width * fit + 0.5), 1, width);
    const int fitted_height = std::clamp(static_cast<int>(screen_height * fit + 0.5), 1, height);
    return {0, (width - fitted_width) / 2, (height - fitted_height) / 2, fitted_width, fitted_height};
}

void take_palette(Window& w, const SDL_PixelFormat* format) {
    for (int colour = 0; colour < 16; ++colour) {
        const Rgb rgb = palette_rgb(colour);
        w.colours[static_cast<std::size_t>(colour)] = SDL_MapRGB(format, rgb.red, rgb.green, rgb.blue);
    }
    // Two pixels of 4 bytes, in memory order, for a 1x row written 8 bytes at a time.
    for (std::size_t pair = 0; pair < 256; ++pair) {
        std::uint32_t two[2] = {w.colours[pair >> 4], w.colours[pair & 15]};
        std::memcpy(&w.colour_pairs[pair], two, sizeof two);
    }
}

std::uint8_t* surface_row(SDL_Surface* surface, int y) {
    return static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
}

// One screen row at a whole scale, into the first of its `scale` surface rows,
// then copied to the others.
template <typename Pixel>
void convert_row(const Window& w, SDL_Surface* surface, const std::uint8_t* in, int row) {
    const Layout& l = w.layout;
    std::uint8_t* first = surface_row(surface, l.top + row * l.scale) + l.left * static_cast<int>(sizeof(Pixel));
    if constexpr (sizeof(Pixel) == 4) {
        if (l.scale == 1) {
            for (int column = 0; column < screen_width; column += 2) {
                const std::uint64_t two = w.colour_pairs[static_cast<std::size_t>((in[column] & 15) << 4 | (in[column + 1] & 15))];
                std::memcpy(first + column * 4, &two, sizeof two);
            }
            return;
        }
    }
    auto* out = reinterpret_cast<Pixel*>(first);
    for (int column = 0; column < screen_width; ++column) {
        const auto pixel = static_cast<Pixel>(w.colours[in[column] & 15]);
        for (int repeat = 0; repeat < l.scale; ++repeat) *out++ = pixel;
    }
    const std::size_t bytes = static_cast<std::size_t>(l.width) * sizeof(Pixel);
    for (int repeat = 1; repeat < l.scale; ++repeat)
        std::memcpy(surface_row(surface, l.top + row * l.scale + repeat) + l.left * static_cast<int>(sizeof(Pixel)),
                    first, bytes);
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
                    const Rgb rgb = palette_rgb(in[column.source]);
                    across[0] += column.weight * rgb.red;
                    across[1] += column.weight * rgb.green;
                    across[2] += column.weight * rgb.blue;
                }
                for (int channel = 0; channel < 3; ++channel)
                    row_sum[static_cast<std::size_t>(x)][static_cast<std::size_t>(channel)] = across[static_cast<std::size_t>(channel)];
            }
            for (int x = 0; x < l.width; ++x)
                for (std::size_t channel = 0; channel < 3; ++channel)
                    sum[static_cast<std::size_t>(x)][channel] += row.weight * row_sum[static_cast<std::size_t>(x)][channel];
        }
        auto* out = reinterpret_cast<Pixel*>(surface_row(surface, l.top + y) + l.left * static_cast<int>(sizeof(Pixel)));
        for (int x = 0; x < l.width; ++x) {
            const auto& s = sum[static_cast<std::size_t>(x)];
            const auto channel = [&](std::size_t c) { return static_cast<Uint8>((s[c] + total / 2) / total); };
            out[x] = static_cast<Pixel>(SDL_MapRGB(surface->format, channel(0), channel(1), channel(2)));
        }
    }
}

// Takes the painted rows of `picture` that differ from what is shown.
void take_changes(Window& w, const Picture& picture, const ChangedRows& changed) {
    for (std::size_t row = 0; row < screen_height; ++row) {
        const std::size_t at = row * screen_width;
        if (!changed[row] || std::memcmp(&w.shown[at], &picture.pixels[at], screen_width) == 0) continue;
        std::memcpy(&w.shown[at], &picture.pixels[at], screen_width);
        w.unsent[row] = true;
    }
}

// Converts the rows not yet sent (all of them when asked) and returns the
// window areas to send.
template <typename Pixel>
std::vector<SDL_Rect> convert(Window& w, SDL_Surface* surface, bool everything) {
    const Layout& l = w.layout;
    std::vector<SDL_Rect> changed;
    if (l.scale == 0) {
        if (everything || std::find(w.unsent.begin(), w.unsent.end(), true) != w.unsent.end()) {
            convert_scaled_down<Pixel>(w, surface, w.shown.data());
            changed.push_back({l.left, l.top, l.width, l.height});
        }
        w.unsent.fill(false);
        return changed;
    }
    for (int row = 0; row < screen_height;) {
        const auto differs = [&](int r) { return everything || w.unsent[static_cast<std::size_t>(r)]; };
        if (!differs(row)) {
            ++row;
            continue;
        }
        const int first = row;
        for (; row < screen_height && differs(row); ++row) {
            convert_row<Pixel>(w, surface, &w.shown[static_cast<std::size_t>(row) * screen_width], row);
            w.unsent[static_cast<std::size_t>(row)] = false;
        }
        changed.push_back({l.left, l.top + first * l.scale, l.width, (row - first) * l.scale});
    }
    return changed;
}

// The window's size in pixels at the start: whole multiples of the screen,
// the largest within the share of the display (or as asked); on a display
// smaller than the screen, as much of it as is usable.
SDL_Rect start_place(int display, const WindowOptions& options) {
    SDL_Rect usable{0, 0, screen_width, screen_height};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        SDL_GetDisplayBounds(display, &usable);
    int scale = options.scale;
    if (scale == 0)
        scale = std::max(1, static_cast<int>(std::min(usable.w * start_share_of_display / screen_width,
                                                      usable.h * start_share_of_display / screen_height)));
    int width = screen_width * scale, height = screen_height * scale;
    if (options.scale == 0 && (width > usable.w || height > usable.h)) {
        const Layout fitted = layout_for(std::max(usable.w, smallest_width), std::max(usable.h, smallest_height));
        width = fitted.width;
        height = fitted.height;
    }
    // Centred in the usable area, but never off its top or left edge.
    return {usable.x + std::max(0, (usable.w - width) / 2), usable.y + std::max(0, (usable.h - height) / 2), width,
            height};
}

// The program's icon in the screen's palette; none when it has none. A
// window manager that cannot take it keeps its own, so failing here is quiet.
void set_icon(SDL_Window* window) {
    const Icon& program_icon = the_icon();
    const int size = program_icon.size;
    if (size < 1 || program_icon.colours.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size))
        return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    for (int y = 0; y < size; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(surface_row(icon, y));
        for (int x = 0; x < size; ++x)
            out[x] = 0xFF000000u | vga_palette[program_icon.colours[static_cast<std::size_t>(y * size + x)] & 15u];
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

[[noreturn]] void fail_to_show(SDL_Window* window) {
    const int bits = bits_per_pixel_of(window);
    if (bits > 0 && bits <= 8)
        fail("cannot show the picture", "a display of " + std::to_string(bits) + " bits per pixel (" +
                                            std::to_string(1 << bits) + " colours at most) is not supported");
    fail("cannot show the picture", SDL_GetError());
}

// Sends what is not yet in the window: everything shown when the surface
// changed or after an expose, otherwise the rows not yet sent.
void show(Window& w) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (!surface) fail("cannot update the window", SDL_GetError());
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    if (bytes_per_pixel != 2 && bytes_per_pixel != 4)
        fail("cannot show the picture", "a display of " + std::to_string(surface->format->BitsPerPixel) +
                                            " bits per pixel in " + std::to_string(bytes_per_pixel) + " bytes");
    if (surface != w.surface || surface->w != w.surface_width || surface->h != w.surface_height ||
        surface->format->format != w.surface_format) {
        w.surface = surface;
        w.surface_width = surface->w;
        w.surface_height = surface->h;
        w.surface_format = surface->format->format;
        take_palette(w, surface->format);
        w.redraw_everything = true;
    }
    const bool everything = w.redraw_everything;
    if (everything) {
        w.layout = layout_for(surface->w, surface->h);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    std::vector<SDL_Rect> changed = bytes_per_pixel == 4 ? convert<std::uint32_t>(w, surface, everything)
                                                         : convert<std::uint16_t>(w, surface, everything);
    if (everything) changed.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
    w.redraw_everything = false;
    if (!changed.empty() && SDL_UpdateWindowSurfaceRects(w.window, changed.data(), static_cast<int>(changed.size())) != 0)
        fail("cannot update the window", SDL_GetError());
}

}  // namespace

void set_window_icon(const std::uint8_t* colours, int size) {
    Icon& icon = the_icon();
    if (!colours || size < 1) {
        icon = Icon{};
        return;
    }
    icon.colours.assign(colours, colours + static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    icon.size = size;
}

void open_window(const WindowOptions& options, const Picture& picture) {
    Window& w = the_window();
    const int display = 0;  // the screen DISPLAY names
    SDL_Rect place = start_place(display, options);
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // The whole display even where no window manager acts on the request.
        SDL_GetDisplayBounds(display, &place);
    }
    w.title = program_name();
    w.window = SDL_CreateWindow(w.title.c_str(), place.x, place.y, place.w, place.h, flags);
    if (!w.window) fail("cannot open a window", SDL_GetError());
    set_icon(w.window);
    SDL_SetWindowMinimumSize(w.window, smallest_width, smallest_height);
    if (!SDL_GetWindowSurface(w.window)) fail_to_show(w.window);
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

void set_title(const std::string& title) {
    Window& w = the_window();
    if (!w.window || title == w.title) return;
    w.title = title;
    SDL_SetWindowTitle(w.window, title.c_str());
}

void close_window() {
    Window& w = the_window();
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
}

}  // namespace twin
