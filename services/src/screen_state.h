// The one screen the services draw on, shared by the portable services and the
// backend that shows it. Only services/ includes this header.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "twin/picture.h"
#include "twin/services.h"

namespace twin {

struct Screen {
    bool mode_set = false;
    // Row-major colour numbers, one byte a pixel, stride screen_width.
    Picture picture;  // colour numbers 0-15

    bool has_window = false;
    double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    // Pixel position, rounded; off-screen, infinite or NaN as the last point was.
    double current_column = 320, current_row = 240;
    std::uint8_t default_colour = 15;

    int text_row = 1, text_column = 1;
    std::uint8_t text_colour = 15;
    // The character last printed in each cell, ' ' after clearing.
    std::array<char, text_rows * text_columns> text{};

    std::deque<std::string> key_queue;
    bool pressed_since_wait = false;
    std::uint64_t frame_deadline_us = 0;
    int clear_count = 0;  // for tests: how often clear_screen ran
    // What the program was started with, for a backend's own options.
    std::vector<std::string> program_arguments;
    // icon_size x icon_size colour numbers; empty when the program has none.
    std::vector<std::uint8_t> icon;
    int icon_size = 0;
};

Screen& the_screen();

}  // namespace twin
