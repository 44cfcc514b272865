// orvante: a still spacetime diagram of the twin journey around the
// voyager's turnaround, redrawn for each velocity the user picks. The
// backend's main (the window's, the page's) runs it.
#include "orvante.h"
#include "twin/program.h"
#include "twin/program_facts.h"

void twin::program_main() { orvante::main_loop(); }

namespace {

std::string help() {
    return "orvante draws the twin paradox: a spacetime diagram of the journey around the\n"
           "travelling twin's turnaround, as he reckons it, for one velocity at a time.\n" +
           twin::velocity_keys_in_words(orvante::facts) + ", the space bar ends.\n";
}

}  // namespace

const twin::ProgramAbout twin::program_about = {
    orvante::facts.name.data(),  // a literal, so it ends in NUL
    help,
};

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// For the page's words about the picture at `velocity`: 0, the turnaround in
// the voyager's years; 1 and 2, how far from him the homebody is before and
// after the jump, in light-years; 3, the voyager's age at the reunion.
extern "C" EMSCRIPTEN_KEEPALIVE float orvante_figure(float velocity, int which) {
    const orvante::TurnaroundQuantities q = orvante::turnaround_quantities(velocity);
    switch (which) {
        case 0: return q.voyager_turn_time;
        case 1: return -q.sighting_x;
        case 2: return -q.jump_x;
        default: return q.reunion_time;
    }
}
#endif
