// A flood of key presses for the robustness checks: far more than the key
// queue holds, each a different text from its neighbours, so what is kept
// shows both how many and in what order.
#pragma once

#include <cstddef>
#include <vector>

#include "twin/headless.h"

// Press i reads as NUL and one of the 127 set-1 make codes, 1 + i mod 127: an
// extended key neither program acts on. Presses are spread evenly from
// `from_ms` up to, not including, `to_ms`.
inline std::vector<twin::headless::Press> key_flood(int count, double from_ms, double to_ms) {
    constexpr int make_codes = 0x7F;
    std::vector<twin::headless::Press> presses;
    presses.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        presses.push_back({from_ms + (to_ms - from_ms) * i / count, twin::headless::extended(1 + i % make_codes)});
    return presses;
}
