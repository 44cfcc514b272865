// Writes a screen as an indexed-colour PNG, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palettes.h"
#include "twin/picture.h"

inline constexpr int largest_scale = 8;

// Each pixel becomes a scale x scale block, scale 1 to largest_scale; only the
// low four bits of each colour number are used. The file's palette holds only
// the colours the picture uses, in colour-number order, each pixel in the
// fewest bits that tell them apart. On failure returns false with `error` set; what was
// written to `fd` by then is not a whole file. Throws std::bad_alloc when
// memory runs out.
bool write_png(int fd, const twin::Picture& picture, int scale, const Palette& palette, std::string& error);

// The same file, made in memory: its bytes, or none with `error` set. Touches
// nothing shared, so pictures may be encoded on several threads at once.
struct EncodedPng {
    std::vector<std::uint8_t> bytes;
    std::string error;
};
EncodedPng encode_png(const twin::Picture& picture, int scale, const Palette& palette);
