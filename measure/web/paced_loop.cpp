// The bare loop's frame as a program on the page's own services: a strip of
// four rows across the screen, in turn brown and white, 20 frames a
// second, each frame presented and paused as the programs pause. Beside the
// bare loop, measure-page reads from it what the pacing itself costs the
// page's main thread, apart from any program's drawing.
#include "twin/program.h"
#include "twin/services.h"
#include "twin/vga_palette.h"

void twin::program_main() {
    twin::set_screen_mode(12);
    for (int frame = 0;; ++frame) {
        const float top = static_cast<float>(frame * 4 % 480);
        const int colour = frame % 2 == 0 ? twin::colour::brown : twin::colour::white;
        for (float row = top; row < top + 4; ++row) twin::draw_line({0, row}, {639, row}, colour);
        twin::pause_until_next_frame(50);
    }
}
