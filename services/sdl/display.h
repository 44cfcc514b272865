// Opening the display, and SDL's reasons when a step with it fails.
#pragma once

#include <string>

namespace twin {

// Opens a display that shows windows, on the X screen DISPLAY names, or ends
// with one line.
void open_display();

// SDL's reason for the failure just met, or, when it gives none, what the
// program knows: the video driver and the step that failed.
std::string sdl_reason(const std::string& step);

}  // namespace twin
