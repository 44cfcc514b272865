// The window on Wayland. The picture goes into shared-memory buffers of the
// window's own at the output's device pixels: an integer output scale through
// the buffer scale, a fractional one through wp_viewporter, at the scale
// wp_fractional_scale_v1 prefers or, without it, the one the output's real
// size gives (its mode over its logical size, from xdg-output). The scale
// rule then works in device pixels, so every picture pixel is a run of whole
// device pixels. libdecor gives the window its shell role and asks for the
// compositor's frame where it offers one (xdg-decoration); elsewhere the
// window draws a title bar of its own in the screen's font, with a close
// box, and moves when it is dragged. libdecor's plugins are not loaded:
// cairo, pango and their fonts would double the window's memory.
#include "wayland_window.h"

#include <fcntl.h>
#include <libdecor.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cursor_image.h"
#include "fractional-scale-v1-client-protocol.h"
#include "held_stderr.h"
#include "layout.h"
#include "messages.h"
#include "picture_pixels.h"
#include "viewporter-client-protocol.h"
#include "wayland_keys.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace twin {

namespace {

std::uint64_t now_us() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// How long the compositor may take to answer the first round trip.
constexpr int answer_patience_ms = 5000;

// The compositor as messages name it: "WAYLAND_DISPLAY=wayland-1".
std::string socket_words() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return std::string("WAYLAND_DISPLAY=") + (name && *name ? name : "wayland-0");
}

[[noreturn]] void connection_broke() {
    fail("lost the display", "the connection to the Wayland compositor at " + socket_words() + " broke");
}

struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg_output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
    int mode_width = 0, mode_height = 0;  // device pixels, as the output is turned
    int logical_width = 0, logical_height = 0;
    bool turned = false;  // by 90 or 270 degrees

    // Device pixels to a logical pixel: the real size over the logical one
    // where both are known, else the integer scale.
    double real_scale() const {
        const int device_width = turned ? mode_height : mode_width;
        if (logical_width > 0 && device_width > 0) return static_cast<double>(device_width) / logical_width;
        return scale;
    }
};

// Every buffer holds a whole picture of the window; the compositor reads one
// until it releases it, so presents alternate, and a buffer taken up again
// is first brought up to date from the one shown last. Two: a present that
// finds both held waits for a release (the compositor's next repaint)
// rather than holding a third picture's memory.
constexpr int most_buffers = 2;

struct Buffer {
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    std::size_t bytes = 0;
    SDL_Surface* surface = nullptr;  // a view of the picture's rows of `data`, for the conversion
    SDL_Surface* bar = nullptr;      // a view of the title bar's rows, when the window draws one
    std::string bar_title;           // the title the bar shows
    bool busy = false;
    int stale_top = 0, stale_bottom = 0;  // rows changed in the others since this was shown
};

// The window's own title bar, where the compositor draws no frame: its
// height in logical pixels, a line of the font and room around it.
constexpr int bar_height = 24;
constexpr std::uint8_t bar_colour = 8, bar_ink = 15;  // white on dark grey, 7.5:1

// A key held down, repeated by the window itself, as Wayland leaves it.
struct Repeat {
    std::uint32_t code = 0;  // 0: none
    std::uint64_t next_us = 0;
};

struct Wayland {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_surface* cursor_surface = nullptr;
    int cursor_hot_x = 0, cursor_hot_y = 0;
    double pointer_x = 0, pointer_y = 0;  // logical, on the window
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractional_manager = nullptr;
    zxdg_output_manager_v1* output_manager = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;

    wl_surface* surface = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    int preferred_scale_120 = 0;  // from wp_fractional_scale_v1, 0 before it says
    std::vector<const Output*> entered;

    bool server_frames = false;  // the compositor offers to draw the frame (xdg-decoration)
    bool full_screen = false;
    libdecor* decor = nullptr;
    libdecor_frame* frame = nullptr;
    bool configured = false;
    bool closed = false;
    int width = 0, height = 0;  // the window's inside, in logical pixels
    int floating_width = 0, floating_height = 0;
    int largest_device_width = 0, largest_device_height = 0;

    // The buffers, of one device size.
    int buffer_width = 0, buffer_height = 0, buffer_scale = 1;
    int bar_rows = 0;  // the title bar's height in the buffers' rows, 0 for none
    bool viewport_set = false;
    std::array<Buffer, most_buffers> buffers{};
    Buffer* last_shown = nullptr;
    bool redraw_everything = true;
    PicturePixels picture;
    const Picture* screen = nullptr;
    std::string title;

    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* key_state = nullptr;
    int repeat_rate = 25, repeat_delay_ms = 600;  // until the compositor says
    Repeat repeat;
};

