// Makes one size of a program's icon from the picture the exporter wrote:
//   make_icon PICTURE.png LEFT TOP SIDE SIZE ICON.png
// cuts the SIDE x SIDE square at (LEFT, TOP) out of the screen and writes it
// scaled down to SIZE x SIZE in the screen's palette. With --source first it
// writes the same icon as a C++ source that gives it to the program's window.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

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
        std::fputs("usage: make_icon [--source] PICTURE.png LEFT TOP SIDE SIZE ICON.png|ICON.cpp\n", stderr);
        return 2;
    }
    const auto picture = icon::read_screen_png(argv[1]);
    if (!picture) {
        std::fprintf(stderr, "make_icon: %s is not a 640 x 480 palette PNG\n", argv[1]);
        return 1;
    }
    const auto pixels = icon::shrink(*picture, square, size);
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
