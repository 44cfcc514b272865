// The command line of twin-export: read, checked, and turned into what to
// write, without writing anything or ending the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "programs.h"
#include "twin/vga_palette.h"

// The name -o and --gif take for standard output.
inline constexpr std::string_view standard_output = "-";

// --hold: how long the GIF shows the final picture before it starts again.
inline constexpr int default_hold_seconds = 3;
inline constexpr int largest_hold_seconds = 60;

struct Options {
    const Program* program = nullptr;
    const Velocity* velocity = nullptr;  // one the program reaches; none with --all
    bool all = false;
    std::string png_file;    // -o FILE.png, or standard_output
    std::string png_folder;  // -o FOLDER with --all
    std::string gif_file;    // --gif FILE.gif, or standard_output
    int scale = 1;
    const twin::NamedPalette* palette = &twin::palettes[0];  // --palette, or light for --print
    int hold_centiseconds = default_hold_seconds * 100;      // how long the GIF shows its last frame, at least
    bool quiet = false;
    bool force = false;  // replace files the caller may not write to
};

// The options as typed, each at most once, before their values are read.
struct TypedOptions {
    std::vector<std::string> programs;  // the words that are not options
    std::optional<std::string> velocity, output, gif, scale, hold, palette;
    bool all = false, print = false, quiet = false, force = false, help = false, version = false;
};

// What the command line asks for. `status` is the exit status when it cannot
// go on: 0 for --help and --version, with `shown` the text for standard
// output, or 2 for a mistake, with `message` the one line saying what is
// wrong; nullopt when `options` are ready to export.
struct CommandLine {
    std::optional<int> status;
    std::string message;
    std::string shown;
    Options options;
};

inline constexpr int exit_export_failed = 1;
inline constexpr int exit_bad_arguments = 2;

// Everything before the export: the options, their values, which go
// together, and the places they would write to. Writes nothing; may be called
// any number of times.
CommandLine read_command_line(const std::vector<std::string>& arguments);

// The options and the words between them, as getopt_long reads them. On a
// mistake returns the message.
std::string read_typed_options(const std::vector<std::string>& arguments, TypedOptions& typed);

// The rules about which options go together; "" when they do.
std::string combination_problem(const TypedOptions& typed, const Program& program);

// What is wrong with the places the options would write to, checked before
// anything runs: "" when every one of them can be written.
std::string output_problem(const Options& options);

// The file --all writes for one velocity: "turnaround-0.75.png".
std::string all_file_name(const Program& program, const Velocity& velocity);

std::string help_text();
