// The window and its present: the picture converted into the window's pixels,
// the title, and the hint of the next key in a margin.
#pragma once

#include <string>

#include "twin/backend.h"
#include "twin/picture.h"
#include "window_options.h"

namespace twin {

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

}  // namespace twin
