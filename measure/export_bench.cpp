// twin-export --all for orvante, the whole process as a teacher runs it,
// beside two floors: the same 99 screens, each captured from the loop in this
// process and written by a plain writer, flushed to the disk with fsync and
// renamed into place. One plain writer is libpng's with its own defaults; the
// other is the exporter's own PNG writer, so the same bytes, without the
// exporter's checks and file handling. Any argument left after the
// benchmark's own is another twin-export to time beside it (one built from an
// earlier commit). Real time, in fresh folders under the working folder, so
// that all meet the same disk; the last pictures of each stay there. The
// processor time of every thread (cpu_ms, user and system) is counted too.
#include <benchmark/benchmark.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "capture.h"
#include "options.h"
#include "palettes.h"
#include "png_writer.h"

extern char** environ;

namespace {

constexpr int repetitions = 15;

// User and system time so far of this process (RUSAGE_SELF) or of its
// children waited for (RUSAGE_CHILDREN), in milliseconds.
double processor_ms(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](timeval time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The processor time of `who` over the timed part of each iteration.
class ProcessorTime {
public:
    explicit ProcessorTime(int who) : who_(who) {}
    void start() { started_ = processor_ms(who_); }
    void stop() { total_ += processor_ms(who_) - started_; }
    void report(benchmark::State& state) const {
        state.counters["cpu_ms"] = benchmark::Counter(total_, benchmark::Counter::kAvgIterations);
    }

private:
    int who_;
    double started_ = 0, total_ = 0;
};

const Program& orvante() { return *find_program("orvante"); }

std::filesystem::path fresh_folder(const char* name) {
    const std::filesystem::path folder = std::filesystem::current_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    return folder;
}

// Writes `path` through a temporary file beside it, as plain writers do.
template <typename Write>
bool fsync_and_rename(const std::filesystem::path& path, Write write) {
    const std::string temporary = path.string() + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = write(file) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool libpng_defaults(const twin::Picture& picture, const Palette& palette, std::FILE* file) {
    std::array<png_byte, 3 * 16> colour_map{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colour_map[3 * i] = palette[i].red;
        colour_map[3 * i + 1] = palette[i].green;
        colour_map[3 * i + 2] = palette[i].blue;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = twin::screen_width;
    png.height = twin::screen_height;
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = static_cast<png_uint_32>(palette.size());
    const bool ok =
        png_image_write_to_stdio(&png, file, 0, picture.pixels.data(), twin::screen_width, colour_map.data()) != 0;
    png_image_free(&png);
    return ok;
}

bool exporters_writer(const twin::Picture& picture, const Palette& palette, std::FILE* file) {
    std::string error;
    return write_png(fileno(file), picture, 1, palette, error);
}

// Each writer's last pictures stay in a folder of its name.
void plain_writer_fsync_rename(benchmark::State& state, const char* folder_name,
                               bool (*write)(const twin::Picture&, const Palette&, std::FILE*)) {
    const Palette palette = screen_palette();
    ProcessorTime processor(RUSAGE_SELF);
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = fresh_folder(folder_name);
        state.ResumeTiming();
        processor.start();
        for (const Velocity& velocity : orvante().velocities) {
            const VelocityRun run = run_at_velocity(orvante(), velocity, false);
            const auto write_screen = [&](std::FILE* file) { return write(run.screen, palette, file); };
            if (!run.reached || !fsync_and_rename(folder / all_file_name(orvante(), velocity), write_screen)) {
                state.SkipWithError("the plain writer failed");
                return;
            }
        }
        processor.stop();
    }
    processor.report(state);
}

void twin_export_all(benchmark::State& state, const std::string& binary) {
    ProcessorTime processor(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = fresh_folder("exported").string();
        state.ResumeTiming();
        processor.start();
        std::array<std::string, 6> arguments{binary, "orvante", "--all", "-o", folder, "-q"};
        std::array<char*, 7> argv{};
        for (std::size_t i = 0; i < arguments.size(); ++i) argv[i] = arguments[i].data();
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("twin-export --all failed");
            return;
        }
        processor.stop();
    }
    processor.report(state);
}

void timed(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    timed(benchmark::RegisterBenchmark("floor_libpng_defaults_fsync_rename", plain_writer_fsync_rename,
                                       "libpng-defaults", libpng_defaults));
    timed(benchmark::RegisterBenchmark("floor_this_png_writer_fsync_rename", plain_writer_fsync_rename,
                                       "this-png-writer", exporters_writer));
    timed(benchmark::RegisterBenchmark("twin_export_all", twin_export_all, std::string(TWIN_EXPORT_BINARY)));
    for (int i = 1; i < argc; ++i)
        timed(benchmark::RegisterBenchmark(("twin_export_all:" + std::string(argv[i])).c_str(), twin_export_all,
                                           std::string(argv[i])));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
