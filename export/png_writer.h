// Writes a screen of colour numbers as an indexed-colour PNG file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "twin/vga_palette.h"

// `pixels` holds width x height colour numbers, row-major, one byte each; only
// their low four bits are used. Each pixel becomes a scale x scale block of the
// image. Returns false, leaving no file behind, when the sizes are not
// positive or the file cannot be written.
bool write_palette_png(const std::string& path, const std::uint8_t* pixels, int width, int height,
                       const std::array<std::uint32_t, 16>& palette, int scale = 1);
