// What the headless backend draws, beside what a window shows, so a window
// can be compared with the same program run headless.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "twin/headless.h"
#include "twin/picture.h"
#include "x_session.h"

namespace e2e {

// The headless screen once `program` has run with `presses`.
twin::Picture headless_after(const std::function<void()>& program, std::vector<twin::headless::Press> presses = {});

// `screen` shown at `scale` in the middle of a `width` x `height` window, on
// black; at 1 and the screen's size unless told.
Capture scaled(const twin::Picture& screen, int scale = 1, int width = twin::screen_width,
               int height = twin::screen_height);
// `screen` stretched to `width` x `height` by whole pixels, in the middle of a
// `to_width` x `to_height` window: window pixel (x, y) of the picture shows
// screen pixel (x * 640 / width, y * 480 / height), rounded down.
Capture scaled_to(const twin::Picture& screen, int width, int height, int to_width, int to_height);

// The picture a window shows at the largest whole scale that fits it, read
// back from the middle of each shown pixel; colours of no VGA number read as 255.
twin::Picture shown_picture(const Capture& window);

// The characters in text row 1-30, read by their glyphs in any ink colour;
// '?' for a cell that is no character. The first call prints the glyphs with
// a headless run of its own.
std::string text_in_row(const twin::Picture& screen, int row);

// Text row `row` of the window, without its trailing blanks, once it is not
// blank or the time is up.
std::string await_text_row(const XServer& server, XWindow window, int row, milliseconds timeout = patience);
// The same, once it reads `expected`.
std::string await_text_row(const XServer& server, XWindow window, int row, const std::string& expected,
                           milliseconds timeout = patience);

}  // namespace e2e