Wayland& the_wayland() {
    static Wayland wayland;
    return wayland;
}

// --- Outputs and the scale --------------------------------------------------

Output* output_of(wl_output* output) {
    for (auto& o : the_wayland().outputs)
        if (o->output == output) return o.get();
    return nullptr;
}

// The scale the window is drawn at: the compositor's preferred one, else the
// largest real scale of the outputs it is on (or of the first, before it is on any).
double device_scale(const Wayland& wl) {
    if (wl.fractional && wl.preferred_scale_120 > 0) return wl.preferred_scale_120 / 120.0;
    double scale = 0;
    for (const Output* o : wl.entered) scale = std::max(scale, o->real_scale());
    if (scale <= 0 && !wl.outputs.empty()) scale = wl.outputs.front()->real_scale();
    return std::isfinite(scale) && scale >= 1 ? std::min(scale, 8.0) : 1.0;
}

void on_output_geometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        const char*, const char*, std::int32_t transform) {
    // The odd transforms turn the output by 90 or 270 degrees.
    static_cast<Output*>(data)->turned = (transform & 1) != 0;
}
void on_output_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                    std::int32_t) {
    auto* o = static_cast<Output*>(data);
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    o->mode_width = width;
    o->mode_height = height;
}
void on_output_done(void*, wl_output*) {}
void on_output_scale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Output*>(data)->scale = std::clamp(factor, 1, 8);
}
const wl_output_listener output_listener = {.geometry = on_output_geometry,
                                            .mode = on_output_mode,
                                            .done = on_output_done,
                                            .scale = on_output_scale,
                                            .name = nullptr,
                                            .description = nullptr};

void on_logical_position(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void on_logical_size(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->logical_width = width;
    o->logical_height = height;
}
void on_xdg_output_done(void*, zxdg_output_v1*) {}
void on_xdg_output_name(void*, zxdg_output_v1*, const char*) {}
void on_xdg_output_description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdg_output_listener = {on_logical_position, on_logical_size, on_xdg_output_done,
                                                     on_xdg_output_name, on_xdg_output_description};

void describe_output(Wayland& wl, Output& o) {
    if (wl.output_manager && !o.xdg_output) {
        o.xdg_output = zxdg_output_manager_v1_get_xdg_output(wl.output_manager, o.output);
        zxdg_output_v1_add_listener(o.xdg_output, &xdg_output_listener, &o);
    }
}

void on_preferred_scale(void*, wp_fractional_scale_v1*, std::uint32_t scale) {
    the_wayland().preferred_scale_120 = static_cast<int>(std::min<std::uint32_t>(scale, 120 * 8));
    the_wayland().redraw_everything = true;
}
const wp_fractional_scale_v1_listener fractional_listener = {on_preferred_scale};

void on_enter(void*, wl_surface*, wl_output* output) {
    Wayland& wl = the_wayland();
    if (const Output* o = output_of(output)) wl.entered.push_back(o);
    wl.redraw_everything = true;
}
void on_leave(void*, wl_surface*, wl_output* output) {
    Wayland& wl = the_wayland();
    std::erase_if(wl.entered, [output](const Output* o) { return o->output == output; });
    wl.redraw_everything = true;
}
// Newer libwayland adds members (version 6's preferred scale); the surface
// is bound at version 4, which sends none of them, so they stay null.
const wl_surface_listener surface_listener = [] {
    wl_surface_listener listener{};
    listener.enter = on_enter;
    listener.leave = on_leave;
    return listener;
}();

// --- Keys -------------------------------------------------------------------

void drop_keymap(Wayland& wl) {
    if (wl.key_state) xkb_state_unref(wl.key_state);
    if (wl.keymap) xkb_keymap_unref(wl.keymap);
    wl.key_state = nullptr;
    wl.keymap = nullptr;
}

void on_keymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    Wayland& wl = the_wayland();
    drop_keymap(wl);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The keymap is a string that ends inside `size`.
            wl.keymap = xkb_keymap_new_from_buffer(wl.xkb, static_cast<const char*>(text),
                                                   strnlen(static_cast<const char*>(text), size),
                                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
        }
        if (wl.keymap) wl.key_state = xkb_state_new(wl.keymap);
    }
    close(fd);
}

// Keys already down as the window gains the keyboard were pressed elsewhere.
void on_keyboard_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void on_keyboard_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) { the_wayland().repeat = {}; }

