// Animated GIFs of the screen, through giflib.
#pragma once

#include <string>
#include <vector>

#include "capture.h"
#include "palettes.h"

// Writes the pauses' pictures, each enlarged `scale` times (1 to 8), as a GIF
// that loops for ever. Each picture is shown for its pause, in the
// centiseconds GIF counts: the delays are rounded so that their running total
// stays within half a centisecond of the program's own clock. The last one is
// held for `hold_centiseconds` instead, unless its own pause is longer. The
// colour table holds only the colours used, and one transparent entry: each
// frame after the first stores only the box that changed, with the pixels in
// it that stayed the same transparent. On failure returns false with `error`
// set.
bool write_gif(int fd, const std::vector<Pause>& pauses, int scale, const Palette& palette, int hold_centiseconds,
               std::string& error);
