// Opening the display, and SDL's reasons when a step with it fails.
#pragma once

#include <string>

namespace twin {

// The window systems a window opens on: X11 through SDL, or Wayland through
// the window's own client (services/wayland).
enum class WindowSystem { x11, wayland };

// Which one the session or SDL_VIDEODRIVER asks for; ends with one line when
// it asks for none that shows a window. Where both are offered, Wayland: the
// window is drawn at the output's own pixels there, which Xwayland's scaling
// smooths.
WindowSystem chosen_window_system();

// Opens the X display DISPLAY names for SDL, or ends with one line.
void open_display();

// SDL's reason for the failure just met, or, when it gives none, what the
// program knows: the video driver and the step that failed.
std::string sdl_reason(const std::string& step);

}  // namespace twin
