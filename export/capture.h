// Runs a program's own loop on the headless services with the presses that
// reach one velocity, and keeps what the screen showed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programs.h"

// 640 x 480 colour numbers 0-15, row-major.
using ScreenPixels = std::vector<std::uint8_t>;

struct Frame {
    ScreenPixels pixels;
    double pause_ms;  // how long the program showed it
};

struct Capture {
    bool reached;              // the loop printed the velocity asked for
    std::string shown;         // what it printed there
    std::string failure;       // what went wrong in the services, if anything did
    ScreenPixels screen;       // the screen when the loop waited for the next key
    std::vector<Frame> frames; // with keep_frames: every frame of the last pass
};

inline constexpr int screen_columns = 640;
inline constexpr int screen_rows = 480;

Capture capture(const Program& program, int hundredths, bool keep_frames);
