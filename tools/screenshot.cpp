// Runs a program on the headless screen with no key pressed and writes the
// screen it waits on as a PNG:  screenshot orvante docs/orvante.png [scale]
// (or pelumis docs/pelumis.png, whose first screen is the animation's final
// picture with the header line)
#include <cstdio>
#include <cstdlib>

#include "capture.h"
#include "output_files.h"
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
    const VelocityRun shot = run_at_velocity(*program, program->start_velocity, false);
    if (!shot.failure.empty()) {
        std::fprintf(stderr, "screenshot: %s failed: %s\n", argv[1], shot.failure.c_str());
        return 1;
    }
    std::vector<WrittenFile> written;
    std::string error;
    if (!write_files({{argv[2], [&](int fd, std::string& why) { return write_png(fd, shot.screen, scale, screen_palette(), why); }}},
                     written, error)) {
        std::fprintf(stderr, "screenshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
