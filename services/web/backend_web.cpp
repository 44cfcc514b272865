// The browser backend: the screen is painted on the page's canvas in the
// palette the page chose, and each key press on the page goes to the core as
// it comes. The program runs on one thread, in a worker of its own where the
// page could give it the canvas, else on the page's; waits and pauses hand
// that thread back to the browser through Asyncify, so the page stays
// responsive and an idle program costs nothing.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "twin/backend.h"
#include "twin/program.h"
#include "twin/services.h"
#include "twin/vga_palette.h"
#include "web_keys.h"

// The page side, in backend_web.js.
extern "C" {
// Returns the palette the page asks for, counted in twin::palettes.
int web_open(int width, int height);
void web_present(const std::uint8_t* rgba, int x, int y, int width, int height);  // puts that rectangle on the canvas
void web_keys_changed(const char* next_key_name);                                 // "" when the queue is empty
// The text grid's cells, rows x columns characters, for the page, once as
// each wait for a key begins.
void web_show_text(const char* printed, int rows, int columns);
// Sleeps until a key press; named in ASYNCIFY_IMPORTS. Asyncify calls it a
// second time as the program wakes, so it does nothing else.
void web_wait_for_key();
void web_blank();
}

namespace twin {

namespace {

// A palette as canvas RGBA bytes, each colour read as one little-endian word.
using CanvasColours = std::array<std::uint32_t, 16>;

constexpr CanvasColours canvas_colours(const PaletteColours& colours) {
    CanvasColours rgba{};
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const Rgb rgb = palette_rgb(static_cast<int>(i), colours);
        rgba[i] = 0xFF000000u | std::uint32_t{rgb.blue} << 16 | std::uint32_t{rgb.green} << 8 | rgb.red;
    }
    return rgba;
}

// The canvas colours of a palette counted in twin::palettes, as the page counts its choices.
CanvasColours palette_canvas_colours(int palette) {
    return canvas_colours(palettes[static_cast<std::size_t>(palette) % palettes.size()].colours);
}

struct Shown {
    bool open = false;
    CanvasColours colours = canvas_colours(vga_palette);
    // The colour numbers the canvas shows, to find where a painted row differs.
    std::array<std::uint8_t, screen_width * screen_height> numbers{};
    std::string next_key;  // as the page last heard it
};

Shown& shown() {
    static Shown state;
    return state;
}

std::array<std::uint32_t, screen_width * screen_height>& canvas_pixels() {
    static std::array<std::uint32_t, screen_width * screen_height> pixels{};
    return pixels;
}

// Puts the painted rows on the canvas. Each run of painted rows goes as one rectangle, only
// as wide as its pixels differ from the canvas's: a row is marked for a single
// pixel drawn in it, often in the colour it had. The rows are compared a word
// at a time, so that a frame costs what it changes rather than what it paints.
void put_on_canvas(const Picture& picture, const ChangedRows& changed) {
    Shown& state = shown();
    auto& out = canvas_pixels();
    const auto* rgba = reinterpret_cast<const std::uint8_t*>(out.data());
    std::size_t row = 0;
    while (row < screen_height) {
        if (!changed[row]) {
            ++row;
            continue;
        }
        std::size_t left = screen_width, right = 0, top = screen_height, bottom = 0;
        for (; row < screen_height && changed[row]; ++row) {
            const std::size_t start = row * screen_width;
            const Columns differing = differing_columns(&picture.pixels[start], &state.numbers[start]);
            if (differing.empty()) continue;
            const auto from = static_cast<std::size_t>(differing.first);
            const auto to = static_cast<std::size_t>(differing.end);
            for (std::size_t x = from; x < to; ++x) {
                const std::uint8_t number = picture.pixels[start + x];
                state.numbers[start + x] = number;
                out[start + x] = state.colours[number & 15];
            }
            left = std::min(left, from);
            right = std::max(right, to);
            top = std::min(top, row);
            bottom = row + 1;
        }
        if (left < right)
            web_present(rgba, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top));
    }
}

}  // namespace

// The canvas starts all in colour 0, as a program's first picture mostly is:
// then only the rows that differ from that are converted, not every pixel,
// which the first time the module's code runs (not yet optimised) costs
// several milliseconds before the first picture.
void backend_open(const Picture& picture) {
    Shown& state = shown();
    state.open = true;
    const int palette = web_open(screen_width, screen_height);
    state.colours = palette_canvas_colours(palette);
    state.numbers.fill(0);
    auto& out = canvas_pixels();
    out.fill(state.colours[0]);
    web_present(reinterpret_cast<const std::uint8_t*>(out.data()), 0, 0, screen_width, screen_height);
    ChangedRows every_row;
    every_row.fill(true);
    put_on_canvas(picture, every_row);
}

// With the picture, the page hears which key is read next when that changed.
void backend_present(const Picture& picture, const ChangedRows& changed) {
    Shown& state = shown();
    if (std::string name = next_key_name(); name != state.next_key) {
        web_keys_changed(name.c_str());
        state.next_key = std::move(name);
    }
    put_on_canvas(picture, changed);
}

// Keys are handed in by the page as they come, which it can only do when the
// program hands the thread back, in a wait or a pause.
bool backend_drawing_done() { return false; }

void backend_wait_for_input() {
    web_show_text(printed_text().data(), text_rows, text_columns);
    web_wait_for_key();
}

std::uint64_t backend_now_us() { return static_cast<std::uint64_t>(emscripten_get_now() * 1000.0); }

void backend_sleep_until(std::uint64_t deadline_us) {
    for (std::uint64_t now = backend_now_us(); now < deadline_us; now = backend_now_us())
        emscripten_sleep(static_cast<unsigned>((deadline_us - now + 999) / 1000));
}

void backend_end() {
    web_blank();
    emscripten_force_exit(0);
}

void backend_fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    web_blank();
    emscripten_force_exit(1);
}

}  // namespace twin

// The two buffers (0: the code, 1: the key) the page writes a press's names in,
// as UTF-8 ending in a zero, for web_key_down; 64 bytes each, more than any
// key's name.
extern "C" EMSCRIPTEN_KEEPALIVE char* web_key_text(int which) {
    static std::array<std::array<char, 64>, 2> texts{};
    return texts[static_cast<std::size_t>(which & 1)].data();
}

// Every key press on the page, in the order pressed: `code` and `key` are the
// KeyboardEvent's, as UTF-8; `control` and `alt_or_meta` are 1 when held.
extern "C" EMSCRIPTEN_KEEPALIVE void web_key_down(const char* code, const char* key, int control, int alt_or_meta) {
    twin::key_pressed(twin::web_key_press({code, key, control != 0, alt_or_meta != 0}));
}

// Shows the screen in another palette from now on: what the canvas shows,
// recoloured at once from its colour numbers.
extern "C" EMSCRIPTEN_KEEPALIVE void web_use_palette(int palette) {
    twin::Shown& shown = twin::shown();
    shown.colours = twin::palette_canvas_colours(palette);
    if (!shown.open) return;  // not open yet: it opens in the page's palette
    auto& out = twin::canvas_pixels();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = shown.colours[shown.numbers[i] & 15];
    web_present(reinterpret_cast<const std::uint8_t*>(out.data()), 0, 0, twin::screen_width, twin::screen_height);
}

// The page starts the program once its module has loaded.
int main() { twin::program_main(); }
