// What the core offers only to the headless backend, which runs programs one
// after another in one process from scripts of key texts, and reports what
// each run did. No backend that shows a screen needs these.
#pragma once

#include <string>

namespace twin {

// A scripted press whose text is already a key text, as read_key returns it
// (odd ones included, so tests can press what no keyboard would): "" is a
// modifier or lock key.
void key_text_pressed(std::string text);

// How often clear_screen has run since the services started.
int screens_cleared();

// Back to the state of a process that has just started: no screen mode, an
// empty queue, nothing printed.
void restart_services();

}  // namespace twin
