#include "x11_extras.h"

#include <unistd.h>

#include <optional>

#include "messages.h"
#include "twin/key_press.h"
// After the services' headers: Xlib's macros (KeyPress, None) would rename their names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace twin {

namespace {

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

void end_on_x_errors() {
    XSetIOErrorHandler(end_on_lost_x_server);
    XSetErrorHandler(end_on_x_error);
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
