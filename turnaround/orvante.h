// orvante: the turnaround diagram for one velocity at a time.
#pragma once

namespace orvante {

// The whole program: opens the screen and runs until the space bar.
void main_loop();

// The journey for one velocity, each quantity a 32-bit float.
struct TurnaroundQuantities {
    float lorentz_factor;     // g
    float home_turn_time;     // T
    float voyager_turn_time;  // tau
    float sighting_time;      // t1
    float sighting_x;         // x1
    float jump_time;          // y2
    float jump_x;             // x2
};

TurnaroundQuantities turnaround_quantities(float velocity);

// The still spacetime picture for one velocity, on the screen and window that
// orvante() sets. Keeps nothing between calls.
void draw_turnaround_diagram(float velocity);

}  // namespace orvante
