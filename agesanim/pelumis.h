// pelumis: both twins' ages, animated year by year.
#pragma once

#include <string_view>

#include "twin/program_facts.h"

namespace pelumis {

// The homebody's age at the turnaround, in years. It scales the window, the
// header line and the animation.
inline constexpr float leg_length = 50;

// The whole program: opens the screen and runs until the space bar.
void main_loop();

// The velocity after one key: "+" and "-" move it one rung up or down the
// ladder from 0.1 to 0.9; any other key leaves it.
float next_velocity(float velocity, std::string_view key);

inline constexpr twin::ProgramFacts facts{
    .name = "pelumis",
    .summary = "the ages animation",
    .picture_name = "ages",
    .animates = true,
    .main_loop = main_loop,
    .start_velocity = 0.6f,
    .next_velocity = next_velocity,
    // The header line's start, in brown.
    .velocity_format = "(velocity: ##.##c",
    .velocity_row = 3,
    .velocity_column = 25,
};

// What the screen says in words beside the picture: the header line's
// distance after the velocity, and both ages, printed every frame.
inline constexpr std::string_view max_distance_format = "    max. distance: ###.# LYs)";
inline constexpr std::string_view homebody_age_format = "age homebody: ###.# Ys";
inline constexpr std::string_view voyager_age_format = "age voyager : ###.# Ys";

// The homebody's age when the pass ends: both twins are home again.
inline constexpr float homebody_age_at_reunion = 2 * leg_length;

// How far out the voyager goes at `velocity`, in light-years.
inline float max_distance(float velocity) { return velocity * leg_length; }

// The voyager's age, as a pass at `velocity` shows it, when the homebody is
// `homebody_age`.
float voyager_age(float homebody_age, float velocity);

// One pass of the outbound and return legs for one velocity, on the screen and
// window that main_loop() sets; leaves the final picture standing.
void animate_two_legs(float velocity);

}  // namespace pelumis
