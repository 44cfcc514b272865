// Opening the display: the video driver SDL is asked to use, only one that
// shows a window, with every way of failing ending in one line and status 1.
#include "display.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "held_stderr.h"
#include "messages.h"
#include "x11_extras.h"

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

// "the \"x11\" video driver", or drivers for a list.
std::string video_drivers(std::string_view drivers) {
    return "the \"" + std::string(drivers) + "\" video driver" +
           (drivers.find(',') != std::string_view::npos ? "s" : "");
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
                 video_drivers(driver) + " is not supported yet: it is untested (use x11 or wayland)");
        if (!shows_a_window(driver))
            fail("cannot open a display", video_drivers(driver) + " shows no window (use x11 or wayland)");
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

}  // namespace

WindowSystem chosen_window_system() {
    const bool x11 = is_set("DISPLAY");
    const bool wayland = is_set("WAYLAND_DISPLAY");
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) {
        const std::string_view drivers = asked;
        refuse_drivers_without_a_window(drivers);
        // The first driver listed, or the next where the first's display is
        // not set and a later one's is.
        const bool wayland_first = drivers.starts_with("wayland");
        const bool x11_listed = drivers.find("x11") != std::string_view::npos;
        const bool wayland_listed = drivers.find("wayland") != std::string_view::npos;
        if (wayland_first) return !wayland && x11 && x11_listed ? WindowSystem::x11 : WindowSystem::wayland;
        return !x11 && wayland && wayland_listed ? WindowSystem::wayland : WindowSystem::x11;
    }
    if (!x11 && !wayland) fail("cannot open a display", "neither DISPLAY nor WAYLAND_DISPLAY is set");
    return wayland ? WindowSystem::wayland : WindowSystem::x11;
}

std::string sdl_reason(const std::string& step) {
    const char* error = SDL_GetError();
    if (error && *error) return error;
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string drivers = driver ? driver : drivers_tried();
    return "SDL gave no reason (" + step + " with " + video_drivers(drivers) + ")";
}

void open_display() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window surface, never OpenGL
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");   // the programs wait for keys for ever
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");        // the backend ends on signals itself
    never_start_a_session_bus();
    // The window's class is the program's name, which its desktop entry
    // names as StartupWMClass, whatever the executable is called: SDL would
    // take the file's name.
    setenv("SDL_VIDEO_X11_WMCLASS", program_name(), 1);
    SDL_SetHint(SDL_HINT_APP_NAME, program_name());
    // Xlib's handlers are the process's own, so they are in place before SDL
    // makes its first connection.
    end_on_x_errors();

    // SDL's XRandR listing puts the displays of every X screen side by side at
    // (0, 0), where a window always lands on the first; its plain Xlib listing
    // has the one screen DISPLAY names.
    if (x_screen_asked() > 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");

    // SDL shows the window on X11 only: its Wayland driver loads a 3D stack
    // for any window.
    drivers_tried() = "x11";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const std::string where = is_set("DISPLAY") ? std::string(" at DISPLAY=") + std::getenv("DISPLAY") : "";
    const HeldStderr held =
        hold_stderr({"cannot open a display: signal ", " while SDL started " + video_drivers(drivers_tried())});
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
        fail("cannot open a display", video_drivers(driver ? driver : "") + " shows no window");
}

}  // namespace twin
