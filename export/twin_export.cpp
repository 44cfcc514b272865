// twin-export: writes what orvante or pelumis shows as PNG pictures and, for
// pelumis, a GIF animation. Each program's own loop runs on the headless
// services with the presses that reach the velocity asked for.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"
#include "gif_writer.h"
#include "options.h"
#include "output_files.h"
#include "png_writer.h"

namespace {

// One line, whatever the names in the message hold.
int complain(const std::string& message, int status) {
    std::string line;
    for (const char c : message) line += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    std::fprintf(stderr, "twin-export: %s\n", line.c_str());
    return status;
}

// Where the names of the files written go: standard output, unless a picture
// goes there.
std::FILE* listing_stream(const Options& options) {
    return options.png_file == standard_output || options.gif_file == standard_output ? stderr : stdout;
}

void list_written(const Options& options, const std::vector<WrittenFile>& written) {
    if (options.quiet) return;
    for (const WrittenFile& file : written)
        if (file.path != standard_output)
            std::fprintf(listing_stream(options), "%s %s\n", file.replaced ? "replaced" : "wrote", file.path.c_str());
    std::fflush(listing_stream(options));
}

// Runs the loop to the velocity and writes the files asked for; "" or why not.
std::string export_velocity(const Options& options, int hundredths, const std::string& png_file,
                            const std::string& gif_file) {
    const Program& program = *options.program;
    const VelocityRun run = run_at_velocity(program, hundredths, !gif_file.empty());
    if (!run.failure.empty()) return std::string(program.name) + " failed: " + run.failure;
    if (!run.reached)
        return std::string(program.name) + " did not reach velocity " + velocity_text(hundredths) + " (it shows \"" +
               run.shown_text + "\")";
    const Palette palette = options.print ? paper_palette() : screen_palette();
    std::vector<OutputFile> files;
    if (!png_file.empty())
        files.push_back({png_file, [&](int fd, std::string& error) {
                             return write_png(fd, run.screen, options.scale, palette, error);
                         }});
    if (!gif_file.empty())
        files.push_back({gif_file, [&](int fd, std::string& error) {
                             return write_gif(fd, run.pauses, options.scale, palette, options.hold_centiseconds, error);
                         }});
    std::vector<WrittenFile> written;
    std::string error;
    if (!write_files(files, written, error)) return error;
    list_written(options, written);
    return {};
}

std::string export_all(const Options& options) {
    const Program& program = *options.program;
    const std::vector<int> velocities = reachable_velocities(program);
    // On a terminal that shows the listing too, the listing is the progress.
    const bool listing_on_terminal = !options.quiet && isatty(fileno(listing_stream(options))) != 0;
    const bool show_progress = isatty(STDERR_FILENO) != 0 && !listing_on_terminal;
    for (std::size_t i = 0; i < velocities.size(); ++i) {
        const std::string name = all_file_name(program, velocities[i]);
        if (show_progress) std::fprintf(stderr, "\rwriting %zu/%zu %s", i + 1, velocities.size(), name.c_str());
        const std::string error =
            export_velocity(options, velocities[i], (std::filesystem::path(options.png_folder) / name).string(), "");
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
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = read_command_line(arguments);
    if (line.status == 0) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (line.status) return complain(line.message, *line.status);
    const Options& options = line.options;

    prepare_signals_for_files();
    const std::string error = options.all ? export_all(options)
                                          : export_velocity(options, *options.velocity, options.png_file,
                                                            options.gif_file);
    if (!error.empty()) return complain(error, exit_export_failed);
    return 0;
}
