// The screen and keyboard services that both programs call, in program order.
//
// One 640 x 480 screen of colour numbers 0-15 with a world window, a current
// point and a default colour, an 80 x 30 text grid painted into the same pixels,
// and a key queue. Every call paints at once; which backend shows the pixels
// (a desktop window, a web page, or nothing at all for tests and exports) is
// chosen when linking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace twin {

// The screen every program paints on, and its text grid.
inline constexpr int screen_width = 640;
inline constexpr int screen_height = 480;
inline constexpr int text_rows = 30;
inline constexpr int text_columns = 80;
inline constexpr int cell_width = 8;
inline constexpr int cell_height = 16;

// Unread keys beyond this many are dropped, as the PC keyboard's own buffer
// drops them. Each queued key costs a replay of pelumis's pass before a later
// key is read, so the bound also bounds how long a key flood lasts.
inline constexpr std::size_t key_queue_capacity = 15;

struct WorldPoint {
    float x;
    float y;
};

// --- Graphics screen ---------------------------------------------------------

// Mode 12: 640 x 480, 16 colours. All pixels 0, no window, current point
// (320, 240), text cursor at row 1, column 1, text colour 15.
void set_screen_mode(int mode);

// Corners in any order; the smaller x maps to column 0, the larger y to row 0.
// Without a window, world coordinates are pixel coordinates.
void set_world_window(float x1, float y1, float x2, float y2);

// Lines paint both end points, clipped to the screen. Without a colour they
// use the default colour, 15.
void draw_line(WorldPoint from, WorldPoint to, int colour);
void draw_line(WorldPoint from, WorldPoint to);
void draw_line_to(WorldPoint to, int colour);
void draw_line_to(WorldPoint to);
void plot_point(WorldPoint point, int colour);
// Radius in world x units, with square pixels.
void draw_circle(WorldPoint centre, float radius, int colour);

// All pixels 0, text cursor (1, 1), current point (320, 240); the window stays.
void clear_screen();

// --- Text output -------------------------------------------------------------

void set_text_colour(int colour);
// Row 1-30, column 1-80. Text that falls outside the grid is not painted.
void move_text_cursor(int row, int column);

// Prints `format` at the text cursor with its one field of "#" (optionally
// "#.##"-style) filled from `value`, rounded half away from zero from the
// float's exact value. Without `stay_on_line` the cursor then goes to column 1
// of the next row.
void print_field(std::string_view format, float value, bool stay_on_line = false);

// The text print_field puts in place of the format, without painting it.
std::string format_field(std::string_view format, float value);
// The number alone that format_field puts in `format`'s field, without the
// text around it or the blanks that pad it: "0.60" of "velocity: ##.##c";
// empty when `format` has no field.
std::string format_number(std::string_view format, float value);

// --- Keys ----------------------------------------------------------------------

// Returns at the first key press after the call, modifier and lock keys
// included. Takes nothing from the queue.
void wait_for_key();

// The oldest queued key: "" when none, one character, or NUL and a PC set-1
// scan code for keys without a character (arrows, function keys).
std::string read_key();

// Hands the display back, blank, and ends the program with status 0.
[[noreturn]] void end_program();

// --- Pacing --------------------------------------------------------------------

// Shows the screen, then waits until `frame_ms` after the end of the previous
// frame's wait, so drawing time does not stretch the pace. Keys pressed during
// the wait are recorded as usual.
void pause_until_next_frame(int frame_ms);

}  // namespace twin
