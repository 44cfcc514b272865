// The browser backend: the screen is painted on the page's canvas in the VGA
// palette and keys come from the canvas's key events. The program runs on the
// page's one thread; waits and pauses hand it back to the browser through
// Asyncify, so the page stays responsive and an idle program costs nothing.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../src/backend.h"
#include "../src/screen_state.h"
#include "twin/vga_palette.h"
#include "web_keys.h"

// The page side, in backend_web.js.
extern "C" {
void web_open(int width, int height);
void web_present(const std::uint8_t* rgba);
int web_pending_keys();
int web_take_key(char* name, int size);
void web_wait_for_key();  // sleeps until a key press; named in ASYNCIFY_IMPORTS
void web_blank();
}

namespace twin {

namespace {

// The palette as canvas RGBA bytes, read as one little-endian word.
constexpr std::array<std::uint32_t, 16> vga_palette_rgba = [] {
    std::array<std::uint32_t, 16> rgba{};
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const std::uint32_t rgb = vga_palette[i];
        rgba[i] = 0xFF000000u | (rgb & 0x0000FF) << 16 | (rgb & 0x00FF00) | (rgb & 0xFF0000) >> 16;
    }
    return rgba;
}();

// Bits of web_take_key's result, beside the name's length.
constexpr int control_held = 1 << 16;
constexpr int command_held = 1 << 17;
constexpr int name_length_mask = control_held - 1;

std::array<std::uint32_t, screen_width * screen_height>& canvas_pixels() {
    static std::array<std::uint32_t, screen_width * screen_height> pixels{};
    return pixels;
}

// Records every key the page has queued since the last pump, oldest first.
void pump() {
    char name[64];
    while (web_pending_keys() > 0) {
        const int taken = web_take_key(name, sizeof name);
        const int length = taken & name_length_mask;
        const BrowserKey key{std::string_view(name, static_cast<std::size_t>(length)), (taken & control_held) != 0,
                             (taken & command_held) != 0};
        key_pressed(web_key_press(key));
    }
}

}  // namespace

void backend_open(const Screen& screen) {
    web_open(screen_width, screen_height);
    backend_present(screen);
}

void backend_present(const Screen& screen) {
    auto& out = canvas_pixels();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = vga_palette_rgba[screen.pixels[i] & 15];
    web_present(reinterpret_cast<const std::uint8_t*>(out.data()));
}

void backend_keys_changed(const Screen&) {}

// No key can come while the program draws: the page only hears of them when
// the program hands the thread back, in a wait or a pause.
void backend_drawing_done(const Screen&) {}

void backend_wait_for_input(const Screen&) {
    if (web_pending_keys() == 0) web_wait_for_key();
    pump();
}

std::uint64_t backend_now_us() { return static_cast<std::uint64_t>(emscripten_get_now() * 1000.0); }

void backend_sleep_until(const Screen&, std::uint64_t deadline_us) {
    for (std::uint64_t now = backend_now_us(); now < deadline_us; now = backend_now_us()) {
        emscripten_sleep(static_cast<unsigned>((deadline_us - now + 999) / 1000));
        pump();
    }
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
