// How long one present of a frame whose every pixel changed takes in the
// window: the changed rows converted into the window surface and sent to the X server, which has
// copied them when the present returns. In an Xvfb of its own, 1920 x 1440:
// first in full screen (3x), then with the window resized to 1366 x 768
// (1.6x, a laptop's full screen) and to 640 x 480 (1x).
// Beside each, the floor of copying that many bytes in memory once. Last, at
// 1x, a frame in which every row changes in one pixel.
// Run by measure/measure-limits, or by hand: build/bin/present_benchmark
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "twin/program.h"
#include "twin/services.h"
#include "twin/window.h"
#include "x_session.h"

using namespace twin;

namespace {

constexpr int server_width = screen_width * 3;
constexpr int server_height = screen_height * 3;

e2e::XServer* server = nullptr;
e2e::XWindow window = 0;

// Every pixel changed: the screen filled with colour 15 and cleared again in
// turn, the most a present ever sends. The drawing is not timed.
bool filled = false;

void present_changed_frames(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (filled)
            clear_screen();
        else
            for (int y = 0; y < screen_height; ++y) {
                const auto row = static_cast<float>(y);
                draw_line({0, row}, {screen_width - 1, row}, 15);
            }
        filled = !filled;
        state.ResumeTiming();
        pause_until_next_frame(0);  // shows the screen; no time is left to wait
    }
}

// A vertical line moved by one column each time, in the other colour on each
// sweep: every row changes, but in one pixel, and only that column is sent.
void present_one_column_frames(benchmark::State& state) {
    static int column = 0;
    static int colour = 15;
    // The full-frame benchmarks may stop with the screen all 15: blank, no
    // line of either colour is drawn in the colour it is drawn over.
    clear_screen();
    filled = false;
    pause_until_next_frame(0);
    for (auto _ : state) {
        const auto x = static_cast<float>(column);
        draw_line({x, 0}, {x, screen_height - 1}, colour);
        if (++column == screen_width) {
            column = 0;
            colour = colour == 15 ? 1 : 15;
        }
        pause_until_next_frame(0);
    }
}

// Copying the bytes of a picture of `width` x `height` once.
void copy_floor(benchmark::State& state, int width, int height) {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void present_3x_full_screen(benchmark::State& state) { present_changed_frames(state); }

// The window at `width` x `height`, once it has taken the size: it does when
// it next pumps the resize, and settles over a few frames.
void resize_window(int width, int height) {
    if (e2e::placement(*server, window).width == width) return;
    e2e::resize(*server, window, width, height);
    while (e2e::placement(*server, window).width != width) pause_until_next_frame(0);
    for (int i = 0; i < 10; ++i) pause_until_next_frame(0);
}

void present_1x(benchmark::State& state) {
    resize_window(screen_width, screen_height);
    present_changed_frames(state);
}

void present_1x_one_column(benchmark::State& state) {
    resize_window(screen_width, screen_height);
    present_one_column_frames(state);
}

// Full screen on a 1366 x 768 laptop: the picture at 1.6, 1024 x 768.
void present_1_6x(benchmark::State& state) {
    resize_window(1366, 768);
    present_changed_frames(state);
}

}  // namespace

BENCHMARK(present_3x_full_screen)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(copy_floor, bytes_of_3x, 3 * screen_width, 3 * screen_height)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(present_1_6x)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(copy_floor, bytes_of_1_6x, 1024, 768)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(present_1x)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(copy_floor, bytes_of_1x, screen_width, screen_height)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(present_1x_one_column)->Unit(benchmark::kMicrosecond)->UseRealTime();

const twin::ProgramAbout twin::program_about = {"present_benchmark", [] { return std::string(); }};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    server = new e2e::XServer(server_width, server_height);
    // end_program exits; the X server goes after SDL has let go of it.
    std::atexit([] { delete server; });
    setenv("DISPLAY", server->name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    char name[] = "present_benchmark";
    char fullscreen[] = "--fullscreen";
    char* arguments[] = {name, fullscreen, nullptr};
    start_window(2, arguments);
    set_screen_mode(12);
    window = e2e::find_window(*server, "present_benchmark");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    end_program();
}