void press(Wayland& wl, std::uint32_t code, std::uint64_t at_us) {
    KeyPress p = press_of_key(wl.key_state, code);
    p.pressed_at_us = at_us;
    key_pressed(p);
}

void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state) {
    Wayland& wl = the_wayland();
    if (!wl.key_state) return;
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        if (wl.repeat.code == code) wl.repeat = {};
        return;
    }
    const std::uint64_t at = now_us();
    press(wl, code, at);
    if (wl.repeat_rate > 0 && xkb_keymap_key_repeats(wl.keymap, code + 8))
        wl.repeat = {code, at + static_cast<std::uint64_t>(wl.repeat_delay_ms) * 1000};
    else
        wl.repeat = {};
}

void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                  std::uint32_t locked, std::uint32_t group) {
    Wayland& wl = the_wayland();
    if (wl.key_state) xkb_state_update_mask(wl.key_state, depressed, latched, locked, 0, 0, group);
}

void on_repeat_info(void*, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
    Wayland& wl = the_wayland();
    wl.repeat_rate = std::clamp(rate, 0, 1000);
    wl.repeat_delay_ms = std::clamp(delay, 0, 10000);
}

const wl_keyboard_listener keyboard_listener = {on_keymap, on_keyboard_enter, on_keyboard_leave,
                                                on_key,    on_modifiers,      on_repeat_info};

// The presses a held key has made by `now`.
void repeat_held_key(Wayland& wl, std::uint64_t now) {
    if (wl.repeat.code == 0 || wl.repeat_rate <= 0) return;
    const std::uint64_t interval = 1000000 / static_cast<std::uint64_t>(wl.repeat_rate);
    // A program busy for long makes one repeat, not a burst of them.
    if (wl.repeat.next_us <= now) {
        press(wl, wl.repeat.code, wl.repeat.next_us);
        wl.repeat.next_us = std::max(wl.repeat.next_us + interval, now);
    }
}

// --- The pointer, on the window's own title bar -----------------------------

void on_pointer_enter(void*, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                      wl_fixed_t y) {
    Wayland& wl = the_wayland();
    if (surface != wl.surface) return;
    wl.pointer_x = wl_fixed_to_double(x);
    wl.pointer_y = wl_fixed_to_double(y);
    // A window shows the pointer it sets; without one it shows none.
    if (wl.cursor_surface) wl_pointer_set_cursor(pointer, serial, wl.cursor_surface, wl.cursor_hot_x, wl.cursor_hot_y);
}
void on_pointer_leave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void on_pointer_motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    Wayland& wl = the_wayland();
    wl.pointer_x = wl_fixed_to_double(x);
    wl.pointer_y = wl_fixed_to_double(y);
}
// On the bar: the left button on the close box closes, elsewhere it drags
// the window; the right button opens the compositor's window menu.
void on_pointer_button(void*, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button,
                       std::uint32_t state) {
    Wayland& wl = the_wayland();
    if (state != WL_POINTER_BUTTON_STATE_PRESSED || wl.bar_rows == 0 || wl.pointer_y >= bar_height || !wl.frame) return;
    if (button == BTN_LEFT && wl.pointer_x >= wl.width - bar_height)
        wl.closed = true;
    else if (button == BTN_LEFT)
        libdecor_frame_move(wl.frame, wl.seat, serial);
    else if (button == BTN_RIGHT)
        libdecor_frame_show_window_menu(wl.frame, wl.seat, serial, static_cast<int>(wl.pointer_x),
                                        static_cast<int>(wl.pointer_y));
}
void on_pointer_axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void on_pointer_frame(void*, wl_pointer*) {}
void on_axis_source(void*, wl_pointer*, std::uint32_t) {}
void on_axis_stop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void on_axis_discrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

// Every event of the version bound (5) has its entry; later ones stay empty.
wl_pointer_listener pointer_calls() {
    wl_pointer_listener calls{};
    calls.enter = on_pointer_enter;
    calls.leave = on_pointer_leave;
    calls.motion = on_pointer_motion;
    calls.button = on_pointer_button;
    calls.axis = on_pointer_axis;
    calls.frame = on_pointer_frame;
    calls.axis_source = on_axis_source;
    calls.axis_stop = on_axis_stop;
    calls.axis_discrete = on_axis_discrete;
    return calls;
}
const wl_pointer_listener pointer_listener = pointer_calls();

