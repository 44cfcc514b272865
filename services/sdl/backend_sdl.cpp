// The window backend: its start from main, the core's calls to a backend,
// and the events between them, from SDL2 on X11 or from the window's own
// Wayland client.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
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
// before it blocks.) The status is 128 + the signal's number, as a shell
// reports a program the signal ended, so a script can tell an interrupted
// run from one the user ended with the space bar. A signal the launcher
// chose to ignore stays ignored.
void end_on_signal(int signal_number) { _exit(128 + signal_number); }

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

// The descriptors the window takes beyond the standard three, at most: the
// connection to the display and the two that hold the libraries' complaints
// back, and one that a library may open as it starts.
constexpr int descriptors_needed = 4;

// A limit on open files too low for the window (ulimit -n), named as such:
// the libraries would only say that no display is there.
void refuse_too_few_descriptors() {
    int opened[descriptors_needed];
    int free_descriptors = 0;
    while (free_descriptors < descriptors_needed &&
           (opened[free_descriptors] = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) >= 0)
        ++free_descriptors;
    const int error = errno;
    for (int i = 0; i < free_descriptors; ++i) close(opened[i]);
    if (free_descriptors == descriptors_needed || error != EMFILE) return;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const auto needed = limit.rlim_cur + static_cast<rlim_t>(descriptors_needed - free_descriptors);
    fail("cannot open a display", "the limit on open files (ulimit -n) is " + std::to_string(limit.rlim_cur) +
                                      ", too low: the window needs " + std::to_string(needed));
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

// SDL keeps up to 65535 events waiting, and their memory for good once
// used. Beyond this many, input that keeps coming is dropped as it comes
// (far more than a user types between two pumps), and a pump handles no
// more than this many, so a flood from the display side costs little memory
// and holds the program for a bounded time.
constexpr int events_bound = 1024;

// The events waiting in SDL's queue, counted as the filter lets them in and
// as they are handled, and counted again at each pump.
int& events_waiting() {
    static int count = 0;
    return count;
}

bool is_input(Uint32 type) {
    return (type >= SDL_KEYDOWN && type <= SDL_KEYMAPCHANGED) || (type >= SDL_MOUSEMOTION && type <= SDL_MOUSEWHEEL) ||
           type == SDL_SYSWMEVENT;
}

int SDLCALL keep_unless_flooded(void*, SDL_Event* event) {
    if (events_waiting() >= events_bound && is_input(event->type)) return 0;
    ++events_waiting();
    return 1;
}

void handle(const SDL_Event& event) {
    events_waiting() = std::max(0, events_waiting() - 1);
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

// Handles the events that are waiting, up to the bound, then records a held
// key whose text did not come in time.
void pump() {
    if (on_wayland()) {
        pump_wayland();
        last_pump_us() = now_us();
        return;
    }
    SDL_PumpEvents();
    std::array<SDL_Event, 64> events;
    for (int handled = 0, got = 0;
         handled < events_bound && (got = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_GETEVENT,
                                                         SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;
         handled += got)
        for (int i = 0; i < got; ++i) handle(events[static_cast<std::size_t>(i)]);
    events_waiting() = std::max(0, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT));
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
    refuse_too_few_descriptors();
    on_wayland() = chosen_window_system() == WindowSystem::wayland;
    if (on_wayland()) {
        open_wayland_window(options_taken(), picture);
    } else {
        open_display();
        SDL_SetEventFilter(keep_unless_flooded, nullptr);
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
