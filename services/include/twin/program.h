// A program: its own code, and the facts it publishes about itself.
#pragma once

#include <string_view>

namespace twin {

// Every backend that runs a program by itself (the window, the page) has the
// main, which makes the backend ready, taking the arguments that are its own,
// and then calls this; each program's main.cpp defines it.
void program_main();

// What a program says of itself in its header, for the exporter, its help,
// the tests and the measurements: nothing there restates it.
struct ProgramFacts {
    std::string_view name;          // as typed on the command line: "orvante"
    std::string_view summary;       // a few words: "the turnaround diagram"
    std::string_view picture_name;  // the start of exported file names: "turnaround"
    bool animates;                  // has a pass worth writing as a GIF
    void (*main_loop)();
    float start_velocity;
    // The velocity after one key, "+", "-" or any other.
    float (*next_velocity)(float velocity, std::string_view key);
    // Where and how the loop prints the velocity: a format for print_field at
    // row and column of the text grid.
    std::string_view velocity_format;
    int velocity_row;
    int velocity_column;
};

// What a program says of itself to a backend that runs it: the name its
// window and desktop entry carry, whatever the executable is called, and a
// few lines for --help on what it shows, its keys and their steps.
struct ProgramAbout {
    const char* name;
    const char* help;
};

// Each program defines this beside program_main.
extern const ProgramAbout program_about;

}  // namespace twin
