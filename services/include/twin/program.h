// What a backend needs to run a program by itself: its loop and what it says
// of itself in the window and its --help.
#pragma once

#include <string>

namespace twin {

// Every backend that runs a program by itself (the window, the page) has the
// main, which makes the backend ready, taking the arguments that are its own,
// and then calls this; each program's main.cpp defines it.
void program_main();

// What a program says of itself to a backend that runs it: the name its
// window and desktop entry carry, whatever the executable is called, and the
// lines for --help on what it shows, its keys and their steps.
struct ProgramAbout {
    const char* name;
    std::string (*help)();
};

// Each program defines this beside program_main.
extern const ProgramAbout program_about;

}  // namespace twin
