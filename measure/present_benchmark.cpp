// How long showing the screen in a window takes: texture update, copy and
// present, in an Xvfb of its own. Run by hand: build/bin/present_benchmark
// (SDL_RENDER_DRIVER=software picks SDL's renderer without OpenGL).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "twin/services.h"
#include "x_session.h"

using namespace twin;

namespace {

void present_screen(benchmark::State& state) {
    float column = 0;
    for (auto _ : state) {
        draw_line({column, 0}, {column, 479}, 15);  // a changed screen every time
        column = column < 639 ? column + 1 : 0;
        pause_until_next_frame(0);  // shows the screen; no time is left to wait
    }
}
BENCHMARK(present_screen)->Unit(benchmark::kMicrosecond);

e2e::XServer* server = nullptr;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    server = new e2e::XServer;
    // end_program exits; the X server goes after SDL has let go of it.
    std::atexit([] { delete server; });
    setenv("DISPLAY", server->name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    set_screen_mode(12);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    end_program();
}
