// Writes a screen as an indexed-colour PNG, through libpng.
#pragma once

#include <cstdint>
#include <string>

#include "palettes.h"
#include "twin/picture.h"

inline constexpr int largest_scale = 8;

// Each pixel becomes a scale x scale block, scale 1 to largest_scale; only the
// low four bits of each colour number are used. On failure returns false with
// `error` set; what was written to `fd` by then is not a whole file.
bool write_png(int fd, const twin::Picture& picture, int scale, const Palette& palette, std::string& error);

// width x height colour numbers, row by row, each below 16, as they stand.
bool write_indexed_png(int fd, const std::uint8_t* colours, int width, int height, const Palette& palette,
                       std::string& error);
