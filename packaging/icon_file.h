// A program's icon file as the window takes it: a square PNG in ARGB.
#pragma once

#include <cstdint>
#include <vector>

namespace twin {

struct IconFile {
    int size = 0;                     // pixels a side; 0 when the file could not be read
    std::vector<std::uint32_t> argb;  // size x size, row by row
};

// The square PNG of at most 1024 pixels a side at `path`; size 0 for anything else.
IconFile read_icon_file(const char* path);

}  // namespace twin
