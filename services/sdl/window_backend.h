// The parts of the window backend, shared by its files: the program's own
// options, opening the display, the window with its present, and the key
// translation. SDL runs on the program's one thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "twin/backend.h"
#include "twin/key_press.h"
#include "twin/picture.h"
#include "twin/vga_palette.h"

namespace twin {

const char* program_name();

// One line on stderr, "name: what: why", and status 1.
[[noreturn]] void fail(const std::string& what, const std::string& why);

std::uint64_t now_us();

// SDL's reason for the failure just met, or, when it gives none, what the
// program knows: the video driver and the step that failed.
std::string sdl_reason(const std::string& step);

// --- Options (window_options.cpp) --------------------------------------------

struct WindowOptions {
    int scale = 0;  // 0: the largest whole multiple that fits the display
    bool fullscreen = false;
    const NamedPalette* palette = &palettes[0];
};

inline constexpr int largest_scale_option = 8;

// Reads the program's arguments; --help, --version and mistakes print and end
// the program here (status 0, or 2 with one usage line).
WindowOptions take_window_options(const std::vector<std::string>& arguments);

// --- Opening the display (display.cpp) ---------------------------------------

// Any of descriptors 0-2 that is closed becomes /dev/null, so that no later
// file or connection takes its number and receives what is meant for it.
void open_missing_standard_descriptors();

// Opens a display that shows windows, on the X screen DISPLAY names, or ends
// with one line.
void open_display();

// From here to the end of the program, a request the X server refuses is not
// an error: the program is ending and its window may already be gone.
void ignore_x_errors_from_now();

// X's old-style title properties (WM_NAME, WM_ICON_NAME) are Latin-1 text,
// where SDL leaves UTF-8 bytes: they get the title in Latin-1. Nothing
// outside X.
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
// Nothing outside X.
void set_x_window_icons(SDL_Window* window, const std::vector<WindowIcon>& icons);

// The depth of the window's X visual, 0 when it is not an X window.
int bits_per_pixel_of(SDL_Window* window);

// --- The window and its present (window.cpp) ---------------------------------

// Opens the window, sized by `options`, and shows `picture`.
void open_window(const WindowOptions& options, const Picture& picture);

// Shows the rows of `picture` that changed since the last present; only rows
// marked in `changed` are looked at.
void present(const Picture& picture, const ChangedRows& changed);

// After an expose, a resize or a new window surface: everything shown is
// drawn again.
void repaint();

// The window's title, sent after the next present, only when it has changed.
void set_title(const std::string& title);

// The hint of the key read next ("next key: -"), drawn at the next present in
// a margin the picture leaves, if any; "" takes it away.
void set_hint(const std::string& hint);

void close_window();

// --- Wayland's shared-memory buffers (wayland_buffers.cpp) -------------------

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

// --- Keys (keys_sdl.cpp) -----------------------------------------------------

// How long a character key waits for its text, which an input method may
// send in a later batch of events, before it is recorded without it.
inline constexpr std::uint64_t text_patience_us = 40000;

// The key translation: each SDL key and text event becomes a press for the
// core. A character key is held until its text arrives.
void on_key_down(const SDL_Keysym& key, std::uint64_t at_us);
void on_text(const char* utf8);
// A key let go: pressed again, it is a press like any other.
void on_key_up(SDL_Scancode code);
// The window gained the keyboard at `at_us` with `keys_down` held: they were
// pressed elsewhere, and SDL's reports of them as pressed now are not presses.
void on_focus_gained(const std::vector<SDL_Scancode>& keys_down, std::uint64_t at_us);
// Records a held key whose patience has run out by `at_us`.
void settle_late_key(std::uint64_t at_us);
// When a held key's patience runs out, or 0 when none is held.
std::uint64_t late_key_deadline_us();

// The core's set-1 scan code for an SDL key, scan_code::none if it has none.
int set1_scan_code(SDL_Scancode code);
// The press an SDL key makes with `character` (0 for none).
KeyPress press_of(const SDL_Keysym& key, char32_t character);

}  // namespace twin
