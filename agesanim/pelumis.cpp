// pelumis's loop: the brown header line, one pass of the two legs, then one
// key. The space bar ends the program; every other key, "+" and "-" with
// their velocity step, clears the screen and plays the pass again.
#include "pelumis.h"

#include <string>

#include "twin/services.h"
#include "twin/vga_palette.h"

namespace pelumis {

using namespace twin;

float next_velocity(float velocity, std::string_view key) {
    // The thresholds sit between rungs, so the 32-bit sums always land on the
    // same nine values whatever keys came before.
    const float step = 0.1f;
    const float upper_test = 0.8999f;
    const float lower_test = 0.11f;
    if (key == "+" && velocity < upper_test) return velocity + step;
    if (key == "-" && velocity > lower_test) return velocity - step;
    return velocity;
}

void main_loop() {
    set_screen_mode(12);
    set_world_window(-leg_length * 0.25f, 3 * leg_length, leg_length * 1.25f, -leg_length);
    float velocity = facts.start_velocity;

    for (;;) {
        set_text_colour(colour::brown);
        move_text_cursor(facts.velocity_row, facts.velocity_column);
        print_field(facts.velocity_format, velocity, true);
        print_field(max_distance_format, max_distance(velocity));
        animate_two_legs(velocity);

        // Every key but the space bar plays the animation again, even one that
        // changes nothing.
        wait_for_key();
        const std::string key = read_key();
        if (key == " ") end_program();
        velocity = next_velocity(velocity, key);
        clear_screen();
    }
}

}  // namespace pelumis
