// What the exporter, the tests and the measurements know of the two
// programs: each program's own published facts (its header), and the
// velocities it reaches, the ladder of its own next_velocity. Nothing here
// restates a program. Its runs are on the headless services.
//
// A reached velocity is named as the program shows it ("0.75"), and counted
// in hundredths (75) for reading what a user types: both programs show two
// decimals, so a shown value names at most one velocity a program reaches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "twin/headless.h"
#include "twin/program_facts.h"

struct Velocity : twin::ReachedVelocity {
    long hundredths;  // what its text reads as: 75
};

// A program's own facts, and what follows from them.
struct Program : twin::ProgramFacts {
    std::vector<Velocity> velocities;  // every one it reaches, lowest first
    std::size_t start = 0;             // the one it starts at, in `velocities`
    twin::VelocityStep step;           // between neighbours in `velocities`
};

// Both programs, in the order the help names them.
const std::vector<Program>& all_programs();
const Program* find_program(std::string_view name);

// The velocity the program reaches that shows as `hundredths`, if any.
const Velocity* find_velocity(const Program& program, long hundredths);

// The velocities in words for help and messages: "0.01 to 0.99", or
// "0.10 to 0.90 in steps of 0.1" where the steps are wider than 0.01.
std::string velocity_range(const Program& program);

// The "+" or "-" presses that take the loop from its start velocity to
// `velocity`, each one late enough that the loop is waiting for it.
std::vector<twin::headless::Press> presses_for(const Velocity& velocity);

// What the loop prints for its velocity when it has reached `velocity`, and
// what the headless screen shows there now.
std::string expected_velocity_text(const Program& program, const Velocity& velocity);
std::string shown_velocity_text(const Program& program);
