#include "orvante.h"

#include <string>

#include "twin/services.h"

namespace orvante {

using namespace twin;

void main_loop() {
    const float start_velocity = 0.6f;
    const float step = 0.01f;
    const float upper_test = 0.98f;
    const float lower_test = 0.02f;

    set_screen_mode(12);
    set_world_window(-160, 120, 160, -120);
    float velocity = start_velocity;

    for (;;) {
        move_text_cursor(1, 1);
        print_field("velocity: ##.##c", velocity);
        draw_turnaround_diagram(velocity);

        std::string key;
        for (;;) {
            wait_for_key();
            key = read_key();
            if (key == "+" || key == "-" || key == " ") break;
        }
        if (key == " ") end_program();
        if (key == "+" && velocity < upper_test) velocity = velocity + step;
        if (key == "-" && velocity > lower_test) velocity = velocity - step;
        clear_screen();
    }
}

}  // namespace orvante
