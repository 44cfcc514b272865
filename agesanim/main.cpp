// pelumis: the twin journey animated year by year of the homebody's age. The
// backend's main (the window's, the page's) runs it.
#include "pelumis.h"
#include "twin/program.h"

void twin::program_main() { pelumis::main_loop(); }
