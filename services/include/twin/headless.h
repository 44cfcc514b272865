// The headless backend: the same services with no window, for tests and exports.
// Keys come from a script, pauses run on a virtual clock that costs no real
// time, and end_program ends the run instead of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "twin/picture.h"

namespace twin::headless {

// One scripted press at a moment of the virtual clock. The clock stands still
// while a program draws and moves only in pauses and waits, so a press at or
// before the current moment is pumped during the next drawing call. An empty
// key is a modifier or lock key pressed alone.
struct Press {
    double at_ms;
    std::string key;
    // When set, run instead of pressing `key`: what a backend's own events
    // would do at that moment, for tests of a backend's key translation.
    std::function<void()> instead = {};
};

inline const std::string shift;  // a modifier pressed alone
inline std::string extended(int scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

enum class Outcome {
    ended,        // the program called end_program
    script_done,  // the program waited for a key after the last scripted press
};

struct RunOptions {
    // Called at the start of every pause, with the frame just drawn on the
    // screen and the pause's length; for exporting an animation.
    std::function<void(double pause_ms)> on_pause;
};

// Runs `program` from a fresh process state (no screen mode, empty queue,
// clock at 0) with the given presses, until it ends or waits with none left.
Outcome run(const std::function<void()>& program, std::vector<Press> presses, RunOptions options = {});

// The screen as the run left it, in place: it changes with the next run, so
// keep a copy to compare across runs.
const Picture& screen();

// The text grid as the run left it, row by row, 80 characters a row; in
// place, like screen().
std::string_view text_grid();
// Row 1-30 of the text grid, 80 characters.
std::string text_row(int row);
// How often the screen has been cleared since the run began.
int clear_count();
// The virtual clock, in milliseconds since the run began.
double now_ms();

// Thrown by a misused service (equal corners, negative radius, no mode).
struct ServiceFailure {
    std::string what;
};

}  // namespace twin::headless