void on_seat_capabilities(void*, wl_seat* seat, std::uint32_t capabilities) {
    Wayland& wl = the_wayland();
    const bool has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has_keyboard && !wl.keyboard) {
        wl.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(wl.keyboard, &keyboard_listener, nullptr);
    } else if (!has_keyboard && wl.keyboard) {
        wl_keyboard_destroy(wl.keyboard);
        wl.keyboard = nullptr;
        wl.repeat = {};
    }
    const bool has_pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (has_pointer && !wl.pointer) {
        wl.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(wl.pointer, &pointer_listener, nullptr);
    } else if (!has_pointer && wl.pointer) {
        wl_pointer_destroy(wl.pointer);
        wl.pointer = nullptr;
    }
}
void on_seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {on_seat_capabilities, on_seat_name};

// --- The registry -----------------------------------------------------------

template <typename Proxy>
Proxy* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
            std::uint32_t wanted) {
    return static_cast<Proxy*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    Wayland& wl = the_wayland();
    const std::string_view is = interface;
    if (is == wl_compositor_interface.name && version >= 4) {
        wl.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (is == wl_shm_interface.name) {
        wl.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (is == wl_seat_interface.name && !wl.seat && version >= 4) {
        wl.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(wl.seat, &seat_listener, nullptr);
    } else if (is == wl_output_interface.name && version >= 2) {
        auto o = std::make_unique<Output>();
        o->name = name;
        o->output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        wl_output_add_listener(o->output, &output_listener, o.get());
        describe_output(wl, *o);
        wl.outputs.push_back(std::move(o));
    } else if (is == zxdg_output_manager_v1_interface.name) {
        wl.output_manager = bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 2);
        for (auto& o : wl.outputs) describe_output(wl, *o);
    } else if (is == "zxdg_decoration_manager_v1") {
        wl.server_frames = true;
    } else if (is == wp_viewporter_interface.name) {
        wl.viewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (is == wp_fractional_scale_manager_v1_interface.name) {
        wl.fractional_manager =
            bind<wp_fractional_scale_manager_v1>(registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    }
}

void on_global_remove(void*, wl_registry*, std::uint32_t name) {
    Wayland& wl = the_wayland();
    for (auto it = wl.outputs.begin(); it != wl.outputs.end(); ++it) {
        if ((*it)->name != name) continue;
        std::erase(wl.entered, it->get());
        if ((*it)->xdg_output) zxdg_output_v1_destroy((*it)->xdg_output);
        wl_output_destroy((*it)->output);
        wl.outputs.erase(it);
        wl.redraw_everything = true;
        return;
    }
}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

// --- Waiting for the compositor ---------------------------------------------

// Reads and handles what the compositor has sent, waiting at most
// `timeout_ms` (-1: for ever) for something to come; false when nothing did.
bool read_events(wl_display* display, int timeout_ms) {
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0) connection_broke();
    // A full socket is flushed at the next call; the compositor reads meanwhile.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        connection_broke();
    }
    pollfd wait{wl_display_get_fd(display), POLLIN, 0};
    int ready = 0;
    do ready = poll(&wait, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        wl_display_cancel_read(display);
        return false;
    }
    if (wl_display_read_events(display) < 0) connection_broke();
    if (wl_display_dispatch_pending(display) < 0) connection_broke();
    return true;
}

void on_done(void* data, wl_callback* callback, std::uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}
const wl_callback_listener done_listener = {on_done};

// A round trip that ends the program with one line when the compositor has
// not answered within `answer_patience_ms`.
void round_trip(wl_display* display) {
    bool done = false;
    wl_callback_add_listener(wl_display_sync(display), &done_listener, &done);
    const std::uint64_t deadline = now_us() + answer_patience_ms * 1000ull;
    while (!done) {
        const std::uint64_t now = now_us();
        if (now >= deadline || !read_events(display, static_cast<int>((deadline - now + 999) / 1000))) {
            if (done) break;
            if (now_us() < deadline) continue;
            fail("cannot open a display", "the Wayland compositor at " + socket_words() + " did not answer within " +
                                              std::to_string(answer_patience_ms / 1000) + " s");
        }
    }
}

// --- The title bar, where the compositor draws no frame --------------------

bool draws_own_bar(const Wayland& wl) { return !wl.server_frames && !wl.full_screen; }

// The title as the font can show it: the separator before the hint as "|".
std::string bar_text(const std::string& title) {
    std::string text;
    for (std::size_t at = 0; at < title.size();) {
        const char32_t c = next_code_point(title, at);
        if (c == 0) break;
        text += c < 128 ? static_cast<char>(c) : c == U'\u00B7' ? '|' : '?';
    }
    return text;
}

void paint_bar(const Wayland& wl, Buffer& b) {
    SDL_Surface* bar = b.bar;
    SDL_FillRect(bar, nullptr, wl.picture.colours[bar_colour]);
    const int size = std::max(1, (bar->h - 4) / 16);
    const int top = (bar->h - 16 * size) / 2;
    const int close_left = bar->w - bar->h;
    // The close box: an "x" in a square at the right end.
    if (close_left > 0)
        write_text(bar, close_left + (bar->h - 8 * size) / 2, top, size, "x", wl.picture.colours[bar_ink]);
    std::string text = bar_text(wl.title);
    const int room = (close_left - top) / (8 * size);
    if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(std::max(0, room)));
    write_text(bar, top, top, size, text, wl.picture.colours[bar_ink]);
    b.bar_title = wl.title;
}

