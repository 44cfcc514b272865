// One whole pass of pelumis's animation, animate_two_legs, on the headless
// backend, where the pauses cost nothing: its 102 frames of drawing and text,
// beside the floor of clearing the screen. Each reports the median
// of its repetitions.
#include <benchmark/benchmark.h>

#include "pelumis.h"
#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;
using namespace pelumis;

namespace {

constexpr int repetitions = 20;

// The velocity after `presses` presses of `key` from the start, on the ladder.
float reached_velocity(const char* key, int presses) {
    float velocity = 0.6f;
    for (int i = 0; i < presses; ++i) velocity = next_velocity(velocity, key);
    return velocity;
}

void on_pelumis_screen(benchmark::State& state, void (*pass)(float), float velocity) {
    headless::run(
        [&state, pass, velocity] {
            set_screen_mode(12);
            set_world_window(-12.5f, 150, 62.5f, -50);
            for (auto _ : state) {
                pass(velocity);
                benchmark::DoNotOptimize(headless::screen().pixels.data());
                benchmark::ClobberMemory();
            }
        },
        {});
}

void clear_only(float) { clear_screen(); }

// pelumis's drawing step after the clear its loop makes before each pass.
void whole_pass(float velocity) {
    clear_screen();
    animate_two_legs(velocity);
}

void clear_screen_floor(benchmark::State& state) { on_pelumis_screen(state, clear_only, 0); }
void pass_at(benchmark::State& state, float velocity) { on_pelumis_screen(state, whole_pass, velocity); }

}  // namespace

BENCHMARK(clear_screen_floor)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(pass_at, velocity_0_60, reached_velocity("+", 0))
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(pass_at, velocity_0_10, reached_velocity("-", 5))
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(pass_at, velocity_0_90, reached_velocity("+", 3))
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
