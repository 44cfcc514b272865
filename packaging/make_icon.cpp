// Makes one size of a program's icon from its own picture:
//   make_icon PROGRAM LEFT TOP SIDE SIZE ICON.png
// runs the program's loop as the exporter does, at velocity 0.60, cuts the
// SIDE x SIDE square at (LEFT, TOP) out of its screen and writes it scaled
// down to SIZE x SIZE in the screen's palette. With --source first it writes
// the same icon as a C++ source that gives it to the program's window.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "capture.h"
#include "icon.h"
#include "png_writer.h"
#include "write_all.h"

namespace {

bool read_number(std::string_view text, int& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    const bool source = argc > 1 && std::string_view(argv[1]) == "--source";
    if (source) {
        --argc;
        ++argv;
    }
    icon::Square square;
    int size = 0;
    if (argc != 7 || !read_number(argv[2], square.left) || !read_number(argv[3], square.top) ||
        !read_number(argv[4], square.side) || !read_number(argv[5], size)) {
        std::fputs("usage: make_icon [--source] PROGRAM LEFT TOP SIDE SIZE ICON.png|ICON.cpp\n", stderr);
        return 2;
    }
    const Program* program = find_program(argv[1]);
    if (!program) {
        std::fprintf(stderr, "make_icon: there is no program called %s\n", argv[1]);
        return 2;
    }
    // The picture the program starts with.
    const Velocity& icon_velocity = program->velocities[program->start];
    const VelocityRun run = run_at_velocity(*program, icon_velocity, false);
    if (!run.reached) {
        std::fprintf(stderr, "make_icon: %s did not reach velocity %s\n", argv[1], icon_velocity.text.c_str());
        return 1;
    }
    const auto pixels = icon::shrink(run.screen, square, size);
    if (!pixels) {
        std::fputs("make_icon: the square leaves the screen, or the size is not between 1 and its side\n", stderr);
        return 2;
    }
    const int fd = open(argv[6], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string error = "cannot open it";
    const std::string text = source ? icon::registering_source(*pixels, size) : std::string();
    bool written = fd >= 0 && (source ? write_all(fd, text.data(), text.size(), error)
                                      : write_indexed_png(fd, pixels->data(), size, size, screen_palette(), error));
    if (fd >= 0 && close(fd) != 0 && written) {
        error = "cannot close it";
        written = false;
    }
    if (!written) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[6], error.c_str());
        return 1;
    }
    return 0;
}
