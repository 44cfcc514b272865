// A flood of key presses for the robustness checks: far more than the key
// queue holds, each a different text from its neighbours, so what is kept
// shows both how many and in what order.
#pragma once

#include <cstddef>
#include <vector>

#include "twin/headless.h"

// Press i reads as NUL and scan code i mod 256: an extended key neither
// program acts on. Presses are spread evenly from `from_ms` up to `to_ms`.
inline std::vector<twin::headless::Press> key_flood(int count, double from_ms, double to_ms) {
    std::vector<twin::headless::Press> presses;
    presses.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        presses.push_back({from_ms + (to_ms - from_ms) * i / count, twin::headless::extended(i % 256)});
    return presses;
}
