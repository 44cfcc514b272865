// The command line of twin-export.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs.h"

struct Options {
    bool help = false;
    const Program* program = nullptr;
    std::optional<int> velocity;  // hundredths, reachable by the program
    bool all = false;
    std::string png_path;  // -o: a .png file, or with --all a folder
    std::string gif_path;
    int scale = 1;
    bool print = false;
};

// Reads the arguments after the program's own name. On a mistake returns
// the one line that says what is wrong, and no options.
struct ParsedOptions {
    Options options;
    std::string error;
};
ParsedOptions parse_options(const std::vector<std::string_view>& arguments);

// What is wrong with the places the options would write to, checked before
// anything runs: "" when every folder exists and can be written.
std::string output_problem(const Options& options);

// The file --all writes for one velocity: "turnaround-0.75.png".
std::string all_file_name(const Program& program, int hundredths);

std::string help_text();
