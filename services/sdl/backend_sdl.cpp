// The window backend, through SDL2. It shows the screen scaled by whole
// multiples in the VGA palette, and turns SDL's key events into the services'
// key texts. SDL runs on the program's one thread.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/backend.h"
#include "../src/screen_state.h"
#include "twin/vga_palette.h"

// The two Xlib calls needed to notice a lost X server. Xlib's header is kept
// out: its Screen and Window types clash with the services' own.
extern "C" {
struct _XDisplay;
using XIOErrorHandler = int (*)(_XDisplay*);
XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler);
char* XDisplayString(_XDisplay* display);
}

namespace twin {

namespace {

// The palette as the streaming texture's opaque ARGB8888 texels.
constexpr std::array<std::uint32_t, 16> vga_palette_argb = [] {
    std::array<std::uint32_t, 16> argb{};
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | vga_palette[i];
    return argb;
}();

// While the program draws, input is pumped and the screen shown at least this often.
constexpr std::uint64_t busy_interval_us = 15000;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::uint64_t last_pump_us = 0;
    // A key that should bring a character: its character comes with the text
    // event that SDL sends after the key event.
    bool awaiting_text = false;
    SDL_Keysym awaited_key{};
};

Window& the_window() {
    static Window window;
    return window;
}

const char* program_name() { return program_invocation_short_name; }

[[noreturn]] void fail(const char* what, const char* why) {
    std::fprintf(stderr, "%s: %s: %s\n", program_name(), what, why);
    std::exit(1);
}

std::uint64_t now_us() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// PC keyboard set-1 scan codes, for keys that bring no character.
int set1_scan_code(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_UP: return 72;
        case SDL_SCANCODE_DOWN: return 80;
        case SDL_SCANCODE_LEFT: return 75;
        case SDL_SCANCODE_RIGHT: return 77;
        case SDL_SCANCODE_HOME: return 71;
        case SDL_SCANCODE_END: return 79;
        case SDL_SCANCODE_PAGEUP: return 73;
        case SDL_SCANCODE_PAGEDOWN: return 81;
        case SDL_SCANCODE_INSERT: return 82;
        case SDL_SCANCODE_DELETE: return 83;
        case SDL_SCANCODE_F11: return 87;
        case SDL_SCANCODE_F12: return 88;
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        default: break;
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return 59 + (code - SDL_SCANCODE_F1);
    // The main block, for a key whose character did not come (Alt held, say).
    static constexpr struct {
        SDL_Scancode sdl;
        int set1;
    } main_block[] = {
        {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_2, 3},          {SDL_SCANCODE_3, 4},
        {SDL_SCANCODE_4, 5},          {SDL_SCANCODE_5, 6},          {SDL_SCANCODE_6, 7},
        {SDL_SCANCODE_7, 8},          {SDL_SCANCODE_8, 9},          {SDL_SCANCODE_9, 10},
        {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_MINUS, 12},     {SDL_SCANCODE_EQUALS, 13},
        {SDL_SCANCODE_Q, 16},         {SDL_SCANCODE_W, 17},         {SDL_SCANCODE_E, 18},
        {SDL_SCANCODE_R, 19},         {SDL_SCANCODE_T, 20},         {SDL_SCANCODE_Y, 21},
        {SDL_SCANCODE_U, 22},         {SDL_SCANCODE_I, 23},         {SDL_SCANCODE_O, 24},
        {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
        {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_S, 31},         {SDL_SCANCODE_D, 32},
        {SDL_SCANCODE_F, 33},         {SDL_SCANCODE_G, 34},         {SDL_SCANCODE_H, 35},
        {SDL_SCANCODE_J, 36},         {SDL_SCANCODE_K, 37},         {SDL_SCANCODE_L, 38},
        {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_X, 45},
        {SDL_SCANCODE_C, 46},         {SDL_SCANCODE_V, 47},         {SDL_SCANCODE_B, 48},
        {SDL_SCANCODE_N, 49},         {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_COMMA, 51},
        {SDL_SCANCODE_PERIOD, 52},    {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_SPACE, 57},
    };
    for (const auto& [sdl, set1] : main_block)
        if (sdl == code) return set1;
    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) return scan_code::enter;
    if (code == SDL_SCANCODE_ESCAPE) return scan_code::escape;
    if (code == SDL_SCANCODE_TAB) return scan_code::tab;
    if (code == SDL_SCANCODE_BACKSPACE) return scan_code::backspace;
    return scan_code::none;
}

bool is_modifier_or_lock(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI: case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

// Right Alt is AltGr on most layouts, where it types characters; only the left
// Alt and Meta make shortcuts.
constexpr Uint16 shortcut_mods = KMOD_CTRL | KMOD_LALT | KMOD_GUI;

KeyPress press_of(const SDL_Keysym& key, char32_t character) {
    return {.scan = set1_scan_code(key.scancode),
            .character = character,
            .modifier_or_lock = is_modifier_or_lock(key.scancode),
            .control = (key.mod & KMOD_CTRL) != 0,
            .alt_or_meta = (key.mod & (KMOD_LALT | KMOD_GUI)) != 0};
}

// A character key whose text event never came: it reads as the key alone,
// with the letter for Ctrl+letter.
void settle_awaited_key(Window& w) {
    if (!w.awaiting_text) return;
    w.awaiting_text = false;
    const SDL_Keysym key = w.awaited_key;
    const bool letter = key.sym >= SDLK_a && key.sym <= SDLK_z;
    key_pressed(press_of(key, letter ? static_cast<char32_t>(key.sym) : 0));
}

void on_key_down(Window& w, const SDL_Keysym& key) {
    settle_awaited_key(w);
    const bool brings_text = !(key.mod & shortcut_mods) &&
                             ((key.sym >= 32 && key.sym < 127) ||
                              (key.scancode >= SDL_SCANCODE_KP_DIVIDE && key.scancode <= SDL_SCANCODE_KP_PERIOD));
    if (brings_text) {
        w.awaiting_text = true;
        w.awaited_key = key;
    } else {
        const bool letter = key.sym >= SDLK_a && key.sym <= SDLK_z;
        key_pressed(press_of(key, letter ? static_cast<char32_t>(key.sym) : 0));
    }
}

// The first code point of UTF-8 text, 0 if it is malformed.
char32_t first_code_point(const char* utf8) {
    const auto first = static_cast<unsigned char>(utf8[0]);
    if (first < 0x80) return first;
    const int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    if (length == 0) return 0;
    char32_t code = first & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(utf8[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

void on_text(Window& w, const char* utf8) {
    const SDL_Keysym key = w.awaiting_text ? w.awaited_key : SDL_Keysym{};
    w.awaiting_text = false;
    key_pressed(press_of(key, first_code_point(utf8)));
}

// The libraries SDL loads may print their own complaints while it looks for a
// display (Xlib about authorisation, libwayland about its runtime folder).
// They are held back during the search, so that a failure reads as one line,
// and passed on unchanged when a display opens.
struct HeldStderr {
    int saved = -1;
    std::FILE* held = nullptr;
};

HeldStderr hold_stderr() {
    std::fflush(stderr);
    HeldStderr h{dup(STDERR_FILENO), std::tmpfile()};
    if (h.saved < 0 || !h.held || dup2(fileno(h.held), STDERR_FILENO) < 0) {
        if (h.saved >= 0) close(h.saved);
        if (h.held) std::fclose(h.held);
        return {};
    }
    return h;
}

std::string release_stderr(HeldStderr h) {
    if (!h.held) return {};
    std::fflush(stderr);
    dup2(h.saved, STDERR_FILENO);
    close(h.saved);
    std::string text;
    std::rewind(h.held);
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, h.held)) > 0;) text.append(chunk, n);
    std::fclose(h.held);
    return text;
}

// Xlib calls this when the connection to the X server breaks: the server
// ended, or killed the program's connection. Xlib's own handler prints a
// paragraph and runs the exit handlers, which would talk to the dead server.
// Waiting or drawing, every call into Xlib comes here, so the program ends
// at once.
int end_on_lost_x_server(_XDisplay* display) {
    std::fprintf(stderr, "%s: lost the display: the connection to the X server at %s broke\n", program_name(),
                 XDisplayString(display));
    _exit(1);
}

bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Only the window systems the environment names are tried, X11 first as SDL
// prefers it. Left to itself SDL would settle for a driver that shows nothing.
void open_video() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");  // whole pixels, never blurred
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");                 // a present never waits for the screen
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");      // the programs wait for keys for ever
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");           // see end_on_break_signals
    std::string where;
    if (!is_set("SDL_VIDEODRIVER")) {
        const bool x11 = is_set("DISPLAY");
        const bool wayland = is_set("WAYLAND_DISPLAY");
        if (!x11 && !wayland) fail("cannot open a display", "neither DISPLAY nor WAYLAND_DISPLAY is set");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
        if (x11) where = std::string(" at DISPLAY=") + std::getenv("DISPLAY");
    }
    const HeldStderr held = hold_stderr();
    const bool opened = SDL_Init(SDL_INIT_VIDEO) == 0;
    const std::string complaints = release_stderr(held);
    if (opened) {
        std::fputs(complaints.c_str(), stderr);
    } else {
        std::string reason = SDL_GetError() + where;
        const std::string first_line = complaints.substr(0, complaints.find('\n'));
        if (!first_line.empty()) reason += " (" + first_line + ")";
        fail("cannot open a display", reason.c_str());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        fail("cannot open a display", (std::string("the \"") + driver + "\" video driver shows nothing").c_str());
    if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(end_on_lost_x_server);
}

// Ctrl+C in the terminal and SIGTERM end the program at once, drawing or
// waiting. The window system takes the window away with the connection, so
// leaving straight from the handler is as clean as end_program. (SDL's own
// handlers post a quit event that a wait can miss when the signal comes just
// before it blocks.) A signal the launcher chose to ignore stays ignored.
void end_on_signal(int) { _exit(0); }

void end_on_break_signals() {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = end_on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

void present(Window& w, const Screen& screen) {
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w.texture, nullptr, &texels, &pitch) != 0)
        fail("cannot update the window", SDL_GetError());
    for (int row = 0; row < screen_height; ++row) {
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + row * pitch);
        const std::uint8_t* in = &screen.pixels[static_cast<std::size_t>(row * screen_width)];
        for (int column = 0; column < screen_width; ++column) out[column] = vga_palette_argb[in[column] & 15];
    }
    SDL_UnlockTexture(w.texture);

    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(w.renderer, &output_width, &output_height) != 0)
        fail("cannot update the window", SDL_GetError());
    const int scale = std::max(1, std::min(output_width / screen_width, output_height / screen_height));
    const SDL_Rect target{(output_width - screen_width * scale) / 2, (output_height - screen_height * scale) / 2,
                          screen_width * scale, screen_height * scale};
    if (SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255) != 0 || SDL_RenderClear(w.renderer) != 0 ||
        SDL_RenderCopy(w.renderer, w.texture, nullptr, &target) != 0)
        fail("cannot update the window", SDL_GetError());
    SDL_RenderPresent(w.renderer);
}

