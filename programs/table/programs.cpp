/*
 * Builds the table of programs once, from their facts and velocity ladders, and answers lookups in
 * it. Each velocity also carries its shown text in hundredths, the form find_velocity compares.
 * What is found there can then be turned into help text, scheduled key presses or the line the
 * screen is expected to show.
 */
#include "programs.h"

#include <cstdlib>

#include "decimal.h"
#include "orvante.h"
#include "pelumis.h"
#include "twin/services.h"

using namespace twin;

namespace {

// Far apart on the virtual clock, so every press arrives while the loop waits
// for a key, after whatever animation the previous press started.
constexpr double press_spacing_ms = 3'600'000;

Program program_of(const twin::ProgramFacts& facts) {
    twin::VelocityLadder ladder = velocity_ladder(facts);
    // The ladder's start index stays right for the new list because the loop below adds one
    // velocity for each rung, in the same order.
    Program program{facts, {}, ladder.start, std::move(ladder.step)};
    for (twin::ReachedVelocity& rung : ladder.rungs) {
        const HundredthsReading reading = read_hundredths(rung.text);
        const bool read = reading.verdict == HundredthsReading::Verdict::read;
        // A text that cannot be read gets -1, which no successful reading equals, as those are 0
        // or more.
        program.velocities.push_back({std::move(rung), read ? reading.hundredths : -1});
    }
    return program;
}

}  // namespace

const std::vector<Program>& all_programs() {
    // Built at the first call and kept until the program ends, so the pointers the lookups return
    // into it stay valid.
    static const std::vector<Program> programs{
        program_of(orvante::facts),
        program_of(pelumis::facts),
    };
    return programs;
}

const Program* find_program(std::string_view name) {
    for (const Program& program : all_programs())
        if (program.name == name) return &program;
    return nullptr;
}

const Velocity* find_velocity(const Program& program, long hundredths) {
    for (const Velocity& velocity : program.velocities)
        if (velocity.hundredths == hundredths) return &velocity;
    return nullptr;
}

std::string velocity_range(const Program& program) {
    const std::vector<Velocity>& all = program.velocities;
    if (all.size() < 3 || program.step.text.empty()) {
        std::string list;
        for (const Velocity& velocity : all) list += (list.empty() ? "" : ", ") + velocity.text;
        return list;
    }
    const std::string range = all.front().text + " to " + all.back().text;
    // What a user types is read in hundredths: steps of one need no words.
    if (all[1].hundredths - all[0].hundredths == 1) return range;
    return range + " in steps of " + program.step.text;
}

std::vector<headless::Press> presses_for(const Velocity& velocity) {
    const std::string key = velocity.presses > 0 ? "+" : "-";
    std::vector<headless::Press> presses;
    // Counting from 1 leaves time before the first press too: -2 presses become "-" at 3,600,000
    // and 7,200,000 ms. The start velocity, with 0 presses, gives an empty list.
    for (int i = 1; i <= std::abs(velocity.presses); ++i) presses.push_back({i * press_spacing_ms, key});
    return presses;
}

std::string expected_velocity_text(const Program& program, const Velocity& velocity) {
    return format_field(program.velocity_format, velocity.value);
}

std::string shown_velocity_text(const Program& program) { return shown_velocity_line(program, headless::text_grid()); }
