// The window backend's own start, which its main makes before the program
// runs; a benchmark with a main of its own makes it too.
#pragma once

#include <cstdint>

namespace twin {

// Takes the window's options from main's arguments (--help, --version and
// mistakes end the program here), makes descriptors 0-2 safe to use, and lets
// Ctrl+C and SIGTERM end the program. The window opens with set_screen_mode.
void start_window(int argc, char** argv);

// One size of the program's icon for its window, size x size ARGB pixels row
// by row; the source make_window_icon writes calls this before main for each
// size. Copied. A window manager picks the size it shows; without any the
// window keeps the window manager's icon.
void add_window_icon(const std::uint32_t* argb, int size);

}  // namespace twin
