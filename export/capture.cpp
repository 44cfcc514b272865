/*
 * Replays one velocity's key presses through a program's own loop and gathers what the screen
 * held. The pause callback fills the result while the loop runs; the printed text and the final
 * screen are read once it has stopped. A service failure is kept as text, and the screen is still
 * captured.
 */
#include "capture.h"

using namespace twin;

VelocityRun run_at_velocity(const Program& program, const Velocity& velocity, bool keep_pauses) {
    VelocityRun result;
    std::vector<headless::Press> presses = presses_for(velocity);
    // Each press clears the screen once before the next pass, so the last
    // pass is the one after as many clears as presses.
    const int last_pass = static_cast<int>(presses.size());
    headless::RunOptions options;
    if (keep_pauses) {
        options.on_pause = [&result, last_pass](double pause_ms) {
            if (headless::clear_count() == last_pass) result.pauses.push_back({headless::screen(), pause_ms});
        };
    }
    bool waited = false;
    try {
        waited =
            headless::run(program.main_loop, std::move(presses), std::move(options)) == headless::Outcome::script_done;
    } catch (const headless::ServiceFailure& failure) {
        result.failure = failure.what;
    }

    result.shown_text = shown_velocity_text(program);
    // Ending the script is not enough: the printed text must also match the velocity asked for.
    result.reached = waited && result.shown_text == expected_velocity_text(program, velocity);
    result.screen = headless::screen();
    return result;
}

VelocityRun run_at_velocity(const Program& program, long hundredths, bool keep_pauses) {
    const Velocity* velocity = find_velocity(program, hundredths);
    return velocity ? run_at_velocity(program, *velocity, keep_pauses) : VelocityRun{};
}
