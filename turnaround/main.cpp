// orvante: a still spacetime diagram of the twin journey around the
// voyager's turnaround, redrawn for each velocity the user picks.
#include "orvante.h"
#include "twin/services.h"

int main(int argc, char** argv) {
    twin::take_program_arguments(argc, argv);
    orvante::main_loop();
}
