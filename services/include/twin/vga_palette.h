// The colour numbers the programs draw with, and the standard VGA 16-colour
// palette that every backend and export shows them in.
#pragma once

#include <array>
#include <cstdint>

namespace twin {

// Colour number -> 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct Rgb {
    std::uint8_t red, green, blue;
};

// The palette's bytes for a colour number, for every writer of pixels.
constexpr Rgb palette_rgb(int colour) {
    const std::uint32_t rgb = vga_palette[static_cast<std::size_t>(colour & 15)];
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
