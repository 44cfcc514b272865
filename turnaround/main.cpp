// orvante: a still spacetime diagram of the twin journey around the
// voyager's turnaround, redrawn for each velocity the user picks. The
// backend's main (the window's, the page's) runs it.
#include "orvante.h"
#include "twin/program.h"

void twin::program_main() { orvante::main_loop(); }
