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

#include "twin/page_words.h"

// For the page's words about the picture: the turnaround in the voyager's
// years, how far from him the homebody is before and after the jump, in
// light-years, and the voyager's age at the reunion.
extern "C" EMSCRIPTEN_KEEPALIVE const char* twin_page_words() {
    return twin::page_words(orvante::facts, [](float velocity) {
        const orvante::TurnaroundQuantities q = orvante::turnaround_quantities(velocity);
        return std::vector<twin::PictureFigure>{
            {"turn", q.voyager_turn_time, ""},
            {"from", -q.sighting_x, ""},
            {"to", -q.jump_x, ""},
            {"reunion", q.reunion_time, ""},
        };
    });
}
#endif
