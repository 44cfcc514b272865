// A program in a window: the window takes its own options, then the program runs.
#include "twin/program.h"
#include "twin/window.h"

int main(int argc, char** argv) {
    twin::start_window(argc, argv);
    twin::program_main();
}
