// twin-export: writes what orvante or pelumis shows as PNG pictures and, for
// pelumis, a GIF animation. Each program's own loop runs on the headless
// services with the presses that reach the velocity asked for.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atomic_file.h"
#include "capture.h"
#include "gif_writer.h"
#include "options.h"
#include "png_writer.h"

using namespace twin;

namespace {

constexpr int exit_export_failed = 1;
constexpr int exit_bad_arguments = 2;

int complain(const std::string& message, int status) {
    std::fprintf(stderr, "twin-export: %s\n", message.c_str());
    return status;
}

// Black and white swapped, so the picture prints dark on white paper.
Palette palette_for(const Options& options) {
    Palette palette = vga_palette;
    if (options.print) std::swap(palette[0], palette[15]);
    return palette;
}

bool write_png(const std::string& path, const ScreenPixels& screen, int scale, const Palette& palette,
               std::string& error) {
    errno = 0;
    if (write_palette_png(path, screen.data(), screen_columns, screen_rows, palette, scale)) return true;
    error = errno != 0 ? std::strerror(errno) : "libpng could not write it";
    return false;
}

// Runs the loop to the velocity and writes the files asked for; "" or why not.
std::string export_velocity(const Options& options, int hundredths, const std::string& png_path,
                            const std::string& gif_path) {
    const Program& program = *options.program;
    const Capture shown = capture(program, hundredths, !gif_path.empty());
    if (!shown.failure.empty()) return std::string(program.name) + " failed: " + shown.failure;
    if (!shown.reached)
        return std::string(program.name) + " did not reach velocity " + velocity_text(hundredths) + " (it shows \"" +
               shown.shown + "\")";
    const Palette palette = palette_for(options);
    std::string error;
    if (!png_path.empty() && !write_atomically(png_path, [&](const std::string& temporary, std::string& why) {
            return write_png(temporary, shown.screen, options.scale, palette, why);
        }, error))
        return error;
    if (!gif_path.empty() && !write_atomically(gif_path, [&](const std::string& temporary, std::string& why) {
            return write_gif(temporary, shown.frames, options.scale, palette, why);
        }, error))
        return error;
    return {};
}

std::string export_all(const Options& options) {
    const Program& program = *options.program;
    const std::vector<int> velocities = reachable_velocities(program);
    const bool show_progress = isatty(STDERR_FILENO) != 0;
    for (std::size_t i = 0; i < velocities.size(); ++i) {
        const std::string name = all_file_name(program, velocities[i]);
        if (show_progress) std::fprintf(stderr, "\rwriting %zu/%zu %s", i + 1, velocities.size(), name.c_str());
        const std::string error =
            export_velocity(options, velocities[i], (std::filesystem::path(options.png_path) / name).string(), "");
        if (!error.empty()) {
            if (show_progress) std::fputc('\n', stderr);
            return error;
        }
    }
    if (show_progress) std::fputc('\n', stderr);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedOptions parsed = parse_options(arguments);
    if (!parsed.error.empty()) return complain(parsed.error, exit_bad_arguments);
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (const std::string problem = output_problem(options); !problem.empty())
        return complain(problem, exit_bad_arguments);

    remove_temporary_file_on_signals();
    const std::string error = options.all ? export_all(options)
                                          : export_velocity(options, *options.velocity, options.png_path,
                                                            options.gif_path);
    if (!error.empty()) return complain(error, exit_export_failed);
    return 0;
}
