// Runs a program's own loop on the headless services with the presses that
// reach one velocity, and keeps what the screen showed.
#pragma once

#include <string>
#include <vector>

#include "programs.h"
#include "twin/picture.h"

// One pause of the loop: the picture it showed, and for how long.
struct Pause {
    twin::Picture shown;
    double ms;
};

struct VelocityRun {
    bool reached = false;       // the loop printed the velocity asked for
    std::string shown_text;     // what it printed there
    std::string failure;        // what went wrong in the services, if anything did
    twin::Picture screen;       // the screen when the loop waited for the next key
    std::vector<Pause> pauses;  // with keep_pauses: every pause of the last pass
};

VelocityRun run_at_velocity(const Program& program, const Velocity& velocity, bool keep_pauses);
// The same for the velocity the program shows as `hundredths`; not reached
// when it reaches none.
VelocityRun run_at_velocity(const Program& program, long hundredths, bool keep_pauses);
