// The contract between the portable services and the one backend that shows
// the screen (a window, a web page, or nothing for tests). CMake links exactly
// one backend into each program; nothing but services/ includes this header.
#pragma once

#include <cstdint>
#include <string>

#include "key_press.h"

namespace twin {

struct Screen;

// --- What a backend provides, called by the services -----------------------

// From set_screen_mode: make the display ready to show `screen`.
void backend_open(const Screen& screen);

// Show the screen now.
void backend_present(const Screen& screen);

// After every drawing or printing call: pump input and present when due, so
// long drawing still looks immediate and keys are stamped close to when pressed.
void backend_drawing_done(const Screen& screen);

// Block until at least one input event has been pumped, without spinning.
void backend_wait_for_input(const Screen& screen);

// Monotonic microseconds.
std::uint64_t backend_now_us();

// Pause until `deadline_us`, pumping input meanwhile.
void backend_sleep_until(const Screen& screen, std::uint64_t deadline_us);

// The key queue changed (a key was queued or read): a backend may show which
// key will be read next (key_name in key_press.h).
void backend_keys_changed(const Screen& screen);

// end_program: hand the display back, blank, and end with status 0.
[[noreturn]] void backend_end();

// A service was misused (equal corners, negative radius, no screen mode).
[[noreturn]] void backend_fail(const char* what);

// --- What the services provide, called by a backend ---------------------------

// Every key press the backend pumps, in the order pressed, in the core's terms.
// The rules of key_press.h decide what it queues; every press ends a wait.
void key_pressed(const KeyPress& press);
// The same for a backend whose presses are already key texts (the headless
// scripts): "" is a modifier or lock key.
void key_text_pressed(std::string text);

}  // namespace twin
