// The window's pixels on Wayland, in shared-memory buffers of its own.
#pragma once

#include <SDL.h>

#include <string>

namespace twin {

// Where a present draws: a surface of the window's size, and whether it
// still holds the picture shown last (else everything is drawn again).
struct WindowPixels {
    SDL_Surface* surface = nullptr;
    bool kept = false;
};

// Whether a Wayland compositor shows the window; then its pixels come from
// wayland_pixels and go to the screen through wayland_show.
bool shown_by_wayland(SDL_Window* window);
WindowPixels wayland_pixels(int width, int height);
void wayland_show(const SDL_Rect* areas, int count);
// Whether the connection to the compositor has failed (SDL reports that as a quit).
bool wayland_connection_broke();
// The one line for a lost compositor.
std::string wayland_loss();
void wayland_close();

}  // namespace twin
