// The headless backend: nothing is shown, presses come from a script, and time
// is virtual.
#include "twin/headless.h"

#include <algorithm>
#include <cstddef>
#include <deque>

#include "twin/backend.h"
#include "twin/headless_core.h"
#include "twin/services.h"

namespace twin {

namespace {

struct ProgramEnded {};
struct ScriptDone {};

// The core's one screen, once a program has opened it.
const Picture* opened_picture = nullptr;

struct Run {
    std::deque<headless::Press> presses;
    std::uint64_t now_us = 0;
    headless::RunOptions options;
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

// Scripts give key texts as read_key returns them, odd ones included, so
// tests can press what no keyboard would.
void press(headless::Press& scripted) {
    if (scripted.instead)
        scripted.instead();
    else
        key_text_pressed(std::move(scripted.key));
}

// Pumps the scripted presses that are due by `until_us`, advancing the clock to each.
void pump_due(std::uint64_t until_us) {
    Run& run = current_run();
    while (!run.presses.empty() && to_us(run.presses.front().at_ms) <= until_us) {
        run.now_us = std::max(run.now_us, to_us(run.presses.front().at_ms));
        press(run.presses.front());
        run.presses.pop_front();
    }
}

}  // namespace

void backend_open(const Picture& picture) { opened_picture = &picture; }

void backend_present(const Picture&, const ChangedRows&) {}

bool backend_drawing_done() {
    pump_due(current_run().now_us);
    return false;
}

void backend_wait_for_input() {
    Run& run = current_run();
    if (run.presses.empty()) throw ScriptDone{};
    // One press at a time: the wait ends on it, and later ones are pumped by
    // whatever the program does next.
    run.now_us = std::max(run.now_us, to_us(run.presses.front().at_ms));
    press(run.presses.front());
    run.presses.pop_front();
}

std::uint64_t backend_now_us() { return current_run().now_us; }

void backend_sleep_until(std::uint64_t deadline_us) {
    Run& run = current_run();
    if (run.options.on_pause && deadline_us > run.now_us)
        run.options.on_pause(static_cast<double>(deadline_us - run.now_us) / 1000.0);
    pump_due(deadline_us);
    run.now_us = std::max(run.now_us, deadline_us);
}

void backend_end() { throw ProgramEnded{}; }

void backend_fail(const char* what) { throw headless::ServiceFailure{what}; }

namespace headless {

Outcome run(const std::function<void()>& program, std::vector<Press> presses, RunOptions options) {
    restart_services();
    current_run() = Run{};
    current_run().options = std::move(options);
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

const Picture& screen() {
    static const Picture never_opened;
    return opened_picture ? *opened_picture : never_opened;
}

std::string_view text_grid() { return printed_text(); }

std::string text_row(int row) {
    if (row < 1 || row > text_rows) return {};
    return std::string(text_grid().substr(static_cast<std::size_t>((row - 1) * text_columns), text_columns));
}

int clear_count() { return screens_cleared(); }

double now_ms() { return static_cast<double>(current_run().now_us) / 1000.0; }

}  // namespace headless

}  // namespace twin
