// The window's own command line: its start size, full screen and palette.
// The programs themselves take no arguments.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages.h"
#include "twin/program.h"
#include "window_options.h"

#ifndef TWIN_VERSION
// Turns the argument list into a WindowOptions in one pass from left to right. A value is checked
// as soon as its option is met, so the first bad argument ends the program through refuse, and
// --help or --version ends it at once with later arguments unread. Options that are not given keep
// the defaults of WindowOptions, and a repeated option keeps its last value.
#define TWIN_VERSION "unknown"
#endif

namespace twin {

namespace {

void print_usage(std::FILE* to) {
    std::fprintf(to, "usage: %s [--scale N] [--fullscreen] [--palette P] [--help] [--version]\n", program_name());
}

// One line naming what is wrong with the arguments, and status 2.
[[noreturn]] void refuse(const std::string& problem) {
    say(problem + " (" + program_name() + " --help lists the options)");
    std::exit(2);
}

// An argument as a message shows it, "" when it is empty.
std::string as_typed(const std::string& argument) { return argument.empty() ? "\"\"" : argument; }

int scale_of(const std::string& text) {
    int scale = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size())
        refuse("--scale: " + as_typed(text) + " is not a whole number");
    if (error != std::errc() || scale < 1 || scale > largest_scale_option)
        refuse("--scale: " + text + " is not between 1 and " + std::to_string(largest_scale_option));
    return scale;
}

// After --help or --version: status 0 once the text is out, or one line
// saying why it could not be written (a full disk, a closed pipe) and status 1.
[[noreturn]] void end_after_writing(const char* what) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
    fail(std::string("cannot write the ") + what + " on standard output", std::strerror(errno));
}

// The palettes in --help, with the line break of its column of descriptions.
std::string palette_help() {
    return palette_list({"(the default)", "(told\n                apart with any colour vision)",
                         "(for bright rooms)\n               ",
                         "(for bright rooms, told apart with any\n                colour vision)"});
}

const NamedPalette* palette_of(const std::string& name) {
    const NamedPalette* palette = find_palette(name);
    if (!palette) refuse("--palette: " + as_typed(name) + " is not " + palette_list());
    return palette;
}

}  // namespace

WindowOptions take_window_options(const std::vector<std::string>& arguments) {
    WindowOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            print_usage(stdout);
            std::printf(
                "%s"
                "  --scale N     open the window at N times 640 x 480 (1 to %d); without it,\n"
                "                at the largest whole multiple that fits the screen\n"
                "  --fullscreen  start in full screen, the picture as large as it fits\n"
                "  --palette P   the colours: %s\n"
                "  --help        show this help and end\n"
                "  --version     show the version and end\n",
                program_about.help().c_str(), largest_scale_option, palette_help().c_str());
            end_after_writing("help");
        }
        if (argument == "--version") {
            std::printf("%s %s\n", program_name(), TWIN_VERSION);
            end_after_writing("version");
        }
        if (argument == "--fullscreen") {
            options.fullscreen = true;
        } else if (argument == "--scale") {
            if (i + 1 == arguments.size())
                refuse("--scale: needs a number from 1 to " + std::to_string(largest_scale_option));
            options.scale = scale_of(arguments[++i]);
        } else if (argument == "--palette") {
            if (i + 1 == arguments.size()) refuse("--palette: needs one of " + palette_list());
            options.palette = palette_of(arguments[++i]);
        } else if (argument.starts_with("--palette=")) {
            options.palette = palette_of(argument.substr(10));
        } else if (argument.starts_with("--scale=")) {
            options.scale = scale_of(argument.substr(8));
        } else if (argument.starts_with("-")) {
            refuse(argument + ": unknown option");
        } else {
            refuse(as_typed(argument) + ": unexpected argument; the program reads no files");
        }
    }
    return options;
}

}  // namespace twin
