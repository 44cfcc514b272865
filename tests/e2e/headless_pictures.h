// What the headless backend draws, in the form the window captures take, so a
// window can be compared with the same program run headless.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "twin/headless.h"
#include "x_session.h"

namespace e2e {

// The headless screen as the last twin::headless::run left it.
Capture headless_screen();
// The headless screen once `program` has run with `presses`.
Capture headless_after(const std::function<void()>& program, std::vector<twin::headless::Press> presses = {});

// `screen` shown at `scale` in the middle of a `width` x `height` window, on black.
Capture scaled(const Capture& screen, int scale, int width, int height);

// The characters in text row 1-30 of a 640 x 480 capture, read by their
// glyphs in any ink colour; '?' for a cell that is no character. The first
// call prints the glyphs with a headless run of its own.
std::string text_in_row(const Capture& screen, int row);

// Text row `row` of the window, without its trailing blanks, once it is not
// blank or the time is up.
std::string await_text_row(const XServer& server, XWindow window, int row, milliseconds timeout = patience);
// The same, once it reads `expected`.
std::string await_text_row(const XServer& server, XWindow window, int row, const std::string& expected,
                           milliseconds timeout = patience);

}  // namespace e2e
