// The contract between the portable core of the services and the one backend
// that shows its screen (a window, a web page, or nothing for tests and
// exports). A backend sees the picture to show, which of its rows were
// painted, the text grid and the name of the next queued key, all asked for
// as it presents; it hands back key presses, the time, and the end of the
// program. The headless backend alone has a few calls more
// (headless_core.h). Its own arguments, icon and signals are its own affair
// and its main's. CMake links exactly one backend into each program;
// backends, their tests and the key fuzzer reach this header through the
// twin_backend_contract target.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "twin/key_press.h"
#include "twin/picture.h"

namespace twin {

// Which rows of the picture were painted since the last present. A painted
// row may still hold what it held; a row not marked is unchanged.
using ChangedRows = std::array<bool, screen_height>;

// --- What a backend provides, called by the core ----------------------------

// From the first set_screen_mode: make the display ready and show `picture`.
// The picture is the one screen of the process and stays where it is, so a
// backend may keep the reference.
void backend_open(const Picture& picture);

// Show the picture now; `changed` marks the rows painted since the last present.
void backend_present(const Picture& picture, const ChangedRows& changed);

// After every drawing or printing call: pump input, so keys are stamped close
// to when they were pressed. True when the picture is due to be shown now, so
// long drawing still looks immediate; the core then presents it.
bool backend_drawing_done();

// Block until at least one input event has been pumped, without spinning.
void backend_wait_for_input();

// Monotonic microseconds.
std::uint64_t backend_now_us();

// Pause until `deadline_us`, pumping input meanwhile.
void backend_sleep_until(std::uint64_t deadline_us);

// end_program: hand the display back, blank, and end with status 0.
[[noreturn]] void backend_end();

// A service was misused (equal corners, negative radius, no screen mode).
[[noreturn]] void backend_fail(const char* what);

// --- What the core provides, called by a backend -----------------------------

// Every key press the backend pumps, in the order pressed, in the core's terms.
// The rules of key_press.h decide what it queues; every press ends a wait.
void key_pressed(const KeyPress& press);

// The key read_key gives next, by name for a hint ("-", "space", "F1", see
// key_name), "" when the queue is empty. A backend that shows it asks as it
// presents, as it takes the picture and the text grid.
std::string next_key_name();

// The character last printed in each cell of the text grid, row by row,
// text_columns a row, ' ' where nothing is; for a backend that shows the
// screen's text as text.
std::string_view printed_text();

// The columns [first, end) of one picture row outside which it agrees with
// `shown`, a backend's copy of what it shows; first == end when they agree.
// Found a word of pixels at a time, so the span may reach up to seven pixels
// past a difference: a backend converts only what changed, for a frame that
// paints much and changes little.
struct Columns {
    int first = screen_width, end = 0;  // none

    bool empty() const { return first >= end; }
    // Widened to take in `more` as well.
    void add(Columns more) {
        first = more.first < first ? more.first : first;
        end = more.end > end ? more.end : end;
    }
};
Columns differing_columns(const std::uint8_t* painted, const std::uint8_t* shown);

// The screen's 8 x 16 font, for a backend that writes in it (the window's hint
// in its margin): the 16 rows of `character`'s cell, top row first, the
// leftmost pixel the high bit; blank outside ASCII.
std::span<const unsigned char, 16> font_glyph(char character);

}  // namespace twin
