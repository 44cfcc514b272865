// The screen's colour numbers converted straight into a window's surface,
// 2 or 4 bytes a pixel. Only the pixels that changed since the last present
// are converted and sent: in each row, the columns from its first change to
// its last.
#include "picture_pixels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace twin {

namespace {

constexpr Columns all_columns{0, screen_width};

std::uint8_t* surface_row(SDL_Surface* surface, int y) {
    return static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
}

// A colour in `format`. Channels of more than 8 bits (deep colour, 10 a
// channel) take the nearest value of their range, which SDL_MapRGB does not
// give them: 0x55 and 0xAA, the palette's steps, are exact in 10 bits.
std::uint32_t map_rgb(const SDL_PixelFormat* format, Uint8 red, Uint8 green, Uint8 blue) {
    if (format->Rmask >> format->Rshift <= 0xFF) return SDL_MapRGB(format, red, green, blue);
    const auto channel = [](Uint8 value, Uint32 mask, Uint8 shift) {
        const Uint32 top = mask >> shift;
        return (static_cast<Uint32>(value) * top + 127) / 255 << shift;
    };
    return channel(red, format->Rmask, format->Rshift) | channel(green, format->Gmask, format->Gshift) |
           channel(blue, format->Bmask, format->Bshift);
}

// Columns [`columns`) of one screen row into the first of its run of surface
// rows, each column as its run of pixels, then copied to the rest of the run.
template <typename Pixel>
void convert_row(const PicturePixels& p, SDL_Surface* surface, const std::uint8_t* in, int row, Columns columns) {
    const Layout& l = p.layout;
    const int top = l.top + l.row_start[static_cast<std::size_t>(row)];
    const int rows = l.row_start[static_cast<std::size_t>(row) + 1] - l.row_start[static_cast<std::size_t>(row)];
    const int left = l.left + l.column_start[static_cast<std::size_t>(columns.first)];
    std::uint8_t* first = surface_row(surface, top) + left * static_cast<int>(sizeof(Pixel));
    auto* out = reinterpret_cast<Pixel*>(first);
    if (l.whole_scale == 1) {
        for (int column = columns.first; column < columns.end; ++column)
            *out++ = static_cast<Pixel>(p.colours[in[column] & 15]);
    } else if (l.whole_scale > 1) {
        for (int column = columns.first; column < columns.end; ++column) {
            const auto pixel = static_cast<Pixel>(p.colours[in[column] & 15]);
            for (int repeat = 0; repeat < l.whole_scale; ++repeat) *out++ = pixel;
        }
    } else {
        for (int column = columns.first; column < columns.end; ++column) {
            const auto pixel = static_cast<Pixel>(p.colours[in[column] & 15]);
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
void convert_scaled_down(const PicturePixels& p, SDL_Surface* surface, const std::uint8_t* pixels) {
    const Layout& l = p.layout;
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
                    const Rgb rgb = palette_rgb(in[column.source], p.palette);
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
            out[x] = static_cast<Pixel>(map_rgb(surface->format, channel(0), channel(1), channel(2)));
        }
    }
}

// Converts what is not yet sent (everything when asked) and returns the
// window areas to send: one for each run of rows with changes, as wide as
// the changes in all its rows.
template <typename Pixel>
std::vector<SDL_Rect> convert(PicturePixels& p, SDL_Surface* surface, bool everything) {
    const Layout& l = p.layout;
    std::vector<SDL_Rect> changed;
    if (l.averaged) {
        if (everything || std::any_of(p.unsent.begin(), p.unsent.end(), [](Columns c) { return !c.empty(); })) {
            convert_scaled_down<Pixel>(p, surface, p.shown.data());
            changed.push_back({l.left, l.top, l.width, l.height});
        }
        p.unsent.fill({});
        return changed;
    }
    const auto columns_of = [&](int r) { return everything ? all_columns : p.unsent[static_cast<std::size_t>(r)]; };
    for (int row = 0; row < screen_height;) {
        if (columns_of(row).empty()) {
            ++row;
            continue;
        }
        const int first_row = row;
        Columns run;
        for (; row < screen_height && !columns_of(row).empty(); ++row) {
            const Columns columns = columns_of(row);
            convert_row<Pixel>(p, surface, &p.shown[static_cast<std::size_t>(row) * screen_width], row, columns);
            run.add(columns);
            p.unsent[static_cast<std::size_t>(row)] = {};
        }
        const int top = l.row_start[static_cast<std::size_t>(first_row)];
        const int left = l.column_start[static_cast<std::size_t>(run.first)];
        changed.push_back({l.left + left, l.top + top, l.column_start[static_cast<std::size_t>(run.end)] - left,
                           l.row_start[static_cast<std::size_t>(row)] - top});
    }
    return changed;
}

constexpr std::uint8_t hint_colour = 7;  // light grey, 9:1 on black

// One line of text in the screen's font at `size`, its top left at (left, top).
template <typename Pixel>
void write_line(SDL_Surface* surface, int left, int top, int size, const std::string& text, std::uint32_t colour) {
    const auto ink = static_cast<Pixel>(colour);
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The font has the ASCII characters only.
        const auto c = static_cast<unsigned char>(text[at]);
        const std::span<const unsigned char, 16> glyph = font_glyph(c < 128 ? text[at] : '?');
        for (int y = 0; y < 16 * size; ++y) {
            auto* out =
                reinterpret_cast<Pixel*>(surface_row(surface, top + y)) + left + static_cast<int>(at) * 8 * size;
            const unsigned bits = glyph[static_cast<std::size_t>(y / size)];
            for (int x = 0; x < 8 * size; ++x)
                if (bits & (0x80u >> (x / size))) out[x] = ink;
        }
    }
}

// Paints the hint's text in the screen's font; the rectangle it covers.
SDL_Rect draw_hint(const PicturePixels& p, SDL_Surface* surface, const HintPlace& place) {
    std::size_t longest = 0;
    for (std::size_t line = 0; line < place.lines.size(); ++line) {
        longest = std::max(longest, place.lines[line].size());
        write_text(surface, place.left, place.top + static_cast<int>(line) * 16 * place.size, place.size,
                   place.lines[line], p.colours[hint_colour]);
    }
    return {place.left, place.top, static_cast<int>(longest) * 8 * place.size,
            static_cast<int>(place.lines.size()) * 16 * place.size};
}

// Takes the last hint away and draws the current one; the areas to send.
void show_hint(PicturePixels& p, SDL_Surface* surface, bool everything, std::vector<SDL_Rect>& changed) {
    if (!everything && !p.hint_changed) return;
    p.hint_changed = false;
    if (!everything && p.hint_shown.w > 0) {
        SDL_FillRect(surface, &p.hint_shown, p.colours[0]);
        changed.push_back(p.hint_shown);
    }
    p.hint_shown = {};
    const HintPlace place = hint_place(p.layout, p.hint);
    if (place.size == 0) return;
    p.hint_shown = draw_hint(p, surface, place);
    changed.push_back(p.hint_shown);
}

}  // namespace

