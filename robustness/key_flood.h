// A flood of key presses for the robustness checks: far more than the key
// queue holds, each a different text from its neighbours, so what is kept
// shows both how many and in what order.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <utility>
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

// A program's first drawing (orvante) or pass (pelumis) with `count` presses
// spread over it; with `modifiers`, all of them Shift, which queues nothing,
// so the run shows what the script itself costs.
inline void flood_run(void (*program)(), int count, bool modifiers) {
    twin::headless::run(program, {});
    std::vector<twin::headless::Press> presses = key_flood(count, 0, twin::headless::now_ms());
    if (modifiers)
        for (twin::headless::Press& press : presses) press.key = twin::headless::shift;
    twin::headless::run(program, std::move(presses));
}

// Peak resident set of `work` in a fresh child process, in kilobytes; -1 when
// the child could not run or failed.
inline long child_peak_kb(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        work();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}