// --- Buffers ----------------------------------------------------------------

void on_release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener release_listener = {on_release};

void drop(Buffer& b) {
    if (b.surface) SDL_FreeSurface(b.surface);
    if (b.bar) SDL_FreeSurface(b.bar);
    if (b.buffer) wl_buffer_destroy(b.buffer);
    if (b.data) munmap(b.data, b.bytes);
    b = Buffer{};
}

bool make(Wayland& wl, Buffer& b) {
    const int pitch = wl.buffer_width * 4;
    b.bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(wl.buffer_height);
    const int fd = memfd_create("twin-window", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) {
        close(fd);
        return false;
    }
    b.data = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b.data == MAP_FAILED) {
        b.data = nullptr;
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(wl.shm, fd, static_cast<std::int32_t>(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, wl.buffer_width, wl.buffer_height, pitch, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b.buffer, &release_listener, &b);
    // XRGB8888 is SDL's RGB888: 32-bit pixels, blue in the lowest byte.
    auto* rows = static_cast<std::uint8_t*>(b.data);
    b.surface =
        SDL_CreateRGBSurfaceWithFormatFrom(rows + static_cast<std::ptrdiff_t>(wl.bar_rows) * pitch, wl.buffer_width,
                                           wl.buffer_height - wl.bar_rows, 32, pitch, SDL_PIXELFORMAT_RGB888);
    if (wl.bar_rows > 0)
        b.bar =
            SDL_CreateRGBSurfaceWithFormatFrom(rows, wl.buffer_width, wl.bar_rows, 32, pitch, SDL_PIXELFORMAT_RGB888);
    b.stale_top = 0;
    b.stale_bottom = wl.buffer_height;
    return b.surface != nullptr && (wl.bar_rows == 0 || b.bar != nullptr);
}

Buffer* free_buffer(Wayland& wl) {
    for (Buffer& b : wl.buffers)
        if (b.surface && !b.busy) return &b;
    for (Buffer& b : wl.buffers)
        if (!b.surface) {
            if (make(wl, b)) return &b;
            drop(b);
            return nullptr;
        }
    return nullptr;
}

// The buffers' device size for the window's logical size at the scale it is
// drawn at: a whole scale through the buffer scale, any other through the
// viewport, which shows the buffer at the window's logical size.
void size_buffers(Wayland& wl) {
    const double scale = device_scale(wl);
    const double whole = std::round(scale);
    const bool fractional = std::abs(scale - whole) > 1e-6 && wl.viewporter;
    const int buffer_scale = fractional ? 1 : static_cast<int>(std::max(1.0, whole));
    const double by = fractional ? scale : buffer_scale;
    // Clamped before the conversion: a compositor may ask for any size.
    const auto device_pixels = [by](int logical, int largest) {
        return static_cast<int>(std::lround(std::clamp(logical * by, 1.0, static_cast<double>(largest))));
    };
    const int width = device_pixels(wl.width, wl.largest_device_width);
    const int height = device_pixels(wl.height, wl.largest_device_height);
    // The bar leaves the picture at least one row.
    const int bar_rows = draws_own_bar(wl) ? std::min(static_cast<int>(std::lround(bar_height * by)), height - 1) : 0;
    if (width == wl.buffer_width && height == wl.buffer_height && buffer_scale == wl.buffer_scale &&
        fractional == wl.viewport_set && bar_rows == wl.bar_rows)
        return;
    for (Buffer& b : wl.buffers) drop(b);
    wl.last_shown = nullptr;
    wl.buffer_width = width;
    wl.buffer_height = height;
    wl.bar_rows = bar_rows;
    wl.redraw_everything = true;
    if (buffer_scale != wl.buffer_scale) wl_surface_set_buffer_scale(wl.surface, buffer_scale);
    wl.buffer_scale = buffer_scale;
    if (fractional) {
        if (!wl.viewport) wl.viewport = wp_viewporter_get_viewport(wl.viewporter, wl.surface);
        wp_viewport_set_destination(wl.viewport, wl.width, wl.height);
    } else if (wl.viewport) {
        wp_viewport_set_destination(wl.viewport, -1, -1);
    }
    wl.viewport_set = fractional;
}

// A buffer to draw into, brought up to date with what is shown.
Buffer* drawing_buffer(Wayland& wl) {
    Buffer* b = free_buffer(wl);
    while (!b) {
        const bool any_busy = std::any_of(wl.buffers.begin(), wl.buffers.end(), [](const Buffer& o) { return o.busy; });
        if (!any_busy)
            fail("cannot show the picture", "no memory for a " + std::to_string(wl.buffer_width) + " x " +
                                                std::to_string(wl.buffer_height) + " buffer: " + std::strerror(errno));
        read_events(wl.display, -1);
        b = free_buffer(wl);
    }
    if (wl.last_shown && wl.last_shown != b && b->stale_top < b->stale_bottom) {
        const std::size_t pitch = static_cast<std::size_t>(wl.buffer_width) * 4;
        std::memcpy(
            static_cast<std::uint8_t*>(b->data) + pitch * static_cast<std::size_t>(b->stale_top),
            static_cast<const std::uint8_t*>(wl.last_shown->data) + pitch * static_cast<std::size_t>(b->stale_top),
            pitch * static_cast<std::size_t>(b->stale_bottom - b->stale_top));
    }
    if (!wl.last_shown) wl.redraw_everything = true;
    return b;
}

void show(Wayland& wl) {
    if (!wl.configured || !wl.screen) return;
    size_buffers(wl);
    Buffer* b = drawing_buffer(wl);
    const std::vector<SDL_Rect> changed = draw_changes(wl.picture, b->surface, wl.redraw_everything);
    const bool everything = wl.redraw_everything;
    wl.redraw_everything = false;
    const bool bar_changed = b->bar && (everything || b->bar_title != wl.title);
    if (changed.empty() && !everything && !bar_changed) return;
    int top = wl.buffer_height, bottom = 0;
    for (const SDL_Rect& area : changed) {
        top = std::min(top, area.y + wl.bar_rows);
        bottom = std::max(bottom, area.y + wl.bar_rows + area.h);
    }
    if (bar_changed) {
        paint_bar(wl, *b);
        top = 0;
        bottom = std::max(bottom, wl.bar_rows);
    }
    if (everything) {
        top = 0;
        bottom = wl.buffer_height;
    }
    for (Buffer& other : wl.buffers) {
        if (&other == b || !other.surface) continue;
        other.stale_top = other.stale_top < other.stale_bottom ? std::min(other.stale_top, top) : top;
        other.stale_bottom = std::max(other.stale_bottom, bottom);
    }
    b->stale_top = b->stale_bottom = 0;
    // The rows changed, as one band: one request, where a frame of pelumis
    // changes many small areas.
    wl_surface_damage_buffer(wl.surface, 0, top, wl.buffer_width, bottom - top);
    wl_surface_attach(wl.surface, b->buffer, 0, 0);
    wl_surface_commit(wl.surface);
    b->busy = true;
    wl.last_shown = b;
    // Sent now, so that the picture shows while the program goes on drawing;
    // a full socket is left to the next flush.
    if (wl_display_flush(wl.display) < 0 && errno != EAGAIN) connection_broke();
}

// --- The frame --------------------------------------------------------------

void on_configure(libdecor_frame* frame, libdecor_configuration* configuration, void*) {
    Wayland& wl = the_wayland();
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height) || width <= 0 || height <= 0) {
        width = wl.floating_width;
        height = wl.floating_height;
    }
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(configuration, &state);
    wl.full_screen = (state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
    const bool floating = (state & (LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                                    LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                                    LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM)) == 0;
    if (floating) {
        wl.floating_width = width;
        wl.floating_height = height;
    }
    libdecor_state* committed = libdecor_state_new(width, height);
    libdecor_frame_commit(frame, committed, configuration);
    libdecor_state_free(committed);
    if (width != wl.width || height != wl.height) wl.redraw_everything = true;
    wl.width = width;
    wl.height = height;
    wl.configured = true;
    // A configure is answered with a buffer of the new size, drawn once the
    // events in hand are handled.
    wl.redraw_everything = true;
}

