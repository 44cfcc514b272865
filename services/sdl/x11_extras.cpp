#include "x11_extras.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <thread>

#include "messages.h"
#include "twin/key_press.h"
// After the services' headers: Xlib's macros (KeyPress, None) would rename their names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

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
    // SDL answers another client's drag-and-drop messages by sending to the
    // window they name; a source that has closed, or never was, leaves no
    // one to answer, and that is no fault of the display.
    if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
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

// A window's property of 32-bit items (Xlib hands them as longs); none
// when it is not set or not of `type`.
std::vector<long> property_items(const XWindow& x, ::Window window, const char* name, Atom type) {
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(x.display, window, XInternAtom(x.display, name, False), 0, 4096, False, type, &actual_type,
                           &format, &count, &left, &data) == Success &&
        data && format == 32 && actual_type == type) {
        const long* values = reinterpret_cast<const long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

bool manager_offers(const XWindow& x, const char* hint) {
    const std::vector<long> supported = property_items(x, DefaultRootWindow(x.display), "_NET_SUPPORTED", XA_ATOM);
    const long wanted = static_cast<long>(XInternAtom(x.display, hint, False));
    return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

// A window manager answers at once; one that is busy leaves the window to
// be sized again once it is shown.
constexpr auto frame_patience = std::chrono::milliseconds{300};
constexpr auto frame_poll_interval = std::chrono::milliseconds{2};

// Xlib keeps every event it reads in its queue, and the queue's memory for
// good once read; SDL reads all the connection has. This many waiting is
// more than a user types or a window manager sends in any moment.
constexpr int x_queue_bound = 1024;

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// Xlib's own conversion of each event type, which a kept event goes through.
std::array<WireToEvent, 128>& own_conversions() {
    static std::array<WireToEvent, 128> conversions{};
    return conversions;
}

bool dropped_when_flooded(int type, bool made_up) {
    switch (type) {
        case KeyPress:
        case KeyRelease:
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
        case EnterNotify:
        case LeaveNotify:
        case PropertyNotify:
        case ClientMessage:
        case SelectionNotify:
        case SelectionRequest: return true;
        default: return made_up;
    }
}

Bool keep_unless_flooded(Display* display, XEvent* event, xEvent* wire) {
    const int type = wire->u.u.type & 0x7f;
    const bool made_up = (wire->u.u.type & 0x80) != 0;  // sent by a client through XSendEvent
    if (XQLength(display) >= x_queue_bound && dropped_when_flooded(type, made_up)) return False;
    return own_conversions()[static_cast<std::size_t>(type)](display, event, wire);
}

}  // namespace

void bound_x_event_queue(SDL_Window* window) {
    const auto x = x_window_of(window);
    if (!x) return;
    for (int type = KeyPress; type < LASTEvent; ++type) {
        if (type == GenericEvent) continue;  // extensions' events, converted their own way
        own_conversions()[static_cast<std::size_t>(type)] = XESetWireToEvent(x->display, type, keep_unless_flooded);
    }
}

std::optional<Frame> x_frame_to_come(SDL_Window* window) {
    const auto x = x_window_of(window);
    if (!x || !manager_offers(*x, "_NET_REQUEST_FRAME_EXTENTS")) return std::nullopt;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = x->window;
    request.xclient.message_type = XInternAtom(x->display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(x->display, DefaultRootWindow(x->display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    // Asked again until the answer is there: the property's change comes as
    // an event that SDL's own reading of events must still see.
    const auto deadline = std::chrono::steady_clock::now() + frame_patience;
    do {
        if (const auto frame = x_frame(window)) return frame;
        std::this_thread::sleep_for(frame_poll_interval);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<Frame> x_frame(SDL_Window* window) {
    const auto x = x_window_of(window);
    if (!x) return std::nullopt;
    const std::vector<long> extents = property_items(*x, x->window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() != 4) return std::nullopt;
    // Left, right, top, bottom; a frame wider than any screen is none a manager draws.
    const auto side = [&extents](std::size_t i) { return static_cast<int>(std::clamp(extents[i], 0L, 4096L)); };
    return Frame{.top = side(2), .left = side(0), .bottom = side(3), .right = side(1)};
}

void end_on_x_errors() {
    XSetIOErrorHandler(end_on_lost_x_server);
    XSetErrorHandler(end_on_x_error);
}

namespace {

// 10 bits a channel in 32, red highest, as deep-colour X servers lay them out.
constexpr unsigned long deep_red = 0x3FF00000, deep_green = 0x000FFC00, deep_blue = 0x000003FF;

struct DeepColour {
    SDL_Surface* surface = nullptr;
    GC gc = nullptr;
};

DeepColour& deep_colour() {
    static DeepColour state;
    return state;
}

}  // namespace

bool x_deep_colour(SDL_Window* window) {
    const auto x = x_window_of(window);
    XWindowAttributes attributes;
    if (!x || !XGetWindowAttributes(x->display, x->window, &attributes) || !attributes.visual) return false;
    const Visual* visual = attributes.visual;
    return attributes.depth == 30 && visual->red_mask == deep_red && visual->green_mask == deep_green &&
           visual->blue_mask == deep_blue;
}

WindowPixels x_deep_colour_pixels(int width, int height) {
    DeepColour& deep = deep_colour();
    if (deep.surface && deep.surface->w == width && deep.surface->h == height) return {deep.surface, true};
    if (deep.surface) SDL_FreeSurface(deep.surface);
    deep.surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB2101010);
    if (!deep.surface) fail("cannot show the picture", SDL_GetError());
    return {deep.surface, false};
}

void x_deep_colour_show(SDL_Window* window, const SDL_Rect* areas, int count) {
    const auto x = x_window_of(window);
    DeepColour& deep = deep_colour();
    if (!x || !deep.surface) return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x->display, x->window, &attributes)) return;
    if (!deep.gc) deep.gc = XCreateGC(x->display, x->window, 0, nullptr);
    // The surface's rows as an image, in this machine's byte order, which
    // Xlib puts into the server's.
    XImage* image = XCreateImage(x->display, attributes.visual, 30, ZPixmap, 0,
                                 static_cast<char*>(deep.surface->pixels), static_cast<unsigned>(deep.surface->w),
                                 static_cast<unsigned>(deep.surface->h), 32, deep.surface->pitch);
    if (!image) fail("cannot show the picture", "Xlib could not describe a deep-colour image");
    image->byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    for (int i = 0; i < count; ++i)
        XPutImage(x->display, x->window, deep.gc, image, areas[i].x, areas[i].y, areas[i].x, areas[i].y,
                  static_cast<unsigned>(areas[i].w), static_cast<unsigned>(areas[i].h));
    image->data = nullptr;  // the surface's, freed with it
    XDestroyImage(image);
    XFlush(x->display);
}

void x_deep_colour_close() {
    DeepColour& deep = deep_colour();
    if (deep.surface) SDL_FreeSurface(deep.surface);
    deep.surface = nullptr;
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
