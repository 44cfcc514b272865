/*
 * Turns a twin palette into the 16 RGB values the writers take, and finds which of them a set of
 * pictures contains. used_colours merges one bit mask per picture, then numbers the set bits from
 * 0 in colour order.
 */
#include "palettes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

Palette palette_of(const twin::PaletteColours& colours) {
    Palette palette{};
    for (int colour = 0; colour < 16; ++colour)
        palette[static_cast<std::size_t>(colour)] = twin::palette_rgb(colour, colours);
    return palette;
}

Palette screen_palette() { return palette_of(twin::vga_palette); }

namespace {

// Bit n set: colour n is among the pixels. Eight pixels the same as the eight
// before them are skipped whole, as most of a screen's are.
unsigned colours_among(const std::vector<std::uint8_t>& pixels) {
    unsigned used = 0;
    const auto add = [&used](std::uint8_t colour) { used |= 1u << (colour & 15); };
    // 20 pixels give 16 here; the last 4 go through the plain loop at the end.
    const std::size_t whole = pixels.size() / 8 * 8;
    std::uint64_t eight_before = 0;
    for (std::size_t at = 0; at < whole; at += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, &pixels[at], sizeof eight);
        // Without the test of `at`, a first block all of colour 0 would equal the initial zero and
        // be skipped, losing that colour.
        if (at > 0 && eight == eight_before) continue;
        eight_before = eight;
        std::for_each_n(&pixels[at], 8, add);
    }
    std::for_each(pixels.begin() + static_cast<std::ptrdiff_t>(whole), pixels.end(), add);
    return used;
}

}  // namespace

UsedColours used_colours(std::span<const twin::Picture* const> pictures, const Palette& palette) {
    unsigned used = 0;
    for (const twin::Picture* picture : pictures) used |= colours_among(picture->pixels);
    UsedColours result;
    for (std::size_t colour = 0; colour < 16; ++colour) {
        if ((used >> colour & 1) == 0) continue;
        // With colours 0, 7 and 15 used, they get places 0, 1 and 2. An unused colour's entry
        // stays 0, so it means nothing.
        const auto index = static_cast<std::size_t>(result.count++);
        result.index_of[colour] = static_cast<std::uint8_t>(index);
        result.colours[index] = palette[colour];
    }
    return result;
}
