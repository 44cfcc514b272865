// Animated GIFs of 16-colour screens, through giflib.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"

// 16 colours as 0xRRGGBB, like vga_palette.
using Palette = std::array<std::uint32_t, 16>;

// Writes the frames, each enlarged `scale` times, as a GIF that loops for
// ever. Each frame is shown for its pause, in the centiseconds GIF counts:
// the delays are rounded so that their running total stays within half a
// centisecond of the program's own clock. Only the part of a frame that
// changed is stored. On failure returns false with `error` set.
bool write_gif(const std::string& path, const std::vector<Frame>& frames, int scale, const Palette& palette,
               std::string& error);
