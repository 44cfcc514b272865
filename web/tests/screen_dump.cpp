// Writes the screen a program leaves on the headless backend, as 640 x 480
// colour numbers, one byte a pixel, row-major: what the page must show too.
//   web_screen_dump orvante|pelumis OUTPUT [MS:KEY ...]
//   web_screen_dump orvante|pelumis OUTPUT --first-pause    the screen at the
//     program's first pause, the first frame of an animation
// Each MS:KEY is a press at that moment of the virtual clock; an empty KEY is
// a modifier pressed alone.
//   web_screen_dump --chosen-scales FIT...    the window's scale for each
//     largest fit, one a line, for the page's own lookup to be held against
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs.h"
#include "twin/headless.h"
#include "twin/scale_rule.h"

using namespace twin;

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--chosen-scales") {
        for (int i = 2; i < argc; ++i) std::printf("%.17g\n", chosen_scale(std::strtod(argv[i], nullptr)));
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: web_screen_dump orvante|pelumis OUTPUT [MS:KEY ...]\n");
        return 2;
    }
    const Program* program = find_program(argv[1]);
    if (!program) {
        std::fprintf(stderr, "web_screen_dump: no program called %s\n", argv[1]);
        return 2;
    }
    struct FirstPause {};
    headless::RunOptions options;
    if (argc == 4 && std::string(argv[3]) == "--first-pause") {
        options.on_pause = [](double) { throw FirstPause{}; };
        --argc;
    }
    std::vector<headless::Press> presses;
    for (int i = 3; i < argc; ++i) {
        const std::string press = argv[i];
        const auto colon = press.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "web_screen_dump: %s is not MS:KEY\n", argv[i]);
            return 2;
        }
        presses.push_back({std::strtod(press.substr(0, colon).c_str(), nullptr), press.substr(colon + 1)});
    }

    try {
        headless::run(program->main_loop, presses, options);
    } catch (const FirstPause&) {
    } catch (const headless::ServiceFailure& failure) {
        std::fprintf(stderr, "web_screen_dump: %s failed: %s\n", argv[1], failure.what.c_str());
        return 1;
    }
    const Picture screen = headless::screen();
    std::FILE* out = std::fopen(argv[2], "wb");
    const bool written = out && std::fwrite(screen.pixels.data(), 1, screen.pixels.size(), out) == screen.pixels.size();
    if (!out || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "web_screen_dump: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
