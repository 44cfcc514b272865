// The ladder read off a program's own next_velocity, which the window's help
// and the exporter both state, on made-up programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "made_up_program.h"
#include "twin/program_facts.h"

namespace {

// One place along `rungs` per "+" or "-", staying at the ends.
template <const auto& rungs>
float along(float velocity, std::string_view key) {
    // The match is exact, so `velocity` must be one of the rungs: a case starts from the same
    // literal as its rung, and each step returns an element unchanged.
    const auto* at = std::find(std::begin(rungs), std::end(rungs), velocity);
    if (key == "+" && at + 1 != std::end(rungs)) return at[1];
    if (key == "-" && at != std::begin(rungs)) return at[-1];
    return velocity;
}

// Gaps of 0.1 and then 0.2, so no single step describes this ladder.
constexpr float uneven[] = {0.1f, 0.2f, 0.4f};
// 0.101 and 0.104 both show as 0.10.
constexpr float alike[] = {0.101f, 0.104f, 0.2f};

// Adds or takes 0.02 while there is room, each one 32-bit step, as a program
// with a finer or coarser step than today's would.
float by_two_hundredths(float velocity, std::string_view key) {
    // The limits lie half a step inside the last rungs, so rounding gathered over many additions
    // can't add or lose one: 0.98 still steps to 1.00, which stays.
    if (key == "+" && velocity < 0.99f) return velocity + 0.02f;
    if (key == "-" && velocity > 0.01f) return velocity - 0.02f;
    return velocity;
}

float tenths(float velocity, std::string_view key) {
    // 0.85 and 0.15 fall midway between rungs for the same reason: from 0.6 the ladder ends at 0.9
    // and 0.1 however the sums round.
    if (key == "+" && velocity < 0.85f) return velocity + 0.1f;
    if (key == "-" && velocity > 0.15f) return velocity - 0.1f;
    return velocity;
}

// "+" breaks down; "-" works.
float plus_is_nan(float velocity, std::string_view key) {
    // From 0.3 this side adds no rung, while "-" still gives 0.2 and 0.1, leaving the start as the
    // highest of three.
    if (key == "+") return std::nanf("");
    return velocity > 0.15f ? velocity - 0.1f : velocity;
}

twin::ProgramFacts stepping(float start, float (*next)(float, std::string_view),
                            std::string_view format = MadeUp{}.format) {
    return made_up({.start = start, .next = next, .format = format});
}

struct LadderCase {
    std::string what;
    twin::ProgramFacts program;
    std::vector<std::string> shown;  // lowest first
    std::size_t start;
    std::string step;
    long step_in_last_place;
    std::string keys_in_words;
};

std::vector<std::string> shown_of(const twin::VelocityLadder& ladder) {
    std::vector<std::string> texts;
    for (const twin::ReachedVelocity& rung : ladder.rungs) texts.push_back(rung.text);
    return texts;
}

}  // namespace

TEST(VelocityLadder, IsReadOffTheProgramsOwnSteps) {
    std::vector<std::string> every_two_hundredths;
    // Counting in whole hundredths keeps the expected texts free of float rounding. The 51 texts
    // run from 0.00 to 1.00, which puts 0.60 at index 30.
    for (int hundredths = 0; hundredths <= 100; hundredths += 2) {
        char text[8];
        std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
        every_two_hundredths.push_back(text);
    }
    // In the case that shows alike, 0.101 is dropped in favour of the start, 0.104, and the step
    // is 0.1 as the shown figures differ, though the values are 0.096 apart.
    const std::vector<LadderCase> cases = {
        {"steps of 0.02 from 0.60", stepping(0.6f, by_two_hundredths), every_two_hundredths, 30, "0.02", 2,
         "+ and - change the velocity by 0.02 (0.00c to 1.00c)"},
        {"tenths shown with one decimal",
         stepping(0.6f, tenths, "v: #.#c"),
         {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"},
         5,
         "0.1",
         1,
         "+ and - change the velocity by 0.1 (0.1c to 0.9c)"},
        {"uneven steps",
         stepping(0.2f, along<uneven>),
         {"0.10", "0.20", "0.40"},
         1,
         "",
         0,
         "+ and - change the velocity (0.10c to 0.40c)"},
        {"two that show alike: the start stays",
         stepping(0.104f, along<alike>),
         {"0.10", "0.20"},
         0,
         "0.1",
         10,
         "+ and - change the velocity by 0.1 (0.10c to 0.20c)"},
        {"a key that gives NaN ends its side",
         stepping(0.3f, plus_is_nan),
         {"0.10", "0.20", "0.30"},
         2,
         "0.1",
         10,
         "+ and - change the velocity by 0.1 (0.10c to 0.30c)"},
    };
    for (const LadderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const twin::VelocityLadder ladder = twin::velocity_ladder(c.program);
        EXPECT_EQ(shown_of(ladder), c.shown);
        // Asserted, not just expected, because the next lines index the rungs with it.
        ASSERT_EQ(ladder.start, c.start);
        EXPECT_EQ(ladder.rungs[ladder.start].value, c.program.start_velocity);
        EXPECT_EQ(ladder.rungs[ladder.start].presses, 0);
        EXPECT_EQ(ladder.step.text, c.step);
        EXPECT_EQ(ladder.step.in_last_place, c.step_in_last_place);
        EXPECT_EQ(twin::velocity_keys_in_words(c.program), c.keys_in_words);
    }
}

// Each rung is reached first by the presses it records, so the exporter can
// replay them.
TEST(VelocityLadder, EachRungRecordsThePressesThatReachIt) {
    // The sign of `presses` picks the key and its size the count, 0 being the start. Replaying
    // repeats the same float additions in the same order, so the values must match exactly, not
    // nearly.
    const twin::ProgramFacts program = stepping(0.6f, by_two_hundredths);
    for (const twin::ReachedVelocity& rung : twin::velocity_ladder(program).rungs) {
        float velocity = program.start_velocity;
        for (int i = 0; i < std::abs(rung.presses); ++i)
            velocity = program.next_velocity(velocity, rung.presses > 0 ? "+" : "-");
        EXPECT_EQ(velocity, rung.value) << rung.text;
    }
}
