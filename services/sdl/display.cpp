// Opening the display: only a window system that shows a window, with every
// way of failing ending in one line and status 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "window_backend.h"
// After the services' headers: Xlib's macros (KeyPress, None) would rename their names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace twin {

namespace {

// The drivers that show a window; SDL would also settle for ones that show
// nothing (dummy, offscreen, evdev) and wait for ever.
constexpr std::string_view window_drivers[] = {"x11", "wayland"};
// A driver that shows a picture but has not been tried with these programs:
// the console's own display, without a window system.
constexpr std::string_view untested_driver = "kmsdrm";

bool shows_a_window(std::string_view driver) {
    for (const std::string_view known : window_drivers)
        if (driver == known) return true;
    return false;
}

// The drivers SDL is asked to try, for messages: what SDL_VIDEODRIVER or the
// session chose.
std::string& drivers_tried() {
    static std::string drivers;
    return drivers;
}

// Where the one-line messages go: the real stderr, also while the libraries'
// own complaints are held back.
int& message_fd() {
    static int fd = STDERR_FILENO;
    return fd;
}

void write_all(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

void say(const std::string& line) {
    const std::string text = std::string(program_name()) + ": " + line + "\n";
    write_all(message_fd(), text.data(), text.size());
}

// The libraries SDL loads may print their own complaints while it looks for a
// display (Xlib about authorisation, libwayland about its runtime folder).
// They are held back in memory during the search, so that a failure reads as
// one line, and passed on unchanged when a display opens.
struct HeldStderr {
    int saved = -1;
    int held = -1;
};

// A sanitizer's report goes where it is pointed, not through the held stderr
// (weak: present only in a sanitizer build).
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

void point_sanitizer_reports_at(int fd) {
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
}

// A library that crashes, or a signal that ends the program, while stderr is
// held would end it without a word: then what was held is passed on, with a
// line naming the signal, and the signal ends the program as it would have.
struct SignalWhileHeld {
    HeldStderr held;
    char line_start[200] = "";  // "name: cannot open a display: "
    char line_end[300] = "";    // " while SDL opened the ... video driver\n"
    struct sigaction previous[NSIG] = {};
    bool caught[NSIG] = {};
};

SignalWhileHeld& signal_while_held() {
    static SignalWhileHeld state;
    return state;
}

// Only async-signal-safe calls: the process may be anywhere inside SDL.
void speak_and_end(int signal_number, siginfo_t* info, void*) {
    SignalWhileHeld& state = signal_while_held();
    dup2(state.held.saved, STDERR_FILENO);
    char chunk[512];
    for (off_t at = 0;;) {
        const ssize_t n = pread(state.held.held, chunk, sizeof chunk, at);
        if (n <= 0) break;
        write_all(STDERR_FILENO, chunk, static_cast<std::size_t>(n));
        at += n;
    }
    write_all(STDERR_FILENO, state.line_start, std::strlen(state.line_start));
    const char* name = sigabbrev_np(signal_number);
    write_all(STDERR_FILENO, "SIG", 3);
    write_all(STDERR_FILENO, name ? name : "?", name ? std::strlen(name) : 1);
    write_all(STDERR_FILENO, state.line_end, std::strlen(state.line_end));
    // The handler before this one (the default, or a sanitizer's) takes over:
    // a fault returns to the faulting instruction and meets it again, a sent
    // signal is sent again.
    sigaction(signal_number, &state.previous[signal_number], nullptr);
    if (info->si_code <= 0) raise(signal_number);
}

// Every signal whose default ends the process, but those the program
// already ends on by itself (SIGINT, SIGTERM) or ignores (SIGPIPE).
bool ends_the_process(int signal_number) {
    switch (signal_number) {
        case SIGINT:
        case SIGTERM:
        case SIGPIPE:
        case SIGKILL:
        case SIGSTOP:
        case SIGCHLD:
        case SIGCONT:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGURG:
        case SIGWINCH: return false;
        default:
            // glibc keeps the numbers between the classic signals and SIGRTMIN for itself.
            return signal_number <= SIGSYS || (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX);
    }
}

void speak_on_signals(const HeldStderr& held) {
    SignalWhileHeld& state = signal_while_held();
    state.held = held;
    std::snprintf(state.line_start, sizeof state.line_start, "%s: cannot open a display: signal ", program_name());
    std::snprintf(state.line_end, sizeof state.line_end, " while SDL started the \"%s\" video driver%s\n",
                  drivers_tried().c_str(), drivers_tried().find(',') != std::string::npos ? "s" : "");
    struct sigaction action{};
    action.sa_sigaction = speak_and_end;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        state.caught[signal_number] = false;
        if (!ends_the_process(signal_number)) continue;
        if (sigaction(signal_number, nullptr, &state.previous[signal_number]) != 0 ||
            state.previous[signal_number].sa_handler == SIG_IGN)
            continue;
        state.caught[signal_number] = sigaction(signal_number, &action, nullptr) == 0;
    }
}

void stop_speaking_on_signals() {
    SignalWhileHeld& state = signal_while_held();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (state.caught[signal_number]) sigaction(signal_number, &state.previous[signal_number], nullptr);
}

HeldStderr hold_stderr() {
    std::fflush(stderr);
    HeldStderr h{fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3), memfd_create("held-stderr", MFD_CLOEXEC)};
    if (h.saved < 0 || h.held < 0 || dup2(h.held, STDERR_FILENO) < 0) {
        if (h.saved >= 0) close(h.saved);
        if (h.held >= 0) close(h.held);
        return {};
    }
    message_fd() = h.saved;
    point_sanitizer_reports_at(h.saved);
    speak_on_signals(h);
    return h;
}

