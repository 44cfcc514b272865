// A program's facts for the tests, with only what a test varies.
#pragma once

#include <string_view>

#include "twin/program_facts.h"

// Facts for a velocity line at the top left cell, from which a test names just the fields that
// differ, in the order declared here.
struct MadeUp {
    float start = 0.6f;
    // Null unless set: a test that steps the velocity must supply it.
    float (*next)(float velocity, std::string_view key) = nullptr;
    std::string_view format = "v: ##.##c";
    int row = 1;
    int column = 1;
};

// main_loop stays null, so these facts can be read and stepped, not run.
inline twin::ProgramFacts made_up(const MadeUp& program) {
    return {.name = "made-up",
            .summary = "",
            .picture_name = "",
            .animates = false,
            .main_loop = nullptr,
            .start_velocity = program.start,
            .next_velocity = program.next,
            .velocity_format = program.format,
            .velocity_row = program.row,
            .velocity_column = program.column};
}
