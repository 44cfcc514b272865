// The key queue and the waits: presses are recorded as the backend pumps them,
// and the programs look at them only in wait_for_key and read_key.
#include <algorithm>
#include <utility>

#include "screen_state.h"
#include "twin/backend.h"
#include "twin/headless_core.h"
#include "twin/key_press.h"
#include "twin/services.h"

namespace twin {

namespace {

// Queues the key's text, if any; a press ends the current wait only if it
// was made during it.
void record_press(std::string text, std::uint64_t pressed_at_us) {
    Screen& screen = the_screen();
    if (pressed_at_us == 0 || pressed_at_us >= screen.wait_began_us) screen.pressed_since_wait = true;
    if (text.empty() || screen.key_queue.size() >= key_queue_capacity) return;
    screen.key_queue.push_back(std::move(text));
}

}  // namespace

void key_pressed(const KeyPress& press) { record_press(key_text(press), press.pressed_at_us); }

void key_text_pressed(std::string text) { record_press(std::move(text), 0); }

void wait_for_key() {
    Screen& screen = the_screen();
    if (!screen.mode_set) backend_fail("wait_for_key before set_screen_mode");
    screen.pressed_since_wait = false;
    screen.wait_began_us = backend_now_us();
    present_screen(screen);
    while (!screen.pressed_since_wait) backend_wait_for_input();
}

std::string read_key() {
    Screen& screen = the_screen();
    if (screen.key_queue.empty()) return "";
    std::string key = std::move(screen.key_queue.front());
    screen.key_queue.pop_front();
    return key;
}

std::string next_key_name() {
    const Screen& screen = the_screen();
    return screen.key_queue.empty() ? std::string() : key_name(screen.key_queue.front());
}

void end_program() { backend_end(); }

void pause_until_next_frame(int frame_ms) {
    Screen& screen = the_screen();
    if (!screen.mode_set) backend_fail("pausing before set_screen_mode");
    present_screen(screen);
    const std::uint64_t now = backend_now_us();
    const std::uint64_t frame_us = static_cast<std::uint64_t>(std::max(frame_ms, 0)) * 1000;
    // After a stall of more than a frame, start the pace afresh rather than
    // rush to catch up; the same when the clock was set back past the last
    // frame, rather than wait for it to come round again.
    if (screen.frame_deadline_us + frame_us < now || now < screen.frame_deadline_us) screen.frame_deadline_us = now;
    screen.frame_deadline_us += frame_us;
    backend_sleep_until(screen.frame_deadline_us);
}

}  // namespace twin
