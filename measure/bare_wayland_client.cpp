// The floor for key-to-pixels on Wayland: a bare client with a 640 x 480
// window that, on each key press, shows the other of two pictures.
//   bare_wayland_client PICTURES   PICTURES holds two 640 x 480 pictures of
//                                  32-bit pixels, one after the other (orvante
//                                  before and after a key); each is in a
//                                  shared-memory buffer of its own from the
//                                  start, and a key attaches the other one
//                                  with only the rows in which they differ
//                                  damaged: the least a client can send
// measure_limits times it beside the programs, on the same compositor.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int width = 640;
constexpr int height = 480;
// Widening before the multiplication keeps sizes in std::size_t: 307200 pixels a picture.
constexpr std::size_t picture_pixels = std::size_t{width} * height;

// The state the callbacks share. They reach it through the_client(), since their listeners are
// added with null user data. main fills in the globals, buffers and differing rows before the
// first commit; then the first configure shows picture 0 and each key press flips to the other.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_surface* surface = nullptr;
    std::array<wl_buffer*, 2> buffers{};
    // Rows that differ are the same in both directions, so one list serves both flips.
    std::vector<int> differing_rows;
    // Index into buffers of the picture last attached, 0 or 1.
    int shown = 0;
    bool configured = false;
};

Client& the_client() {
    static Client client;
    return client;
}

// The pong must carry the ping's serial, by which the compositor knows the client still responds.
void on_ping(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener shell_listener = {on_ping};

void on_surface_configure(void*, xdg_surface* surface, std::uint32_t serial) {
    // xdg-shell wants a configure acknowledged before the commit that answers it, and no buffer
    // attached before the first one.
    xdg_surface_ack_configure(surface, serial);
    Client& c = the_client();
    // Later configures are just acknowledged, so they neither redraw nor change which picture is
    // shown.
    if (c.configured) return;
    c.configured = true;
    wl_surface_attach(c.surface, c.buffers[0], 0, 0);
    wl_surface_damage_buffer(c.surface, 0, 0, width, height);
    wl_surface_commit(c.surface);
}
const xdg_surface_listener surface_listener = {on_surface_configure};

void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void on_toplevel_close(void*, xdg_toplevel*) {}
// Bound at version 1, which has these two events alone.
xdg_toplevel_listener toplevel_calls() {
    // Setting the members by name leaves others null, so this also builds with a header whose
    // listener has more events.
    xdg_toplevel_listener calls{};
    calls.configure = on_toplevel_configure;
    calls.close = on_toplevel_close;
    return calls;
}
const xdg_toplevel_listener toplevel_listener = toplevel_calls();

// The descriptor belongs to the client once received, so it is closed even though the keymap goes
// unread.
void on_keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
void on_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void on_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
    // A release arrives as an event too; without this test one keystroke would flip the picture
    // twice.
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    Client& c = the_client();
    c.shown = 1 - c.shown;
    // Attach and damage are pending until the commit, which applies them together. The pixels are
    // not written after buffer_of, so there is no need to wait for a buffer's release.
    wl_surface_attach(c.surface, c.buffers[static_cast<std::size_t>(c.shown)], 0, 0);
    for (const int row : c.differing_rows) wl_surface_damage_buffer(c.surface, 0, row, width, 1);
    wl_surface_commit(c.surface);
}
void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void on_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
// In the protocol's event order. The keyboard inherits version 4 from its seat, which includes
// repeat_info, and libwayland aborts on an event whose handler is null.
const wl_keyboard_listener keyboard_listener = {on_keymap, on_enter, on_leave, on_key, on_modifiers, on_repeat_info};

void on_capabilities(void*, wl_seat* seat, std::uint32_t capabilities) {
    if (capabilities & WL_SEAT_CAPABILITY_KEYBOARD)
        wl_keyboard_add_listener(wl_seat_get_keyboard(seat), &keyboard_listener, nullptr);
}
void on_seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {on_capabilities, on_seat_name};

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    Client& c = the_client();
    const std::string_view is = interface;
    // The last argument of each bind is the version. Surfaces inherit the compositor's, and
    // wl_surface_damage_buffer needs 4.
    if (is == wl_compositor_interface.name)
        c.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (is == wl_shm_interface.name)
        c.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == xdg_wm_base_interface.name)
        c.shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (is == wl_seat_interface.name && !c.seat) {
        // The first seat announced is kept and later ones are passed over.
        c.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 4));
        wl_seat_add_listener(c.seat, &seat_listener, nullptr);
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

// A buffer holding `picture`, or none.
wl_buffer* buffer_of(wl_shm* shm, const std::uint32_t* picture) {
    const std::size_t bytes = picture_pixels * 4;
    const int fd = memfd_create("bare-wayland-client", MFD_CLOEXEC);
    // A new memfd is empty; touching a mapping past its end would raise SIGBUS.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return nullptr;
    // The mapping must be shared, or the copied pixels would stay private to this process and the
    // compositor would see zeros.
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return nullptr;
    std::memcpy(data, picture, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    // A row is 640 * 4 = 2560 bytes, with no gap between rows.
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when it
    // queued the request, so both can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint32_t> pictures(2 * picture_pixels);
    std::FILE* file = argc == 2 ? std::fopen(argv[1], "rb") : nullptr;
    // Counts pixels, not bytes: fewer than 614400 ends in the usage message, and bytes beyond them
    // are ignored.
    const bool read = file && std::fread(pictures.data(), 4, pictures.size(), file) == pictures.size();
    if (file) std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "usage: bare_wayland_client PICTURES\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "bare_wayland_client: no Wayland compositor\n");
        return 1;
    }
    Client& c = the_client();
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, nullptr);
    // Waits until the compositor has answered, by which time on_global has run for the globals it
    // announced. Before this the pointers are still null.
    wl_display_roundtrip(display);
    if (!c.compositor || !c.shm || !c.shell) {
        std::fprintf(stderr, "bare_wayland_client: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(c.shell, &shell_listener, nullptr);
    for (std::size_t i = 0; i < 2; ++i) c.buffers[i] = buffer_of(c.shm, pictures.data() + i * picture_pixels);
    // Rows are compared at the same height in both pictures: row 10 starts at pixel 6400 in the
    // first and 313600 in the second.
    for (int y = 0; y < height; ++y)
        if (std::memcmp(&pictures[static_cast<std::size_t>(y) * width],
                        &pictures[picture_pixels + static_cast<std::size_t>(y) * width], width * 4) != 0)
            c.differing_rows.push_back(y);
    c.surface = wl_compositor_create_surface(c.compositor);
    xdg_surface* role = xdg_wm_base_get_xdg_surface(c.shell, c.surface);
    xdg_surface_add_listener(role, &surface_listener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(role);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, nullptr);
    xdg_toplevel_set_title(toplevel, "bare_wayland_client");
    // A commit without a buffer asks for the first configure, which then attaches the picture.
    // Listeners and buffers must be in place before it is dispatched.
    wl_surface_commit(c.surface);
    // Each call sends waiting requests, blocks for events and runs the callbacks. It turns
    // negative when the connection fails, which ends the program.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