std::string release_stderr(HeldStderr h) {
    if (h.held < 0) return {};
    std::fflush(stderr);
    stop_speaking_on_signals();
    dup2(h.saved, STDERR_FILENO);
    point_sanitizer_reports_at(STDERR_FILENO);
    close(h.saved);
    message_fd() = STDERR_FILENO;
    std::string text;
    char chunk[512];
    for (off_t at = 0;;) {
        const ssize_t n = pread(h.held, chunk, sizeof chunk, at);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
    close(h.held);
    return text;
}

// Xlib calls this when the connection to the X server breaks: the server
// ended, or killed the program's connection, during start-up or later.
// Xlib's own handler prints a paragraph and runs the exit handlers, which
// would talk to the dead server. Waiting or drawing, every call into Xlib
// comes here, so the program ends at once.
int end_on_lost_x_server(Display* display) {
    say(std::string("lost the display: the connection to the X server at ") + XDisplayString(display) + " broke");
    _exit(1);
}

// While the program ends, the window may already be gone (destroyed from
// outside, as a window manager may): refusals of the last requests are moot.
// A flag, not only a handler, since SDL puts back the handler it found at
// start when it closes its connection, and errors still pending come then.
bool& ending() {
    static bool flag = false;
    return flag;
}

// A request the X server refused. SDL catches the ones it expects on its
// own; any other would end the program in Xlib's paragraph.
int end_on_x_error(Display* display, XErrorEvent* error) {
    if (ending()) return 0;
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    // The request by its name, as Xlib's own message gives it.
    char request[64] = "";
    const std::string code = std::to_string(error->request_code);
    XGetErrorDatabaseText(display, "XRequest", code.c_str(), code.c_str(), request, sizeof request);
    say(std::string("cannot use the display: the X server refused a request (") + request + "): " + text);
    _exit(1);
}

bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// The screen number in DISPLAY ("host:0.1" is screen 1), 0 when none.
int x_screen_asked() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    if (!dot || dot[1] < '0' || dot[1] > '9') return 0;
    return std::atoi(dot + 1);
}

// A driver list as SDL_VIDEODRIVER gives it ("x11" or "x11,wayland"), refused
// unless every driver in it shows a window.
void refuse_drivers_without_a_window(std::string_view drivers) {
    for (std::size_t start = 0; start <= drivers.size();) {
        const std::size_t end = std::min(drivers.find(',', start), drivers.size());
        const std::string_view driver = drivers.substr(start, end - start);
        if (driver == untested_driver)
            fail("cannot open a display",
                 "the \"" + std::string(driver) +
                     "\" video driver is not supported yet: it is untested (use x11 or wayland)");
        if (!shows_a_window(driver))
            fail("cannot open a display",
                 "the \"" + std::string(driver) + "\" video driver shows no window (use x11 or wayland)");
        start = end + 1;
    }
}

// SDL talks to the session's message bus for input methods. With no bus
// address and no bus at the usual place (ssh -X, a bare X session, a test),
// the bus library would start a bus of its own through dbus-launch, which
// outlives the program. Without a bus there is no input method to reach, so
// the program simply goes without one.
void never_start_a_session_bus() {
    if (is_set("DBUS_SESSION_BUS_ADDRESS")) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string bus = std::string(runtime) + "/bus";
        if (access(bus.c_str(), F_OK) == 0) return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// The X connection and window behind `window`; none when it is not an X window.
struct XWindow {
    Display* display;
    ::Window window;
};

std::optional<XWindow> x_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    return XWindow{info.info.x11.display, info.info.x11.window};
}

}  // namespace

