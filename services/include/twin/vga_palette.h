// The colour numbers the programs draw with, the standard VGA 16-colour
// palette every backend and export shows them in by default, and the other
// palettes a user may choose instead: only the colours change, never the pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace twin {

// Colour number -> 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

using PaletteColours = std::array<std::uint32_t, 16>;

// For colour-vision deficiencies, on black: every pair of colours a program's
// legend tells apart stays as far apart as a search over sRGB could keep them
// (CIEDE2000 of about 21 or more, normal vision and simulated protanopia,
// deuteranopia and tritanopia alike), each at least 3:1 against the black.
// The colours no program draws keep their VGA values.
inline constexpr PaletteColours colour_safe_palette = {
    0x000000, 0x0000AA, 0x7531FE, 0x00AAAA, 0xAA0000, 0xE0ACFF, 0xCA8336, 0x66B6E3,
    0x66576E, 0x1CA896, 0x55FF55, 0x55FFFF, 0xAD2636, 0xADFF05, 0xFFFF55, 0xFFFFFF,
};

// For white paper and projectors in bright rooms: black and white swapped,
// and every other colour dark enough to read on white (at least 4.5:1) while
// keeping its hue.
inline constexpr PaletteColours light_palette = {
    0xFFFFFF, 0x0000AA, 0x006400, 0x006B6B, 0xAA0000, 0x6A006A, 0x8B4500, 0x6E6E6E,
    0x303030, 0x2F55D4, 0x2E7D32, 0x00707E, 0xC4261D, 0xB0179B, 0x7A6400, 0x000000,
};

// For white paper and projectors, and colour-vision deficiencies alike: on
// white, every pair of colours a program's legend tells apart keeps a
// CIEDE2000 difference of at least 22 under normal vision and simulated
// protanopia, deuteranopia and tritanopia, each at least 3:1 against the
// white. Warm colours for the way out, cool ones for the way back. The
// colours no program draws keep the light palette's values.
inline constexpr PaletteColours light_colour_safe_palette = {
    0xFFFFFF, 0x0000AA, 0x3F1AFF, 0x006B6B, 0xAA0000, 0x49005D, 0xF36000, 0x8A87FF,
    0x605B63, 0x02A2C7, 0x2E7D32, 0x00707E, 0x912800, 0xA29189, 0x7A6400, 0x000000,
};

struct NamedPalette {
    std::string_view name;  // as the options and the page spell it
    PaletteColours colours;
};

// The standard palette first: the default everywhere.
inline constexpr std::array<NamedPalette, 4> palettes = {{
    {"standard", vga_palette},
    {"colour-safe", colour_safe_palette},
    {"light", light_palette},
    {"light-colour-safe", light_colour_safe_palette},
}};

// The palettes' names as the options' help and messages list them,
// "standard, colour-safe, light or light-colour-safe", each followed by its entry of `asides`
// unless that is empty.
inline std::string palette_list(const std::array<std::string_view, palettes.size()>& asides = {}) {
    std::string list;
    for (std::size_t at = 0; at < palettes.size(); ++at) {
        list += at == 0 ? "" : at + 1 == palettes.size() ? " or " : ", ";
        list += palettes[at].name;
        if (!asides[at].empty()) list += " " + std::string(asides[at]);
    }
    return list;
}

constexpr const NamedPalette* find_palette(std::string_view name) {
    for (const NamedPalette& palette : palettes)
        if (palette.name == name) return &palette;
    return nullptr;
}

struct Rgb {
    std::uint8_t red, green, blue;
};

// A palette's bytes for a colour number, for every writer of pixels.
constexpr Rgb palette_rgb(int colour, const PaletteColours& colours = vga_palette) {
    const std::uint32_t rgb = colours[static_cast<std::size_t>(colour & 15)];
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

namespace colour {
inline constexpr int black = 0;
inline constexpr int green = 2;
inline constexpr int magenta = 5;
inline constexpr int brown = 6;
inline constexpr int light_grey = 7;
inline constexpr int dark_grey = 8;
inline constexpr int light_blue = 9;
inline constexpr int light_red = 12;
inline constexpr int light_magenta = 13;
inline constexpr int white = 15;
}  // namespace colour

}  // namespace twin
