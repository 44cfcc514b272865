// Runs a program on the headless screen with no key pressed and writes the
// screen it waits on as a PNG:  screenshot orvante docs/orvante.png [scale]
// (or pelumis docs/pelumis.png)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "orvante.h"
#include "pelumis.h"
#include "png_writer.h"
#include "twin/headless.h"

namespace {

constexpr int screen_width = 640;
constexpr int screen_height = 480;

struct Program {
    const char* name;
    std::function<void()> run;
};

const Program programs[] = {
    {"orvante", orvante},
    // Its first screen is the animation's final picture, with the header line.
    {"pelumis", pelumis},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: screenshot PROGRAM OUTPUT.png [SCALE]\n");
        return 2;
    }
    const std::string name = argv[1];
    const int scale = argc == 4 ? std::atoi(argv[3]) : 1;
    for (const Program& program : programs) {
        if (name != program.name) continue;
        try {
            headless::run(program.run, {});
        } catch (const headless::ServiceFailure& failure) {
            std::fprintf(stderr, "screenshot: %s failed: %s\n", program.name, failure.what.c_str());
            return 1;
        }
        if (!write_palette_png(argv[2], headless::pixels(), screen_width, screen_height, vga_palette,
                               scale)) {
            std::fprintf(stderr, "screenshot: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "screenshot: no program called %s\n", argv[1]);
    return 2;
}
