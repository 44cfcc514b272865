// orvante's loop: the velocity line and the diagram for the current velocity,
// then keys until one of "+", "-" or the space bar. Every other key is waited
// past with the picture left standing; "+" and "-" redraw it from scratch.
#include "orvante.h"

#include <string>

#include "twin/services.h"

namespace orvante {

using namespace twin;

float next_velocity(float velocity, std::string_view key) {
    // 32-bit steps and strict tests against 32-bit bounds: the ends reached
    // are 0.0100003 and 0.98999965, shown as 0.01 and 0.99.
    const float step = 0.01f;
    const float upper_test = 0.98f;
    const float lower_test = 0.02f;
    if (key == "+" && velocity < upper_test) return velocity + step;
    if (key == "-" && velocity > lower_test) return velocity - step;
    return velocity;
}

void main_loop() {
    set_screen_mode(12);
    set_world_window(-160, 120, 160, -120);
    float velocity = facts.start_velocity;

    for (;;) {
        move_text_cursor(facts.velocity_row, facts.velocity_column);
        print_field(facts.velocity_format, velocity);
        draw_turnaround_diagram(velocity);

        std::string key;
        for (;;) {
            wait_for_key();
            key = read_key();
            if (key == "+" || key == "-" || key == " ") break;
        }
        if (key == " ") end_program();
        velocity = next_velocity(velocity, key);
        clear_screen();
    }
}

}  // namespace orvante
