// What the exporter knows of the two programs: how to run each loop, which
// velocities it can reach, and where it shows the velocity it has reached.
//
// Velocities are counted in hundredths, as the programs show them ("0.75" is
// 75): both step by a whole number of hundredths and print two decimals, so a
// shown value names exactly one velocity a program can reach.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "twin/headless.h"

struct Program {
    std::string_view name;          // as typed on the command line
    std::string_view picture_name;  // the start of the file names --all writes
    void (*loop)();
    int start_velocity;  // hundredths
    int step;
    int lowest;
    int highest;
    std::string_view valid_velocities;  // for the error message
    // Where and how the loop prints its velocity.
    int velocity_row;
    int velocity_column;
    std::string_view velocity_format;
    bool animates;  // has a pass worth writing as a GIF
};

const Program* find_program(std::string_view name);

// The velocity the text names, if the program can reach it: any spelling of
// a value it shows ("0.75", ".75", "0.750", "0.75c" as its screen shows it);
// nothing with more digits than two decimals, a sign, spaces or an exponent.
std::optional<int> parse_velocity(const Program& program, std::string_view text);

// The unit the programs print after a velocity, "c" for the speed of light.
inline constexpr std::string_view velocity_unit = "c";

// Whether the loop's "+" and "-" steps reach this many hundredths.
bool reaches(const Program& program, long hundredths);

// All the velocities the program can reach, lowest first.
std::vector<int> reachable_velocities(const Program& program);

// "0.75" for 75.
std::string velocity_text(int hundredths);

// The "+" or "-" presses that take the loop from its start velocity to
// `hundredths`, each one late enough that the loop is waiting for it.
std::vector<twin::headless::Press> presses_for(const Program& program, int hundredths);

// What the loop prints for its velocity when it has reached `hundredths`, and
// what the screen shows there now.
std::string expected_velocity_text(const Program& program, int hundredths);
std::string shown_velocity_text(const Program& program);
