// orvante: a still spacetime diagram of the twin journey around the
// voyager's turnaround, redrawn for each velocity the user picks. The
// backend's main (the window's, the page's) runs it.
#include "orvante.h"
#include "twin/program.h"

void twin::program_main() { orvante::main_loop(); }

const twin::ProgramAbout twin::program_about = {
    orvante::facts.name.data(),  // a literal, so it ends in NUL
    "orvante draws the twin paradox: a spacetime diagram of the journey around\n"
    "the travelling twin's turnaround, as he reckons it.\n"
    "Keys: + and - change the velocity by 0.01 (0.01c to 0.99c) and draw it again;\n"
    "the space bar ends the program.\n"};
