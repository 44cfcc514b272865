// How large a backend shows the 640 x 480 picture in the room it has: the
// one rule the window and the page share, so both pick the same size.
#pragma once

#include <cmath>

namespace twin {

// A whole multiple is kept while it fills at least this share of the area
// the largest fit would; below it, the largest fit.
inline constexpr double least_share_of_the_fit = 0.75;

// The scale for a room whose largest fit is `fit` device pixels a screen
// pixel: the largest whole multiple where it fills enough of the fit, else
// the fit itself. Whole multiples stay sharp; between them every screen pixel
// still becomes a run of whole device pixels.
inline double chosen_scale(double fit) {
    const double whole = std::floor(fit);
    return whole >= 1 && (whole / fit) * (whole / fit) >= least_share_of_the_fit ? whole : fit;
}

}  // namespace twin
