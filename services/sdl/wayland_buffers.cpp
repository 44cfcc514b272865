// The window's pixels on Wayland. SDL 2 gives a Wayland window no surface of
// its own except through OpenGL, which would load a 3D stack for a 16-colour
// picture; so the picture goes into shared-memory buffers made here and
// attached to SDL's wl_surface. The compositor reads a buffer until it
// releases it, so presents alternate between buffers, and a buffer taken up
// again is first brought up to date from the one shown last.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages.h"
#include "wayland_buffers.h"
// After the services' headers, as in x11_extras.cpp.
#include <SDL_syswm.h>

namespace twin {

namespace {

// Two are enough when the compositor releases a buffer once the next is
// attached; more cover one that holds buffers longer, as some do.
constexpr int most_buffers = 4;

struct Buffer {
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    std::size_t bytes = 0;
    SDL_Surface* surface = nullptr;  // a view of `data`
    bool busy = false;               // the compositor holds it
    // Rows, [top, bottom), that changed in the others since this one was shown.
    int stale_top = 0, stale_bottom = 0;
};

struct Wayland {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_shm* shm = nullptr;
    int width = 0, height = 0;  // of every buffer
    std::array<Buffer, most_buffers> buffers{};
    Buffer* drawing = nullptr;  // handed out by wayland_pixels, shown by wayland_show
    Buffer* last_shown = nullptr;
};

Wayland& the_wayland() {
    static Wayland wayland;
    return wayland;
}

void on_release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener release_listener = {on_release};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, wl_shm_interface.name) == 0)
        *static_cast<wl_shm**>(data) = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

[[noreturn]] void connection_broke() { fail("lost the display", wayland_loss()); }

// The compositor's shared memory, asked for on a queue of its own so that
// none of SDL's events are handled here.
wl_shm* find_shm(wl_display* display) {
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_shm* shm = nullptr;
    wl_registry_add_listener(registry, &registry_listener, &shm);
    const int answered = wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    if (answered < 0) {
        wl_event_queue_destroy(queue);
        connection_broke();
    }
    // Releases come with SDL's events, which SDL dispatches as it pumps.
    if (shm) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shm), nullptr);
    wl_event_queue_destroy(queue);
    return shm;
}

void drop(Buffer& b) {
    if (b.surface) SDL_FreeSurface(b.surface);
    if (b.buffer) wl_buffer_destroy(b.buffer);
    if (b.data) munmap(b.data, b.bytes);
    b = Buffer{};
}

bool make(Wayland& wl, Buffer& b) {
    const int pitch = wl.width * 4;
    b.bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(wl.height);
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
    b.buffer = wl_shm_pool_create_buffer(pool, 0, wl.width, wl.height, pitch, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b.buffer, &release_listener, &b);
    // XRGB8888 is SDL's RGB888: 32-bit pixels, blue in the lowest byte.
    b.surface = SDL_CreateRGBSurfaceWithFormatFrom(b.data, wl.width, wl.height, 32, pitch, SDL_PIXELFORMAT_RGB888);
    // New, it holds nothing of the picture shown.
    b.stale_top = 0;
    b.stale_bottom = wl.height;
    return b.surface != nullptr;
}

// Handles the releases that have come in, without waiting.
void take_releases(Wayland& wl) {
    if (wl_display_dispatch_pending(wl.display) < 0) connection_broke();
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

}  // namespace

bool shown_by_wayland(SDL_Window* window) {
    Wayland& wl = the_wayland();
    if (wl.surface) return true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    wl.display = info.info.wl.display;
    wl.shm = find_shm(wl.display);
    if (!wl.shm) fail("cannot show the picture", "the Wayland compositor offers no shared memory (wl_shm)");
    wl.surface = info.info.wl.surface;
    return true;
}

WindowPixels wayland_pixels(int width, int height) {
    Wayland& wl = the_wayland();
    take_releases(wl);
    if (width != wl.width || height != wl.height) {
        for (Buffer& b : wl.buffers) drop(b);
        wl.width = width;
        wl.height = height;
        wl.last_shown = nullptr;
    }
    Buffer* b = free_buffer(wl);
    // Every buffer still held: wait for the compositor to give one back.
    while (!b) {
        if (wl_display_roundtrip(wl.display) < 0) connection_broke();
        b = free_buffer(wl);
        if (!b && std::none_of(wl.buffers.begin(), wl.buffers.end(), [](const Buffer& any) { return any.busy; }))
            fail("cannot show the picture", "no memory for a " + std::to_string(width) + " x " +
                                                std::to_string(height) + " buffer: " + std::strerror(errno));
    }
    wl.drawing = b;
    if (!wl.last_shown || wl.last_shown == b || b->stale_top >= b->stale_bottom)
        return {b->surface, wl.last_shown != nullptr};
    // Brought up to date from the buffer shown last, which the compositor only reads.
    const std::size_t pitch = static_cast<std::size_t>(wl.width) * 4;
    std::memcpy(static_cast<std::uint8_t*>(b->data) + pitch * static_cast<std::size_t>(b->stale_top),
                static_cast<const std::uint8_t*>(wl.last_shown->data) + pitch * static_cast<std::size_t>(b->stale_top),
                pitch * static_cast<std::size_t>(b->stale_bottom - b->stale_top));
    return {b->surface, true};
}

void wayland_show(const SDL_Rect* areas, int count) {
    Wayland& wl = the_wayland();
    Buffer* b = wl.drawing;
    if (!b) return;
    int top = wl.height, bottom = 0;
    for (int i = 0; i < count; ++i) {
        wl_surface_damage_buffer(wl.surface, areas[i].x, areas[i].y, areas[i].w, areas[i].h);
        top = std::min(top, areas[i].y);
        bottom = std::max(bottom, areas[i].y + areas[i].h);
    }
    for (Buffer& other : wl.buffers) {
        if (&other == b || !other.surface) continue;
        other.stale_top = other.stale_top < other.stale_bottom ? std::min(other.stale_top, top) : top;
        other.stale_bottom = std::max(other.stale_bottom, bottom);
    }
    b->stale_top = b->stale_bottom = 0;
    wl_surface_attach(wl.surface, b->buffer, 0, 0);
    wl_surface_commit(wl.surface);
    b->busy = true;
    wl.last_shown = b;
    wl.drawing = nullptr;
    // Sent now, so that the picture shows while the program goes on drawing;
    // a full socket is left to the next flush.
    if (wl_display_flush(wl.display) < 0 && errno != EAGAIN) connection_broke();
}

std::string wayland_loss() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return std::string("the connection to the Wayland compositor ") + (name && *name ? name : "wayland-0") + " broke";
}

bool wayland_connection_broke() {
    const Wayland& wl = the_wayland();
    return wl.display && wl_display_get_error(wl.display) != 0;
}

void wayland_close() {
    Wayland& wl = the_wayland();
    for (Buffer& b : wl.buffers) drop(b);
    if (wl.shm) wl_shm_destroy(wl.shm);
    wl = Wayland{};
}

}  // namespace twin