void on_close(libdecor_frame*, void*) { the_wayland().closed = true; }

void on_commit(libdecor_frame*, void*) {
    Wayland& wl = the_wayland();
    wl_surface_commit(wl.surface);
}

void on_dismiss_popup(libdecor_frame*, const char*, void*) {}

// libdecor's interfaces end in reserved slots, left empty.
libdecor_frame_interface frame_calls() {
    libdecor_frame_interface calls{};
    calls.configure = on_configure;
    calls.close = on_close;
    calls.commit = on_commit;
    calls.dismiss_popup = on_dismiss_popup;
    return calls;
}
libdecor_frame_interface frame_interface = frame_calls();

void on_decor_error(libdecor*, libdecor_error, const char* message) {
    fail("cannot open a window", std::string("the window's frame failed: ") + (message ? message : "no reason given"));
}

libdecor_interface decor_calls() {
    libdecor_interface calls{};
    calls.error = on_decor_error;
    return calls;
}
libdecor_interface decor_interface = decor_calls();

// The logical size that holds at least `device` pixels at `scale` and is a
// whole number of device pixels: at a fractional scale the compositor could
// otherwise draw the buffer a pixel larger or smaller, stretching a row.
int logical_size_for(int device, double scale) {
    int logical = std::max(1, static_cast<int>(std::ceil(device / scale - 1e-9)));
    for (int tries = 0; tries < 8 && std::abs(logical * scale - std::round(logical * scale)) > 1e-6; ++tries) ++logical;
    return logical;
}

