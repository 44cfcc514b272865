// Writes a screen of colour numbers as an indexed-colour PNG file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The standard VGA 16-colour palette, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// `pixels` holds width x height colour numbers, row-major, one byte each; only
// their low four bits are used. Each pixel becomes a scale x scale block of the
// image. Returns false, leaving no file behind, when the sizes are not
// positive or the file cannot be written.
bool write_palette_png(const std::string& path, const std::uint8_t* pixels, int width, int height,
                       const std::array<std::uint32_t, 16>& palette, int scale = 1);