std::string sdl_reason(const std::string& step) {
    const char* error = SDL_GetError();
    if (error && *error) return error;
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string drivers = driver ? driver : drivers_tried();
    return "SDL gave no reason (" + step + " with the \"" + drivers + "\" video driver" +
           (drivers.find(',') != std::string::npos ? "s" : "") + ")";
}

void open_missing_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open takes the lowest free number, which is this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) close(opened);
    }
}

void open_display() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window surface, never OpenGL
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");   // the programs wait for keys for ever
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");        // the backend ends on signals itself
    never_start_a_session_bus();
    // The window's class is the program's name, which its desktop entry
    // names as StartupWMClass, whatever the executable is called: SDL would
    // take the file's name.
    for (const char* variable : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"})
        setenv(variable, program_name(), 1);
    SDL_SetHint(SDL_HINT_APP_NAME, program_name());
    // Xlib's handlers are the process's own, so they are in place before SDL
    // makes its first connection.
    XSetIOErrorHandler(end_on_lost_x_server);
    XSetErrorHandler(end_on_x_error);

    // SDL's XRandR listing puts the displays of every X screen side by side at
    // (0, 0), where a window always lands on the first; its plain Xlib listing
    // has the one screen DISPLAY names.
    if (x_screen_asked() > 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");

    std::string where;
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) {
        refuse_drivers_without_a_window(asked);
        drivers_tried() = asked;
    } else {
        const bool x11 = is_set("DISPLAY");
        const bool wayland = is_set("WAYLAND_DISPLAY");
        if (!x11 && !wayland) fail("cannot open a display", "neither DISPLAY nor WAYLAND_DISPLAY is set");
        // Both offered (a Wayland session with Xwayland): X11, where the title
        // with its hint of the next key shows in every desktop's title bar
        // and the window opens where it is asked to.
        drivers_tried() = x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers_tried().c_str());
        if (x11) where = std::string(" at DISPLAY=") + std::getenv("DISPLAY");
    }
    const HeldStderr held = hold_stderr();
    const bool opened = SDL_Init(SDL_INIT_VIDEO) == 0;
    const std::string complaints = release_stderr(held);
    if (!opened) {
        std::string reason = sdl_reason("starting video") + where;
        const std::string first_line = complaints.substr(0, complaints.find('\n'));
        if (!first_line.empty()) reason += " (" + first_line + ")";
        fail("cannot open a display", reason);
    }
    std::fputs(complaints.c_str(), stderr);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !shows_a_window(driver))
        fail("cannot open a display", "the \"" + std::string(driver ? driver : "") + "\" video driver shows no window");
}

int bits_per_pixel_of(SDL_Window* window) {
    const auto x = x_window_of(window);
    XWindowAttributes attributes;
    if (!x || !XGetWindowAttributes(x->display, x->window, &attributes)) return 0;
    return attributes.depth;
}

bool ask_x_full_screen_when_mapped(SDL_Window* window) {
    const auto x = x_window_of(window);
    if (!x) return false;
    const Atom full_screen = XInternAtom(x->display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(x->display, x->window, XInternAtom(x->display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&full_screen), 1);
    return true;
}

void set_x_window_icons(SDL_Window* window, const std::vector<WindowIcon>& icons) {
    const auto x = x_window_of(window);
    if (!x) return;
    // Xlib hands 32-bit items as longs: each size's width, height and pixels.
    std::vector<long> items;
    for (const WindowIcon& icon : icons) {
        items.push_back(icon.size);
        items.push_back(icon.size);
        items.insert(items.end(), icon.argb.begin(), icon.argb.end());
    }
    XChangeProperty(x->display, x->window, XInternAtom(x->display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                    static_cast<int>(items.size()));
}

void set_legacy_x_title(SDL_Window* window, const std::string& utf8) {
    const auto x = x_window_of(window);
    if (!x) return;
    std::string latin_1;
    std::size_t at = 0;
    for (char32_t c; (c = next_code_point(utf8, at)) != 0;) latin_1 += c < 256 ? static_cast<char>(c) : '?';
    for (const Atom property : {XA_WM_NAME, XA_WM_ICON_NAME})
        XChangeProperty(x->display, x->window, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin_1.data()), static_cast<int>(latin_1.size()));
}

void ignore_x_errors_from_now() { ending() = true; }

}  // namespace twin