// The window's inside at the start, in logical pixels: the largest whole
// scale (in device pixels) that fits the first output with room for a frame
// and a panel, or the one asked for.
void choose_start_size(Wayland& wl, const WindowOptions& options) {
    const double scale = device_scale(wl);
    Area usable{0, 0, 1024, 768};
    if (!wl.outputs.empty() && wl.outputs.front()->mode_width > 0) {
        const Output& o = *wl.outputs.front();
        usable.width = o.turned ? o.mode_height : o.mode_width;
        usable.height = o.turned ? o.mode_width : o.mode_height;
    } else {
        usable.width = static_cast<int>(usable.width * scale);
        usable.height = static_cast<int>(usable.height * scale);
    }
    // A title bar and a panel, which Wayland does not tell a window before it opens.
    const int room = static_cast<int>(std::lround(64 * scale));
    const Area place = start_place(usable, {.top = room}, options.scale);
    wl.full_screen = options.fullscreen;
    wl.floating_width = logical_size_for(place.width, scale);
    wl.floating_height = logical_size_for(place.height, scale) + (draws_own_bar(wl) ? bar_height : 0);
    wl.largest_device_width = std::max(screen_width * largest_scale_option, usable.width);
    wl.largest_device_height = std::max(screen_height * largest_scale_option, usable.height);
}

