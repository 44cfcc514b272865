// What the window needs of X beyond SDL: Xlib's process-wide error handlers,
// and properties SDL sets in part or too late. Every call does nothing (or
// says so) on a window that is not an X window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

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

// One size of the program's icon, ARGB row by row.
struct WindowIcon {
    int size = 0;
    std::vector<std::uint32_t> argb;
};

// Every size of the icon in X's _NET_WM_ICON, where SDL puts only one.
void set_x_window_icons(SDL_Window* window, const std::vector<WindowIcon>& icons);

// The depth of the window's X visual, 0 when it is not an X window.
int bits_per_pixel_of(SDL_Window* window);

}  // namespace twin
