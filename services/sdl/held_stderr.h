// Holding back what the libraries print on stderr while SDL looks for a
// display, and where the program's own messages go meanwhile.
#pragma once

#include <string>

namespace twin {

// Where the program's own messages go: the real stderr, also while the
// libraries' complaints are held back.
int message_descriptor();

// The libraries SDL loads may print their own complaints while it looks for a
// display (Xlib about authorisation, libwayland about its runtime folder).
// They are held back in memory during the search, so that a failure reads as
// one line, and passed on unchanged when a display opens.
struct HeldStderr {
    int saved = -1;
    int held = -1;
};

// The words around the signal's name in the line for a signal that ends the
// program while stderr is held: "name: `before`SIGSEGV`after`".
struct SignalLine {
    std::string before, after;
};

// Holds stderr back until release_stderr. Meanwhile a signal that ends the
// program passes on what was held, then `on_signal`'s line.
HeldStderr hold_stderr(const SignalLine& on_signal);

// Puts stderr back and returns what was held.
std::string release_stderr(HeldStderr held);

}  // namespace twin
