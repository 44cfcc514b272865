#include "palettes.h"

Palette palette_of(const twin::PaletteColours& colours) {
    Palette palette{};
    for (int colour = 0; colour < 16; ++colour)
        palette[static_cast<std::size_t>(colour)] = twin::palette_rgb(colour, colours);
    return palette;
}

Palette screen_palette() { return palette_of(twin::vga_palette); }
