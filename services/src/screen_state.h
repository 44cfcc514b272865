// The one screen the services draw on, private to the portable core: a
// backend sees only the picture and which rows were painted (twin/backend.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "twin/backend.h"
#include "twin/picture.h"
#include "twin/services.h"

namespace twin {

// The drawing state holds nothing meaningful until set_screen_mode gives it
// its start values (screen.cpp), which clear_screen partly restores.
struct Screen {
    bool mode_set = false;
    Picture picture;             // colour numbers 0-15, row-major, stride screen_width
    ChangedRows changed_rows{};  // painted since the last present

    bool has_window = false;
    double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    // Pixel position, rounded; off-screen, infinite or NaN as the last point was.
    double current_column = 0, current_row = 0;
    std::uint8_t default_colour = 0;

    int text_row = 0, text_column = 0;
    std::uint8_t text_colour = 0;
    // The character last printed in each cell, ' ' after clearing.
    std::array<char, text_rows * text_columns> text{};

    std::deque<std::string> key_queue;
    bool pressed_since_wait = false;
    std::uint64_t wait_began_us = 0;  // on the backend's clock
    std::uint64_t frame_deadline_us = 0;
    int clear_count = 0;
};

Screen& the_screen();

// Marks rows first..last (clamped to the screen) as painted.
inline void mark_rows_painted(Screen& screen, int first, int last) {
    for (int row = first < 0 ? 0 : first; row <= last && row < screen_height; ++row)
        screen.changed_rows[static_cast<std::size_t>(row)] = true;
}

// Shows the picture with the rows painted since the last present, then
// starts marking afresh.
void present_screen(Screen& screen);

// After every drawing or printing call: the backend pumps input and may ask
// for a present.
void drawing_done(Screen& screen);

}  // namespace twin
