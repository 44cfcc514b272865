// Reads pictures back with libpng and giflib, from a file or from bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using ReadRgb = std::array<std::uint8_t, 3>;

// An indexed picture: colour numbers row by row, and the palette they index.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<ReadRgb> palette;
};

// Empty (width 0) when the bytes are not a readable palette PNG.
Indexed decode_png(const std::string& bytes);

struct Animation {
    int width = 0;
    int height = 0;
    std::vector<ReadRgb> palette;
    // Each frame as shown: drawn over the frames before it.
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<int> delays_cs;
    bool loops_for_ever = false;
};

// Empty (width 0) when the bytes are not a readable GIF.
Animation decode_gif(const std::string& bytes);

// The colour each pixel shows: the palette's entry at its index. Empty if an
// index is past the palette's end.
std::vector<ReadRgb> shown_colours(const std::vector<std::uint8_t>& indices, const std::vector<ReadRgb>& palette);

std::string file_contents(const std::string& path);
inline Indexed read_png(const std::string& path) { return decode_png(file_contents(path)); }
inline Animation read_gif(const std::string& path) { return decode_gif(file_contents(path)); }
