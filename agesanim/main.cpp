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

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "twin/page_words.h"

// For the page's words about the picture: how far out the voyager goes, and
// both ages as the screen shows them when a pass ends.
extern "C" EMSCRIPTEN_KEEPALIVE const char* twin_page_words() {
    return twin::page_words(pelumis::facts, [](float velocity) {
        using namespace pelumis;
        return std::vector<twin::PictureFigure>{
            twin::shown_figure("distance", max_distance_format, max_distance(velocity)),
            twin::shown_figure("homebody", homebody_age_format, homebody_age_at_reunion),
            twin::shown_figure("voyager", voyager_age_format, voyager_age(homebody_age_at_reunion, velocity)),
        };
    });
}
#endif
