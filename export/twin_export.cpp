// twin-export: writes what orvante or pelumis shows as PNG pictures and, for
// pelumis, a GIF animation. Each program's own loop runs on the headless
// services with the presses that reach the velocity asked for.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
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
#include "work_pool.h"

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

// "" or why the run cannot be written.
std::string run_problem(const Program& program, const Velocity& velocity, const VelocityRun& run) {
    if (!run.failure.empty()) return std::string(program.name) + " failed: " + run.failure;
    if (!run.reached)
        return std::string(program.name) + " did not reach velocity " + velocity.text + " (it shows \"" +
               run.shown_text + "\")";
    return {};
}

// Runs the loop to the velocity and writes the files asked for, telling
// them in `written`; "" or why not.
std::string export_velocity(const Options& options, const std::string& png_file, const std::string& gif_file,
                            std::vector<WrittenFile>& written) {
    const VelocityRun run = run_at_velocity(*options.program, *options.velocity, !gif_file.empty());
    if (std::string problem = run_problem(*options.program, *options.velocity, run); !problem.empty()) return problem;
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
    const std::string error = export_velocity(options, options.png_file, options.gif_file, written);
    return error.empty() ? list_written(options, written) : error;
}

// The loop for each velocity runs on a thread of its own (the headless
// services are that thread's alone, one run after another), each picture is
// encoded on one of several others, and this thread places the files one
// after another, in the listing's order, while the next ones are made. What
// goes wrong first, in that order, is what is told, as if each picture were
// made whole before the next.
class AllPictures {
public:
    explicit AllPictures(const Options& options)
        : options_(options),
          palette_(palette_of(options.palette->colours)),
          encoders_(usable_processors() > 1 ? std::min(usable_processors(), largest_pool) : 0),
          runner_(usable_processors() > 1 ? 1 : 0),
          // Enough to keep every thread busy while a file is placed, and no more in memory.
          most_ahead_(2 * std::max(encoders_.threads(), 1u)) {
        // On a terminal that shows the listing too, the listing is the progress.
        const bool listing_on_terminal = !options.quiet && isatty(fileno(listing_stream(options))) != 0;
        show_progress_ = isatty(STDERR_FILENO) != 0 && !listing_on_terminal;
    }

    std::string export_all() {
        const std::vector<Velocity>& velocities = options_.program->velocities;
        std::size_t started = 0;
        for (std::size_t placed = 0; placed < velocities.size(); ++placed) {
            for (; started < velocities.size() && started < placed + most_ahead_; ++started)
                ahead_.push_back(runner_.submit([this, &velocity = velocities[started]] { return made(velocity); }));
            std::future<Made> next = std::move(ahead_.front());
            ahead_.pop_front();
            const std::string name = all_file_name(*options_.program, velocities[placed]);
            if (show_progress_)
                std::fprintf(stderr, "\rwriting %zu/%zu %s", placed + 1, velocities.size(), name.c_str());
            std::string error;
            try {
                Made picture = next.get();
                error = picture.problem.empty() ? place(name, picture.encoding) : picture.problem;
            } catch (...) {
                end_progress(placed + 1);
                throw;
            }
            if (!error.empty()) {
                end_progress(placed + 1);
                return error;
            }
        }
        end_progress(velocities.size());
        if (listing_cut_.empty()) return {};
        return listing_cut_ + " (all " + std::to_string(velocities.size()) + " pictures were written)";
    }

private:
    static constexpr unsigned largest_pool = 8;  // more gain nothing: the loop and the disk are one at a time

    // One velocity's picture on its way: why it cannot be made, or its encoding.
    struct Made {
        std::string problem;
        std::future<EncodedPng> encoding;
    };

    Made made(const Velocity& velocity) {
        VelocityRun run = run_at_velocity(*options_.program, velocity, false);
        if (std::string problem = run_problem(*options_.program, velocity, run); !problem.empty()) return {problem, {}};
        const int scale = options_.scale;
        return {{}, encoders_.submit([screen = std::move(run.screen), scale, this] {
                    return encode_png(screen, scale, palette_);
                })};
    }

    std::string place(const std::string& name, std::future<EncodedPng>& encoding) {
        // Taken inside the writer: running out of memory there leaves no file behind.
        const FileWriter write = [&encoding](int fd, std::string& error) {
            const EncodedPng png = encoding.get();
            if (!png.error.empty()) {
                error = png.error;
                return false;
            }
            return twin::write_all(fd, png.bytes.data(), png.bytes.size(), error);
        };
        const std::vector<OutputFile> files{
            {(std::filesystem::path(options_.png_folder) / name).string(), write, ".png", options_.force}};
        std::vector<WrittenFile> written;
        std::string error;
        if (!write_files(files, written, error)) return error;
        // A reader that stops early (head) cuts the listing, not the pictures.
        if (listing_cut_.empty()) listing_cut_ = list_written(options_, written);
        return {};
    }

    // Ends the progress line, once it shows any of the pictures.
    void end_progress(std::size_t shown) const {
        if (show_progress_ && shown > 0) std::fputc('\n', stderr);
    }

    const Options& options_;
    const Palette palette_;
    bool show_progress_ = false;
    std::string listing_cut_;
    // Each destroyed before what its tasks use: the runner hands work to the encoders.
    WorkPool encoders_;
    WorkPool runner_;
    const std::size_t most_ahead_;
    std::deque<std::future<Made>> ahead_;
};

// What needed the memory, and what would need less. A GIF's frames are
// kept at the screen's own size, so they need as much at any scale.
std::string out_of_memory(const Options& options) {
    if (!options.gif_file.empty())
        return "out of memory; a GIF keeps all of " + std::string(options.program->name) +
               "'s frames at once, at any --scale";
    if (options.scale > 1) return "out of memory; a smaller --scale needs less";
    return "out of memory";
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

    try {
        const std::string error = options.all ? AllPictures(options).export_all() : export_one(options);
        if (!error.empty()) return complain(error, exit_export_failed);
    } catch (const std::bad_alloc&) {
        // Every file half made is gone by now, and so are the big buffers.
        return complain(out_of_memory(options), exit_export_failed);
    }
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
        return complain("out of memory", exit_export_failed);
    }
}