void handle(Window& w, const Screen& screen, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            backend_end();
        case SDL_KEYDOWN:
            on_key_down(w, event.key.keysym);
            break;
        case SDL_TEXTINPUT:
            on_text(w, event.text.text);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                present(w, screen);
            break;
        default:
            break;
    }
}

// Handles every event that is waiting, then settles a key whose text did not
// follow it in the same batch.
void pump(Window& w, const Screen& screen) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(w, screen, event);
    settle_awaited_key(w);
    w.last_pump_us = now_us();
}

}  // namespace

void backend_open(const Screen& screen) {
    Window& w = the_window();
    end_on_break_signals();
    // A write to an X server that has just gone would otherwise end the
    // program silently by SIGPIPE; ignored, it fails and Xlib reports it.
    signal(SIGPIPE, SIG_IGN);
    open_video();
    // Hidden until the renderer is made: an OpenGL renderer makes SDL create
    // the window a second time, which would show as a flash.
    w.window = SDL_CreateWindow(program_name(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen_width,
                                screen_height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w.window) fail("cannot open a window", SDL_GetError());
    SDL_SetWindowMinimumSize(w.window, screen_width, screen_height);
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.renderer) fail("cannot draw in the window", SDL_GetError());
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_width,
                                  screen_height);
    if (!w.texture) fail("cannot draw in the window", SDL_GetError());
    SDL_ShowWindow(w.window);
    SDL_StartTextInput();
    present(w, screen);
    w.last_pump_us = now_us();
}

void backend_present(const Screen& screen) { present(the_window(), screen); }

void backend_keys_changed(const Screen&) {}

void backend_drawing_done(const Screen& screen) {
    Window& w = the_window();
    if (now_us() - w.last_pump_us < busy_interval_us) return;
    pump(w, screen);
    present(w, screen);
}

void backend_wait_for_input(const Screen& screen) {
    Window& w = the_window();
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) fail("lost the display", SDL_GetError());
    handle(w, screen, event);
    pump(w, screen);
}

std::uint64_t backend_now_us() { return now_us(); }

void backend_sleep_until(const Screen& screen, std::uint64_t deadline_us) {
    Window& w = the_window();
    for (std::uint64_t now = now_us(); now < deadline_us; now = now_us()) {
        const auto timeout_ms = static_cast<int>(std::min<std::uint64_t>((deadline_us - now + 999) / 1000, INT_MAX));
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout_ms)) handle(w, screen, event);
        pump(w, screen);
    }
}

void backend_end() {
    Window& w = the_window();
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    SDL_Quit();
    std::exit(0);
}

void backend_fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", program_name(), what);
    std::exit(1);
}

}  // namespace twin
