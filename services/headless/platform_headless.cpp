// The headless backend: nothing is shown, presses come from a script, and time
// is virtual.
#include "twin/headless.h"

#include <algorithm>
#include <cstddef>
#include <deque>

#include "../src/platform.h"
#include "../src/screen_state.h"
#include "twin/services.h"

namespace {

struct ProgramEnded {};
struct ScriptDone {};

struct Run {
    std::deque<headless::Press> presses;
    std::uint64_t now_us = 0;
    std::function<void(double)> pause_observer;
};

Run& current_run() {
    static Run run;
    return run;
}

// A press before the run, or at a NaN moment, is due at once; one past the
// clock's range (about 584 000 years) is held at its end.
std::uint64_t to_us(double ms) {
    constexpr double latest_us = 1.8e19;
    if (!(ms > 0)) return 0;
    const double us = ms * 1000.0 + 0.5;
    return us >= latest_us ? static_cast<std::uint64_t>(latest_us) : static_cast<std::uint64_t>(us);
}

// Pumps the scripted presses that are due by `until_us`, advancing the clock to each.
void pump_due(std::uint64_t until_us) {
    Run& run = current_run();
    while (!run.presses.empty() && to_us(run.presses.front().at_ms) <= until_us) {
        run.now_us = std::max(run.now_us, to_us(run.presses.front().at_ms));
        record_key_press(std::move(run.presses.front().key));
        run.presses.pop_front();
    }
}

}  // namespace

void platform_open(const Screen&) {}

void platform_present(const Screen&) {}

void platform_drawing_done(const Screen&) { pump_due(current_run().now_us); }

void platform_wait_for_input(const Screen&) {
    Run& run = current_run();
    if (run.presses.empty()) throw ScriptDone{};
    // One press at a time: the wait ends on it, and later ones are pumped by
    // whatever the program does next.
    run.now_us = std::max(run.now_us, to_us(run.presses.front().at_ms));
    record_key_press(std::move(run.presses.front().key));
    run.presses.pop_front();
}

std::uint64_t platform_now_us() { return current_run().now_us; }

void platform_sleep_until(const Screen&, std::uint64_t deadline_us) {
    Run& run = current_run();
    if (run.pause_observer && deadline_us > run.now_us)
        run.pause_observer(static_cast<double>(deadline_us - run.now_us) / 1000.0);
    pump_due(deadline_us);
    run.now_us = std::max(run.now_us, deadline_us);
}

void platform_end() { throw ProgramEnded{}; }

void platform_fail(const char* what) { throw headless::ServiceFailure{what}; }

namespace headless {

Outcome run(const std::function<void()>& program, std::vector<Press> presses) {
    the_screen() = Screen{};
    auto observer = std::move(current_run().pause_observer);
    current_run() = Run{};
    current_run().pause_observer = std::move(observer);
    current_run().presses.assign(presses.begin(), presses.end());
    try {
        program();
    } catch (const ProgramEnded&) {
        return Outcome::ended;
    } catch (const ScriptDone&) {
        return Outcome::script_done;
    }
    return Outcome::ended;
}

void on_pause(std::function<void(double)> observer) { current_run().pause_observer = std::move(observer); }

const std::uint8_t* pixels() { return the_screen().pixels.data(); }

int pixel(int column, int row) {
    if (column < 0 || column >= screen_width || row < 0 || row >= screen_height) return -1;
    return the_screen().pixels[static_cast<std::size_t>(row * screen_width + column)];
}

std::string text_row(int row) {
    if (row < 1 || row > text_rows) return {};
    const auto* start = &the_screen().text[static_cast<std::size_t>((row - 1) * text_columns)];
    return std::string(start, start + text_columns);
}

int clear_count() { return the_screen().clear_count; }

double now_ms() { return static_cast<double>(current_run().now_us) / 1000.0; }

}  // namespace headless
