// What the window needs of X beyond SDL: Xlib's process-wide error handlers,
// and properties SDL sets in part or too late. Every call does nothing (or
// says so) on a window that is not an X window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layout.h"

namespace twin {

// From here on, a broken connection to the X server, or a request it refuses
// that SDL does not expect, ends the program with one line and status 1.
void end_on_x_errors();

// From here to the end of the program, a request the X server refuses is not
// an error: the program is ending and its window may already be gone.
void ignore_x_errors_from_now();

// X's old-style title properties (WM_NAME, WM_ICON_NAME) are Latin-1 text,
// where SDL leaves UTF-8 bytes: they get the title in Latin-1.
void set_legacy_x_title(SDL_Window* window, const std::string& utf8);

// Sets the X window's _NET_WM_STATE to full screen before it is mapped;
// false outside X.
bool ask_x_full_screen_when_mapped(SDL_Window* window);

// The frame the window manager will draw around the window, asked for
// before it is mapped (_NET_REQUEST_FRAME_EXTENTS) and waited for a moment;
// nothing outside X or from a window manager that does not offer it.
std::optional<Frame> x_frame_to_come(SDL_Window* window);

// The window manager's frame around the window as it has told it
// (_NET_FRAME_EXTENTS); nothing outside X or before it has.
std::optional<Frame> x_frame(SDL_Window* window);

// One size of the program's icon, ARGB row by row.
struct WindowIcon {
    int size = 0;
    std::vector<std::uint32_t> argb;
};

// Every size of the icon in X's _NET_WM_ICON, where SDL puts only one.
void set_x_window_icons(SDL_Window* window, const std::vector<WindowIcon>& icons);

// From here on, at most a bound of X events wait in Xlib's queue for SDL to
// read: beyond it, input and any event another client made up are dropped
// as they arrive, so that a flood of them costs little memory. Events about
// the window itself (exposure, mapping, size, focus) are always kept.
void bound_x_event_queue(SDL_Window* window);

// Where a present draws: a surface of the window's size, and whether it
// still holds the picture shown last (else everything is drawn again).
struct WindowPixels {
    SDL_Surface* surface = nullptr;
    bool kept = false;
};

// Deep colour: an X visual of 10 bits a channel, which SDL's window surface
// does not take. The picture is drawn into a surface of the program's own
// in the visual's layout and sent with XPutImage.
bool x_deep_colour(SDL_Window* window);
// A surface of `width` x `height` in the visual's layout; `kept` while it is
// the one drawn into last, at the same size.
WindowPixels x_deep_colour_pixels(int width, int height);
void x_deep_colour_show(SDL_Window* window, const SDL_Rect* areas, int count);
void x_deep_colour_close();

// The depth of the window's X visual, 0 when it is not an X window.
int bits_per_pixel_of(SDL_Window* window);

}  // namespace twin
