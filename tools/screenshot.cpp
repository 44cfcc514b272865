// Runs a program on the headless screen with no key pressed and writes the
// screen it waits on as a PNG:  screenshot orvante docs/orvante.png [scale]
// (or pelumis docs/pelumis.png, whose first screen is the animation's final
// picture with the header line)
#include <cstdio>
#include <cstdlib>

#include "capture.h"
#include "png_writer.h"
#include "programs.h"

using namespace twin;

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: screenshot PROGRAM OUTPUT.png [SCALE]\n");
        return 2;
    }
    const Program* program = find_program(argv[1]);
    if (!program) {
        std::fprintf(stderr, "screenshot: no program called %s\n", argv[1]);
        return 2;
    }
    const int scale = argc == 4 ? std::atoi(argv[3]) : 1;
    const Capture shot = capture(*program, program->start_velocity, false);
    if (!shot.failure.empty()) {
        std::fprintf(stderr, "screenshot: %s failed: %s\n", argv[1], shot.failure.c_str());
        return 1;
    }
    if (!write_palette_png(argv[2], shot.screen.data(), screen_columns, screen_rows, vga_palette, scale)) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