// A wl_buffer of `width` x `height` ARGB pixels copied from `argb`, or none.
wl_buffer* shared_picture(wl_shm* shm, const std::uint32_t* argb, int width, int height) {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int fd = memfd_create("twin-cursor", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* data = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                     ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::memcpy(data, argb, bytes);
    munmap(data, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// The pointer the window shows over itself: the theme's arrow.
void load_cursor(Wayland& wl) {
    const std::optional<CursorImage> arrow = theme_arrow();
    if (!arrow) return;
    wl_buffer* buffer = shared_picture(wl.shm, arrow->argb.data(), arrow->width, arrow->height);
    if (!buffer) return;
    wl.cursor_hot_x = arrow->hot_x;
    wl.cursor_hot_y = arrow->hot_y;
    wl.cursor_surface = wl_compositor_create_surface(wl.compositor);
    wl_surface_attach(wl.cursor_surface, buffer, 0, 0);
    wl_surface_commit(wl.cursor_surface);
}

// libdecor says on stderr that it loads no plugin, as it is told to.
void pass_on_all_but_plugin_notes(const std::string& held) {
    for (std::size_t start = 0; start < held.size();) {
        const std::size_t end = std::min(held.find('\n', start), held.size());
        const std::string line = held.substr(start, end - start);
        const bool plugin_note = line.find("plugin") != std::string::npos;
        if (!plugin_note && !line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
        start = end + 1;
    }
}

}  // namespace

void open_wayland_window(const WindowOptions& options, const Picture& picture) {
    Wayland& wl = the_wayland();
    wl.display = wl_display_connect(nullptr);
    if (!wl.display)
        fail("cannot open a display",
             "no Wayland compositor answers at " + socket_words() + " (" + std::strerror(errno) + ")");
    wl.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!wl.xkb) fail("cannot open a display", "libxkbcommon could not start");
    wl.registry = wl_display_get_registry(wl.display);
    wl_registry_add_listener(wl.registry, &registry_listener, nullptr);
    round_trip(wl.display);
    round_trip(wl.display);  // the outputs' and the seat's first events
    if (!wl.compositor)
        fail("cannot open a display", "the Wayland compositor at " + socket_words() + " offers no wl_compositor 4");
    if (!wl.shm)
        fail("cannot show the picture",
             "the Wayland compositor at " + socket_words() + " offers no shared memory (wl_shm)");

    wl.picture.palette = options.palette->colours;
    wl.screen = &picture;
    ChangedRows every_row;
    every_row.fill(true);
    take_changes(wl.picture, picture, every_row);
    SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_RGB888);
    if (!format) fail("cannot show the picture", "no memory for a pixel format");
    take_palette(wl.picture, format);
    SDL_FreeFormat(format);

    wl.surface = wl_compositor_create_surface(wl.compositor);
    wl_surface_add_listener(wl.surface, &surface_listener, nullptr);
    if (wl.fractional_manager) {
        wl.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(wl.fractional_manager, wl.surface);
        wp_fractional_scale_v1_add_listener(wl.fractional, &fractional_listener, nullptr);
    }
    choose_start_size(wl, options);
    load_cursor(wl);

    // No libdecor plugin: they bring cairo, pango and fonts, and a shadow
    // buffer the window's size, more memory than the rest of the program.
    if (!std::getenv("LIBDECOR_PLUGIN_DIR")) setenv("LIBDECOR_PLUGIN_DIR", "/dev/null", 1);
    const HeldStderr held = hold_stderr({"cannot open a window: signal ", " while libdecor started"});
    wl.decor = libdecor_new(wl.display, &decor_interface);
    pass_on_all_but_plugin_notes(release_stderr(held));
    if (!wl.decor) fail("cannot open a window", "libdecor could not start");
    wl.frame = libdecor_decorate(wl.decor, wl.surface, &frame_interface, nullptr);
    if (!wl.frame) fail("cannot open a window", "libdecor could not make the window's frame");
    wl.title = program_name();
    libdecor_frame_set_title(wl.frame, wl.title.c_str());
    // The desktop entry names the program as its StartupWMClass.
    libdecor_frame_set_app_id(wl.frame, program_name());
    libdecor_frame_set_min_content_size(wl.frame, smallest_width, smallest_height);
    if (options.fullscreen) libdecor_frame_set_fullscreen(wl.frame, nullptr);
    libdecor_frame_map(wl.frame);
    const std::uint64_t deadline = now_us() + answer_patience_ms * 1000ull;
    while (!wl.configured) {
        const std::uint64_t now = now_us();
        if (now >= deadline)
            fail("cannot open a window", "the Wayland compositor at " + socket_words() +
                                             " did not show the window within " +
                                             std::to_string(answer_patience_ms / 1000) + " s");
        read_events(wl.display, static_cast<int>((deadline - now + 999) / 1000));
    }
    show(wl);
}

void present_on_wayland(const Picture& picture, const ChangedRows& changed, const std::string& title,
                        const std::string& hint) {
    Wayland& wl = the_wayland();
    take_hint(wl.picture, hint);
    take_changes(wl.picture, picture, changed);
    // The title first: the window's own bar shows it in the same picture.
    if (title != wl.title) {
        wl.title = title;
        libdecor_frame_set_title(wl.frame, wl.title.c_str());
    }
    show(wl);
}

void pump_wayland() {
    Wayland& wl = the_wayland();
    read_events(wl.display, 0);
    repeat_held_key(wl, now_us());
    if (wl.closed) backend_end();
    if (wl.redraw_everything) show(wl);
}

void wait_on_wayland(std::uint64_t deadline_us) {
    Wayland& wl = the_wayland();
    if (wl.repeat.code != 0)
        deadline_us = deadline_us == 0 ? wl.repeat.next_us : std::min(deadline_us, wl.repeat.next_us);
    int timeout_ms = -1;
    if (deadline_us != 0) {
        const std::uint64_t now = now_us();
        timeout_ms = deadline_us > now
                         ? static_cast<int>(std::min<std::uint64_t>((deadline_us - now + 999) / 1000, 1000000))
                         : 0;
    }
    read_events(wl.display, timeout_ms);
    pump_wayland();
}

void close_wayland_window() {
    Wayland& wl = the_wayland();
    if (!wl.display) return;
    for (Buffer& b : wl.buffers) drop(b);
    if (wl.frame) libdecor_frame_unref(wl.frame);
    if (wl.decor) libdecor_unref(wl.decor);
    drop_keymap(wl);
    if (wl.xkb) xkb_context_unref(wl.xkb);
    wl_display_flush(wl.display);
    wl_display_disconnect(wl.display);
    wl.display = nullptr;
}

}  // namespace twin
