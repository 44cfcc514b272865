// pelumis: the twin journey animated year by year of the homebody's age. The
// backend's main (the window's, the page's) runs it.
#include "pelumis.h"
#include "twin/program.h"

void twin::program_main() { pelumis::main_loop(); }

const twin::ProgramAbout twin::program_about = {
    pelumis::facts.name.data(),  // a literal, so it ends in NUL
    "pelumis animates the twin paradox: both twins' ages, year by year, out and back\n"
    "(a pass takes five seconds).\n"
    "Keys, after a pass: + and - change the velocity by 0.1 (0.1c to 0.9c), any other\n"
    "key plays the pass again, the space bar ends the program.\n"
    "Keys typed during a pass wait in a queue (the title names the next) and each\n"
    "later press reads the oldest. To get back in step, press Shift alone, then\n"
    "type nothing until that pass ends.\n"};
