// twin-export: writes what orvante or pelumis shows as PNG pictures and, for
// pelumis, a GIF animation. Each program's own loop runs on the headless
// services with the presses that reach the velocity asked for.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "borrowed_ids.h"
#include "capture.h"
#include "gif_writer.h"
#include "options.h"
#include "output_files.h"
#include "png_writer.h"
#include "quoted.h"
#include "twin/process.h"

namespace {

// One line, whatever the message holds.
int complain(const std::string& message, int status) {
    twin::write_error_line(STDERR_FILENO, "twin-export", one_line(message));
    return status;
}

// Where the names of the files written go: standard output, unless a picture
// goes there.
std::FILE* listing_stream(const Options& options) {
    return options.png_file == standard_output || options.gif_file == standard_output ? stderr : stdout;
}

// "" or why the listing could not be written (a full disk, a closed pipe).
std::string list_written(const Options& options, const std::vector<WrittenFile>& written) {
    if (options.quiet) return {};
    std::FILE* stream = listing_stream(options);
    for (const WrittenFile& file : written) {
        if (file.path == standard_output) continue;
        const char* other_names = file.other_names ? "; its other names keep the old picture" : "";
        std::fprintf(stream, "%s %s%s\n", file.replaced ? "replaced" : "wrote", shown_name(file.path).c_str(),
                     other_names);
    }
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0)
        return std::string("cannot list the files written on ") +
               (stream == stdout ? "standard output" : "standard error") + ": " + std::strerror(errno);
    return {};
}

// Runs the loop to the velocity and writes the files asked for, telling
// them in `written`; "" or why not.
std::string export_velocity(const Options& options, const Velocity& velocity, const std::string& png_file,
                            const std::string& gif_file, std::vector<WrittenFile>& written) {
    const Program& program = *options.program;
    const VelocityRun run = run_at_velocity(program, velocity, !gif_file.empty());
    if (!run.failure.empty()) return std::string(program.name) + " failed: " + run.failure;
    if (!run.reached)
        return std::string(program.name) + " did not reach velocity " + velocity.text + " (it shows \"" +
               run.shown_text + "\")";
    const Palette palette = palette_of(options.palette->colours);
    std::vector<OutputFile> files;
    if (!png_file.empty())
        files.push_back(
            {png_file,
             [&](int fd, std::string& error) { return write_png(fd, run.screen, options.scale, palette, error); },
             ".png", options.force});
    if (!gif_file.empty())
        files.push_back({gif_file,
                         [&](int fd, std::string& error) {
                             return write_gif(fd, run.pauses, options.scale, palette, options.hold_centiseconds, error);
                         },
                         ".gif", options.force});
    std::string error;
    if (!write_files(files, written, error)) return error;
    return {};
}

std::string export_one(const Options& options) {
    std::vector<WrittenFile> written;
    const std::string error = export_velocity(options, *options.velocity, options.png_file, options.gif_file, written);
    return error.empty() ? list_written(options, written) : error;
}

std::string export_all(const Options& options) {
    const Program& program = *options.program;
    const std::vector<Velocity>& velocities = program.velocities;
    // On a terminal that shows the listing too, the listing is the progress.
    const bool listing_on_terminal = !options.quiet && isatty(fileno(listing_stream(options))) != 0;
    const bool show_progress = isatty(STDERR_FILENO) != 0 && !listing_on_terminal;
    // A reader that stops early (head) cuts the listing, not the pictures.
    std::string listing_cut;
    for (std::size_t i = 0; i < velocities.size(); ++i) {
        const std::string name = all_file_name(program, velocities[i]);
        if (show_progress) std::fprintf(stderr, "\rwriting %zu/%zu %s", i + 1, velocities.size(), name.c_str());
        std::vector<WrittenFile> written;
        const std::string error = export_velocity(
            options, velocities[i], (std::filesystem::path(options.png_folder) / name).string(), "", written);
        if (!error.empty()) {
            if (show_progress) std::fputc('\n', stderr);
            return error;
        }
        if (listing_cut.empty()) listing_cut = list_written(options, written);
    }
    if (show_progress) std::fputc('\n', stderr);
    if (listing_cut.empty()) return {};
    return listing_cut + " (all " + std::to_string(velocities.size()) + " pictures were written)";
}

// The whole run once the process may write; its exit status.
int export_as_asked(int argc, char** argv) {
    // Before the checks too: their trial file meets the same limits and signals.
    prepare_files();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = read_command_line(arguments);
    if (line.status == 0) {
        std::fputs(line.shown.c_str(), stdout);
        if (std::fflush(stdout) != 0)
            return complain(std::string("cannot write the ") + (line.shown == help_text() ? "help" : "version") +
                                " on standard output: " + std::strerror(errno),
                            exit_export_failed);
        return 0;
    }
    if (line.status) return complain(line.message, *line.status);
    const Options& options = line.options;

    const std::string error = options.all ? export_all(options) : export_one(options);
    if (!error.empty()) return complain(error, exit_export_failed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: not one file is touched with borrowed rights, and
    // no exit handler runs with them (the line is written unbuffered).
    if (runs_with_borrowed_ids(getuid(), geteuid(), getgid(), getegid()))
        _exit(complain("refuses to run setuid or setgid (its rights would be its owner's, not yours)",
                       exit_bad_arguments));
    try {
        return export_as_asked(argc, argv);
    } catch (const std::bad_alloc&) {
        // Every file half made is gone by now, and so are the big buffers.
        return complain("out of memory; a smaller --scale needs less", exit_export_failed);
    }
}
