// What a program shows first, worked out by the page's build so that the page
// can paint it before the program's module has arrived: the program runs on
// the headless services until its first wait for a key or its first pause,
// whichever comes first, and the screen then is written as 640 x 480 colour
// numbers, one byte a pixel, row-major. Built with emscripten for node.
//   first_picture orvante|pelumis OUTPUT
//   first_picture --palettes OUTPUT    the palettes' table as JSON, in its order:
//     [{"name": "standard", "colours": [0xRRGGBB as numbers, by colour number]}, ...]
//   first_picture --scale-rule OUTPUT  the picture's scale rule as the page looks it up:
//     {"whole_kept_up_to": [F1, F2, ...]}, the largest fit at which whole scale
//     1, 2, ... is kept; every whole scale past the list is kept at any fit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "programs.h"
#include "twin/headless.h"
#include "twin/scale_rule.h"
#include "twin/vga_palette.h"

using namespace twin;

namespace {

const char* output_path = nullptr;

void write_or_fail(std::string_view bytes) {
    std::FILE* out = std::fopen(output_path, "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (!out || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "first_picture: cannot write %s\n", output_path);
        std::exit(1);
    }
}

// The program's run ends here, at the first moment it hands the screen to a
// backend to show and waits: nothing after it is the first picture.
[[noreturn]] void write_screen_and_exit() {
    const Picture& screen = headless::screen();
    write_or_fail({reinterpret_cast<const char*>(screen.pixels.data()), screen.pixels.size()});
    std::exit(0);
}

std::string palettes_json() {
    std::string json = "[";
    for (const NamedPalette& palette : palettes) {
        json +=
            (json.size() > 1 ? ", {\"name\": \"" : "{\"name\": \"") + std::string(palette.name) + "\", \"colours\": [";
        for (std::size_t i = 0; i < palette.colours.size(); ++i)
            json += (i ? ", " : "") + std::to_string(palette.colours[i]);
        json += "]}";
    }
    return json + "]\n";
}

// twin::chosen_scale's own boundaries, found by halving down to neighbouring
// doubles, so that the page's lookup chooses as the window does.
std::string scale_rule_json() {
    std::string json = "{\"whole_kept_up_to\": [";
    for (double whole = 1; chosen_scale(std::nextafter(whole + 1, 0.0)) != whole; ++whole) {
        double kept = whole, dropped = std::nextafter(whole + 1, 0.0);
        for (double middle = kept + (dropped - kept) / 2; middle != kept && middle != dropped;
             middle = kept + (dropped - kept) / 2)
            (chosen_scale(middle) == whole ? kept : dropped) = middle;
        char number[32];
        std::snprintf(number, sizeof number, "%s%.17g", whole > 1 ? ", " : "", kept);
        json += number;
    }
    return json + "]}\n";
}

}  // namespace

// clang 15 and later name a main that takes arguments __main_argc_argv on
// WebAssembly; an emscripten older than that clang (Ubuntu 24.04's 3.1.6)
// then finds no main, drops it as unused, and the module exits 0 having run
// nothing. Exported as main, it runs with every emscripten.
__attribute__((export_name("main"))) int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: first_picture orvante|pelumis|--palettes|--scale-rule OUTPUT\n");
        return 2;
    }
    output_path = argv[2];
    const std::string_view name = argv[1];
    if (name == "--palettes") {
        write_or_fail(palettes_json());
        return 0;
    }
    if (name == "--scale-rule") {
        write_or_fail(scale_rule_json());
        return 0;
    }
    const Program* program = find_program(name);
    if (!program) {
        std::fprintf(stderr, "first_picture: no program called %s\n", argv[1]);
        return 2;
    }
    // One press, so late that only a wait reaches it: the wait takes it at once.
    const headless::Press at_first_wait{1e15, "", write_screen_and_exit};
    headless::RunOptions at_first_pause{.on_pause = [](double) { write_screen_and_exit(); }};
    try {
        headless::run(program->main_loop, {at_first_wait}, at_first_pause);
    } catch (const headless::ServiceFailure& failure) {
        std::fprintf(stderr, "first_picture: %s failed: %s\n", argv[1], failure.what.c_str());
        return 1;
    }
    std::fprintf(stderr, "first_picture: %s ended before it showed a picture\n", argv[1]);
    return 1;
}