void write_text(SDL_Surface* surface, int left, int top, int size, const std::string& text, std::uint32_t colour) {
    if (surface->format->BytesPerPixel == 4)
        write_line<std::uint32_t>(surface, left, top, size, text, colour);
    else
        write_line<std::uint16_t>(surface, left, top, size, text, colour);
}

void take_palette(PicturePixels& p, const SDL_PixelFormat* format) {
    for (int colour = 0; colour < 16; ++colour) {
        const Rgb rgb = palette_rgb(colour, p.palette);
        p.colours[static_cast<std::size_t>(colour)] = map_rgb(format, rgb.red, rgb.green, rgb.blue);
    }
}

void take_hint(PicturePixels& p, const std::string& hint) {
    if (hint == p.hint) return;
    p.hint = hint;
    p.hint_changed = true;
}

std::vector<SDL_Rect> draw_changes(PicturePixels& p, SDL_Surface* surface, bool everything) {
    if (everything) {
        p.layout = layout_for(surface->w, surface->h);
        // Around the picture, the palette's background.
        SDL_FillRect(surface, nullptr, p.colours[0]);
    }
    std::vector<SDL_Rect> changed = surface->format->BytesPerPixel == 4
                                        ? convert<std::uint32_t>(p, surface, everything)
                                        : convert<std::uint16_t>(p, surface, everything);
    show_hint(p, surface, everything, changed);
    if (everything) changed.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
    return changed;
}

void take_changes(PicturePixels& p, const Picture& picture, const ChangedRows& changed) {
    for (std::size_t row = 0; row < screen_height; ++row) {
        if (!changed[row]) continue;
        std::uint8_t* shown = &p.shown[row * screen_width];
        const std::uint8_t* painted = &picture.pixels[row * screen_width];
        const Columns differing = differing_columns(painted, shown);
        if (differing.empty()) continue;
        std::memcpy(shown + differing.first, painted + differing.first,
                    static_cast<std::size_t>(differing.end - differing.first));
        p.unsent[row].add(differing);
    }
}

}  // namespace twin
