// One whole redraw of orvante's screen on the headless backend, as its loop
// does it after a key, beside the floor of clearing a screen's bytes alone.
// Each reports the median of its repetitions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "orvante.h"
#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;
using namespace orvante;

namespace {

constexpr int repetitions = 20;

// The velocity orvante reaches after `presses` presses of "+", stepped in 32
// bits as its loop steps it.
float reached_velocity(int presses) {
    float velocity = 0.6f;
    for (int i = 0; i < presses; ++i) velocity = velocity + 0.01f;
    return velocity;
}

void redraw(benchmark::State& state, float velocity) {
    headless::run(
        [&state, velocity] {
            set_screen_mode(12);
            set_world_window(-160, 120, 160, -120);
            for (auto _ : state) {
                clear_screen();
                move_text_cursor(1, 1);
                print_field("velocity: ##.##c", velocity);
                draw_turnaround_diagram(velocity);
                benchmark::DoNotOptimize(headless::pixels());
                benchmark::ClobberMemory();
            }
        },
        {});
}

void clear_screen_bytes(benchmark::State& state) {
    std::vector<std::uint8_t> screen(640 * 480);
    for (auto _ : state) {
        std::memset(screen.data(), 0, screen.size());
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(clear_screen_bytes)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(redraw, velocity_0_60, reached_velocity(0))
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(redraw, velocity_0_99, reached_velocity(39))
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
