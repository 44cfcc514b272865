#include "palettes.h"

Palette palette_of(const twin::PaletteColours& colours) {
    Palette palette{};
    for (int colour = 0; colour < 16; ++colour)
        palette[static_cast<std::size_t>(colour)] = twin::palette_rgb(colour, colours);
    return palette;
}

Palette screen_palette() { return palette_of(twin::vga_palette); }

UsedColours used_colours(std::span<const twin::Picture* const> pictures, const Palette& palette) {
    unsigned used = 0;  // bit n: colour n
    for (const twin::Picture* picture : pictures)
        for (const std::uint8_t colour : picture->pixels) used |= 1u << (colour & 15);
    UsedColours result;
    for (std::size_t colour = 0; colour < 16; ++colour) {
        if ((used >> colour & 1) == 0) continue;
        const auto index = static_cast<std::size_t>(result.count++);
        result.index_of[colour] = static_cast<std::uint8_t>(index);
        result.colours[index] = palette[colour];
    }
    return result;
}
