// The window's own command line: its start size and full screen. The
// programs themselves take no arguments.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window_backend.h"

#ifndef TWIN_VERSION
#define TWIN_VERSION "unknown"
#endif

namespace twin {

namespace {

void print_usage(std::FILE* to) {
    std::fprintf(to, "usage: %s [--scale N] [--fullscreen] [--palette P] [--help] [--version]\n", program_name());
}

[[noreturn]] void refuse() {
    print_usage(stderr);
    std::exit(2);
}

// A whole number 1..largest_scale_option, written plainly, or 0.
int scale_of(const std::string& text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '0' + largest_scale_option) return 0;
    return text[0] - '0';
}

}  // namespace

WindowOptions take_window_options(const std::vector<std::string>& arguments) {
    WindowOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            print_usage(stdout);
            std::printf(
                "Keys: + and - change the velocity, the space bar ends the program.\n"
                "  --scale N     open the window at N times 640 x 480 (1 to %d); without it,\n"
                "                at the largest whole multiple that fits the screen\n"
                "  --fullscreen  start in full screen, the picture scaled to fit\n"
                "  --palette P   the colours: standard (the default), colour-safe (told\n"
                "                apart with any colour vision) or light (for bright rooms)\n"
                "  --help        show this help and end\n"
                "  --version     show the version and end\n",
                largest_scale_option);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (argument == "--version") {
            std::printf("%s %s\n", program_name(), TWIN_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (argument == "--fullscreen") {
            options.fullscreen = true;
        } else if (argument == "--scale" && i + 1 < arguments.size()) {
            options.scale = scale_of(arguments[++i]);
            if (options.scale == 0) refuse();
        } else if (argument == "--palette" && i + 1 < arguments.size()) {
            options.palette = find_palette(arguments[++i]);
            if (options.palette == nullptr) refuse();
        } else if (argument.starts_with("--palette=")) {
            options.palette = find_palette(std::string_view(argument).substr(10));
            if (options.palette == nullptr) refuse();
        } else if (argument.starts_with("--scale=")) {
            options.scale = scale_of(argument.substr(8));
            if (options.scale == 0) refuse();
        } else {
            refuse();
        }
    }
    return options;
}

}  // namespace twin
