// The window on a Wayland compositor, driven through libwayland-client
// itself: shared-memory buffers at the output's own pixels, libdecor's frame
// (the compositor's own where it offers one), and keys through libxkbcommon.
// No 3D stack is loaded.
#pragma once

#include <cstdint>
#include <string>

#include "twin/backend.h"
#include "twin/picture.h"
#include "window_options.h"

namespace twin {

// Connects to the compositor WAYLAND_DISPLAY names, opens the window sized
// by `options` and shows `picture`; every failure is one line.
void open_wayland_window(const WindowOptions& options, const Picture& picture);

// Shows the rows of `picture` that changed, the hint of the next key in a
// margin, and then the title.
void present_on_wayland(const Picture& picture, const ChangedRows& changed, const std::string& title,
                        const std::string& hint);

// Handles every event that has come, without waiting.
void pump_wayland();

// Waits for events until `deadline_us` on the backend's clock (0: for ever),
// then handles them.
void wait_on_wayland(std::uint64_t deadline_us);

void close_wayland_window();

}  // namespace twin
