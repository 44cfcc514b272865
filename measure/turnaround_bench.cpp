// orvante's drawing step, draw_turnaround_diagram, on the headless backend
// after a clear as its loop does it, beside the floor of the clear alone.
// Each reports the median of its repetitions.
#include <benchmark/benchmark.h>

#include "orvante.h"
#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;

namespace {

constexpr int repetitions = 20;

// The screen and window orvante's loop sets, then the benchmark's body.
void on_orvante_screen(benchmark::State& state, float velocity, bool draw) {
    headless::run(
        [&state, velocity, draw] {
            set_screen_mode(12);
            set_world_window(-160, 120, 160, -120);
            for (auto _ : state) {
                clear_screen();
                if (draw) orvante::draw_turnaround_diagram(velocity);
                benchmark::DoNotOptimize(headless::screen().pixels.data());
                benchmark::ClobberMemory();
            }
        },
        {});
}

void clear_floor(benchmark::State& state) { on_orvante_screen(state, 0, false); }
// Near the two ends of the velocities orvante reaches, and its start.
void diagram_at(benchmark::State& state, float velocity) { on_orvante_screen(state, velocity, true); }

}  // namespace

BENCHMARK(clear_floor)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(diagram_at, velocity_0_01, 0.01f)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(diagram_at, velocity_0_60, 0.6f)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(diagram_at, velocity_0_99, 0.99f)->Repetitions(repetitions)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
