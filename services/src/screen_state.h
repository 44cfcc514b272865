// The one screen the services draw on, shared by the portable services and the
// backend that shows it. Only services/ includes this header.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 480;
inline constexpr int text_rows = 30;
inline constexpr int text_columns = 80;
inline constexpr int cell_width = 8;
inline constexpr int cell_height = 16;

// Presses beyond this many unread keys are dropped, as a PC keyboard buffer
// would, so a key flood cannot grow memory.
inline constexpr std::size_t key_queue_capacity = 256;

struct Screen {
    bool mode_set = false;
    // Row-major colour numbers, one byte a pixel, stride screen_width.
    std::array<std::uint8_t, screen_width * screen_height> pixels{};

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
};

Screen& the_screen();

// The key text of a key without a character: NUL and its PC set-1 scan code,
// or "" (a bare press) for a key with no scan code of its own (0).
inline std::string scan_code_key_text(int scan_code) {
    return scan_code ? std::string{'\0', static_cast<char>(scan_code)} : std::string();
}

// Backends call this for every key press they pump, in the order pressed.
// An empty text is a modifier or lock key: it ends a wait and queues nothing.
void record_key_press(std::string key_text);
