// The window backend's own start, which its main makes before the program
// runs; a benchmark with a main of its own makes it too.
#pragma once

#include <cstdint>

namespace twin {

// Takes the window's options from main's arguments (--help, --version and
// mistakes end the program here), makes descriptors 0-2 safe to use, and lets
// Ctrl+C and SIGTERM end the program. The window opens with set_screen_mode.
void start_window(int argc, char** argv);

// The program's icon for its window, size x size colour numbers row by row;
// the source make_icon writes calls this before main. Copied; a size below 1
// or no colours leave the window without an icon.
void set_window_icon(const std::uint8_t* colours, int size);

}  // namespace twin
