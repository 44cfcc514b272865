// orvante: the turnaround diagram for one velocity at a time.
#pragma once

#include <string_view>

#include "twin/program_facts.h"

namespace orvante {

// The whole program: opens the screen and runs until the space bar.
void main_loop();

// The velocity after one key: "+" adds 0.01 while it is below 0.98, "-"
// takes 0.01 away while it is above 0.02, each one 32-bit step; any other
// key leaves it.
float next_velocity(float velocity, std::string_view key);

inline constexpr twin::ProgramFacts facts{
    .name = "orvante",
    .summary = "the turnaround diagram",
    .picture_name = "turnaround",
    .animates = false,
    .main_loop = main_loop,
    .start_velocity = 0.6f,
    .next_velocity = next_velocity,
    .velocity_format = "velocity: ##.##c",
    .velocity_row = 1,
    .velocity_column = 1,
};

// The journey for one velocity, each quantity a 32-bit float.
struct TurnaroundQuantities {
    float lorentz_factor;     // g
    float home_turn_time;     // T
    float voyager_turn_time;  // tau
    float sighting_time;      // t1
    float sighting_x;         // x1
    float jump_time;          // y2
    float jump_x;             // x2
    float reunion_time;       // 2 tau, the voyager's age when he is home
};

TurnaroundQuantities turnaround_quantities(float velocity);

// The still spacetime picture for one velocity, on the screen and window that
// main_loop sets. Keeps nothing between calls.
void draw_turnaround_diagram(float velocity);

}  // namespace orvante
