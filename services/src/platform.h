// What every display backend provides. The portable services call these, and
// nothing else does; a backend reads the screen's pixels and calls
// record_key_press() for the presses it pumps. CMake links exactly one backend.
#pragma once

#include <cstdint>

struct Screen;

// From set_screen_mode: make the display ready to show `screen`.
void platform_open(const Screen& screen);

// Show the screen now.
void platform_present(const Screen& screen);

// After every drawing or printing call: pump input and present when due, so
// long drawing still looks immediate and keys are stamped close to when pressed.
void platform_drawing_done(const Screen& screen);

// Block until at least one input event has been pumped, without spinning.
void platform_wait_for_input(const Screen& screen);

// Monotonic microseconds.
std::uint64_t platform_now_us();

// Pause until `deadline_us`, pumping input meanwhile.
void platform_sleep_until(const Screen& screen, std::uint64_t deadline_us);

// end_program: hand the display back, blank, and end with status 0.
[[noreturn]] void platform_end();

// A service was misused (equal corners, negative radius, no screen mode).
[[noreturn]] void platform_fail(const char* what);
