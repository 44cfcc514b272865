#include "capture.h"

using namespace twin;

namespace {

ScreenPixels screen_now() {
    const std::uint8_t* pixels = headless::pixels();
    return ScreenPixels(pixels, pixels + screen_columns * screen_rows);
}

}  // namespace

Capture capture(const Program& program, int hundredths, bool keep_frames) {
    Capture result;
    std::vector<headless::Press> presses = presses_for(program, hundredths);
    // Each press clears the screen once before the next pass, so the last
    // pass is the one after as many clears as presses.
    const int last_pass = static_cast<int>(presses.size());
    headless::RunOptions options;
    if (keep_frames) {
        options.on_pause = [&result, last_pass](double pause_ms) {
            if (headless::clear_count() == last_pass) result.frames.push_back({screen_now(), pause_ms});
        };
    }
    bool waited = false;
    try {
        waited = headless::run(program.loop, std::move(presses), std::move(options)) == headless::Outcome::script_done;
    } catch (const headless::ServiceFailure& failure) {
        result.failure = failure.what;
    }

    result.shown = shown_velocity_text(program);
    result.reached = waited && result.shown == expected_velocity_text(program, hundredths);
    result.screen = screen_now();
    return result;
}
