// pelumis: the twin journey animated year by year of the homebody's age.
#include "pelumis.h"
#include "twin/services.h"

int main(int argc, char** argv) {
    twin::take_program_arguments(argc, argv);
    pelumis::main_loop();
}
