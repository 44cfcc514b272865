// pelumis: the twin journey animated year by year of the homebody's age. The
// backend's main (the window's, the page's) runs it.
#include "pelumis.h"
#include "twin/program.h"
#include "twin/program_facts.h"

void twin::program_main() { pelumis::main_loop(); }

namespace {

std::string help() {
    return "pelumis animates both twins' ages, year by year, out and back. After a pass,\n" +
           twin::velocity_keys_in_words(pelumis::facts) +
           ", any other key replays it,\n"
           "the space bar ends. Keys typed in a pass queue; Shift alone gets back in step.\n";
}

}  // namespace

const twin::ProgramAbout twin::program_about = {
    pelumis::facts.name.data(),  // a literal, so it ends in NUL
    help,
};
