// The window backend: its start from main, the core's calls to a backend,
// and the events between them, from SDL2 on X11 or from the window's own
// Wayland client.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "display.h"
#include "held_stderr.h"
#include "keys_sdl.h"
#include "messages.h"
#include "twin/backend.h"
#include "twin/process.h"
#include "twin/window.h"
#include "wayland_window.h"
#include "window.h"
#include "window_options.h"
#include "x11_extras.h"

namespace twin {

namespace {

std::uint64_t now_us() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// While the program draws, input is pumped and the screen shown at least this often.
constexpr std::uint64_t busy_interval_us = 15000;

std::uint64_t& last_pump_us() {
    static std::uint64_t at = 0;
    return at;
}

bool& on_wayland() {
    static bool wayland = false;
    return wayland;
}

WindowOptions& options_taken() {
    static WindowOptions options;
    return options;
}

// Ctrl+C in the terminal and SIGTERM end the program at once, drawing or
// waiting. The window system takes the window away with the connection, so
// leaving straight from the handler is as clean as end_program. (SDL's own
// handlers post a quit event that a wait can miss when the signal comes just
// before it blocks.) A signal the launcher chose to ignore stays ignored.
void end_on_signal(int) { _exit(0); }

void end_on_break_signals() {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction previous{};
        if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action{};
        action.sa_handler = end_on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

// The keys SDL holds as down: after a focus change, those it found down.
std::vector<SDL_Scancode> keys_down() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    std::vector<SDL_Scancode> down;
    for (int code = 0; code < count; ++code)
        if (state[code]) down.push_back(static_cast<SDL_Scancode>(code));
    return down;
}

void handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: backend_end();
        case SDL_KEYDOWN: on_key_down(event.key.keysym, now_us()); break;
        case SDL_KEYUP: on_key_up(event.key.keysym.scancode); break;
        case SDL_TEXTINPUT: on_text(event.text.text); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) on_focus_gained(keys_down(), now_us());
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                repaint();
            break;
        default: break;
    }
}

// Handles every event that is waiting, then records a held key whose text
// did not come in time.
void pump() {
    if (on_wayland()) {
        pump_wayland();
        last_pump_us() = now_us();
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    last_pump_us() = now_us();
    settle_late_key(last_pump_us());
}

// Waits for an event until `deadline_us` (0: for ever), and for no longer
// than a held key's patience; then pumps.
void wait_and_pump(std::uint64_t deadline_us) {
    if (on_wayland()) {
        wait_on_wayland(deadline_us);
        last_pump_us() = now_us();
        return;
    }
    const std::uint64_t late = late_key_deadline_us();
    if (late != 0) deadline_us = deadline_us == 0 ? late : std::min(deadline_us, late);
    SDL_Event event;
    bool got = false;
    if (deadline_us == 0) {
        got = SDL_WaitEvent(&event) != 0;
        if (!got) fail("lost the display", sdl_reason("waiting for events"));
    } else {
        const std::uint64_t now = now_us();
        const std::uint64_t left_ms = deadline_us > now ? (deadline_us - now + 999) / 1000 : 0;
        got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::uint64_t>(left_ms, INT_MAX))) != 0;
    }
    if (got) handle(event);
    pump();
}

}  // namespace

void start_window(int argc, char** argv) {
    hold_closed_standard_descriptors(StandIn::null_device);
    std::vector<std::string> arguments;
    if (argc > 1 && argv) arguments.assign(argv + 1, argv + argc);
    options_taken() = take_window_options(arguments);
    end_on_break_signals();
    // A write to an X server that has just gone would otherwise end the
    // program silently by SIGPIPE; ignored, it fails and Xlib reports it.
    signal(SIGPIPE, SIG_IGN);
}

void backend_open(const Picture& picture) {
    on_wayland() = chosen_window_system() == WindowSystem::wayland;
    if (on_wayland()) {
        open_wayland_window(options_taken(), picture);
    } else {
        open_display();
        open_window(options_taken(), picture);
        SDL_StartTextInput();
    }
    last_pump_us() = now_us();
}

// With the picture, a hint of which key is read next while keys wait in the
// queue, in the title and the window's margin.
void backend_present(const Picture& picture, const ChangedRows& changed) {
    const std::string name = next_key_name();
    const std::string hint = name.empty() ? "" : "next key: " + name;
    const std::string title = hint.empty() ? program_name() : program_name() + (" \u00B7 " + hint);
    if (on_wayland()) {
        present_on_wayland(picture, changed, title, hint);
        return;
    }
    set_title(title);
    set_hint(hint);
    present(picture, changed);
}

bool backend_drawing_done() {
    if (now_us() - last_pump_us() < busy_interval_us) return false;
    pump();
    return true;
}

void backend_wait_for_input() { wait_and_pump(0); }

std::uint64_t backend_now_us() { return now_us(); }

// A clock set back during the pause ends it: it would otherwise last as long
// as the step, where ending early costs at most the rest of one frame.
void backend_sleep_until(std::uint64_t deadline_us) {
    const std::uint64_t start = now_us();
    for (std::uint64_t now = start; now < deadline_us && now >= start; now = now_us()) wait_and_pump(deadline_us);
}

void backend_end() {
    if (on_wayland()) {
        close_wayland_window();
        std::exit(0);
    }
    ignore_x_errors_from_now();
    close_window();
    SDL_Quit();
    std::exit(0);
}

void backend_fail(const char* what) {
    say(what);
    std::exit(1);
}

}  // namespace twin
