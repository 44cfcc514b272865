// Clipping a line to the screen. Both ends are pixel positions in double, any
// distance off the screen but finite; only what the clipping leaves is turned
// into whole pixels.
#pragma once

#include "twin/services.h"

namespace twin {

inline constexpr double max_column = screen_width - 1;
inline constexpr double max_row = screen_height - 1;

struct PixelPoint {
    double column;
    double row;
};

// Cuts the segment a-b down to what lies within the pixel-centre box widened
// by half a pixel (Liang-Barsky). False when nothing of it is on the screen.
bool clip_to_screen(PixelPoint& a, PixelPoint& b);

// The pixel of a clipped end. A half, give or take the clipping's rounding,
// goes towards the other end, so a line that leaves through a corner ends on
// the corner pixel rather than beside it.
int end_pixel(double value, double other_end, double max_value);

}  // namespace twin
