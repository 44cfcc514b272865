// pelumis's loop: the velocity ladder, the header line and what each key does.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "pelumis.h"
#include "pelumis_screen.h"
#include "twin/headless.h"

using namespace twin;
using namespace pelumis;

namespace {

// The nine velocities, bottom to top; the start is rung 6.
constexpr std::uint32_t rung_bits[9] = {0x3DCCCCCF, 0x3E4CCCCE, 0x3E99999A, 0x3ECCCCCD, 0x3F000000,
                                        0x3F19999A, 0x3F333334, 0x3F4CCCCE, 0x3F666668};
// Counts from 0, so index 5 is the sixth rung, 0x3F19999A, which is 0.6f.
constexpr int start_rung = 5;

// Exact bits, so that a rung one unit off in its last place fails: the ladder's 0.7 is 0x3F333334,
// while the literal 0.7f is 0x3F333333.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// A pass of the animation takes 102 frames of 50 ms on the virtual clock.
constexpr double pass_ms = 5100;

// One key after each pass, well after it has ended.
std::vector<headless::Press> after_each_pass(const std::vector<std::string>& keys) {
    std::vector<headless::Press> presses;
    // Presses fall at 6100, 12200, 18300 ms and so on: the replay that the first one starts is
    // over by 11200, a second before the next.
    for (std::size_t i = 0; i < keys.size(); ++i)
        presses.push_back({(pass_ms + 1000) * static_cast<double>(i + 1), keys[i]});
    return presses;
}

// Columns 25 to 70 of row 3: the velocity field is 17 characters wide and the distance field after
// it 29.
std::string header() { return headless::text_row(3).substr(24, 46); }

// Both numbers come four characters wide, since the second space before each is the blank that
// pads its field. A distance of 5 is therefore passed as " 5.0".
std::string header_for(const std::string& velocity, const std::string& distance) {
    return "(velocity:  " + velocity + "c    max. distance:  " + distance + " LYs)";
}

}  // namespace

// The nine rungs in one table: the start is on it, from every rung "+" and
// "-" lead bit for bit to its neighbours (the ends to themselves), and every
// other key leaves it where it is.
TEST(VelocityLadder, EveryRungStepsToItsNeighboursBitForBit) {
    EXPECT_EQ(rung_bits[start_rung], bits(facts.start_velocity));
    const std::vector<std::string> other_keys{"", " ", "=", "++", "x", headless::extended(0x4E)};
    for (int rung = 0; rung < 9; ++rung) {
        // Each step starts from the table's own bits and must land on the table's bits again, so
        // no sequence of "+" and "-" can drift off the nine values.
        const float velocity = std::bit_cast<float>(rung_bits[rung]);
        EXPECT_EQ(bits(next_velocity(velocity, "+")), rung_bits[rung < 8 ? rung + 1 : rung]) << "+ from rung " << rung;
        EXPECT_EQ(bits(next_velocity(velocity, "-")), rung_bits[rung > 0 ? rung - 1 : rung]) << "- from rung " << rung;
        for (const std::string& key : other_keys)
            EXPECT_EQ(bits(next_velocity(velocity, key)), rung_bits[rung]) << testing::PrintToString(key);
    }
}

TEST(VelocityLadder, OnlyTheWholeStringsPlusAndMinusCount) {
    const float velocity = std::bit_cast<float>(rung_bits[start_rung]);
    for (const std::string& key : std::vector<std::string>{"", "=", "_", "++", "+-", " ", "x", headless::extended(78)})
        EXPECT_EQ(bits(next_velocity(velocity, key)), rung_bits[start_rung]) << "key \"" << key << "\"";
}

TEST(PelumisLoop, ShowsTheBrownHeaderBeforeTheFirstFrame) {
    // Pause 0 comes inside the first pass, so the header must have been printed before the
    // animation began. With no presses the run then stops at the first wait for a key.
    const ShownScreen first = screen_at_pause(0, pelumis::main_loop);
    // Reads to the end of the 80-column row: 46 characters of header, then ten blanks.
    EXPECT_EQ(first.text[3].substr(24), header_for("0.60", "30.0") + std::string(10, ' '));
    EXPECT_EQ(cells_in_colour(first, 3, 25, 46, 6), "");
    // The animation's own lines end at column 22.
    EXPECT_EQ(first.text[3].substr(0, 24), "age voyager :   0.0 Ys  ");
}

struct LoopCase {
    std::vector<std::string> keys;
    std::string velocity_field;
    std::string distance_field;
};

// GoogleTest finds this by the argument's type, so it stays in the same namespace as LoopCase; a
// failure then lists the keys.
void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << "keys";
    for (const std::string& key : c.keys) *out << " \"" << key << "\"";
}

class LadderEnds : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LadderEnds, ReplayEveryPassWithTheHeaderOfItsRung) {
    const LoopCase& c = GetParam();
    // The last pass has no key after it, so the script runs out while the loop waits. Four keys
    // give 5 passes, 510 pauses and 4 clears, one between each two passes.
    const int passes = static_cast<int>(c.keys.size()) + 1;
    const CountedRun run = run_counting_pauses(pelumis::main_loop, after_each_pass(c.keys));
    EXPECT_EQ(run.outcome, headless::Outcome::script_done);
    EXPECT_EQ(run.pauses, 102 * passes);
    EXPECT_EQ(headless::clear_count(), passes - 1);
    EXPECT_EQ(header(), header_for(c.velocity_field, c.distance_field));
}

// From 0.60 three "+" reach the top and a fourth must stay there; five "-" reach the bottom and a
// sixth must stay. The mixed pairs come back to the start.
INSTANTIATE_TEST_SUITE_P(PelumisLoop, LadderEnds,
                         ::testing::Values(LoopCase{{"+", "+", "+"}, "0.90", "45.0"},
                                           LoopCase{{"+", "+", "+", "+"}, "0.90", "45.0"},
                                           LoopCase{{"-", "-", "-", "-", "-"}, "0.10", " 5.0"},
                                           LoopCase{{"-", "-", "-", "-", "-", "-"}, "0.10", " 5.0"},
                                           LoopCase{{"+", "-"}, "0.60", "30.0"}, LoopCase{{"-", "+"}, "0.60", "30.0"}),
                         [](const auto& case_info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, so the keys are spelt out, as in PlusMinus.
                             std::string keys;
                             for (const std::string& key : case_info.param.keys) keys += key == "+" ? "Plus" : "Minus";
                             return keys;
                         });

class OtherKeys : public ::testing::TestWithParam<std::string> {};

TEST_P(OtherKeys, ReplayTheAnimationAtTheSameVelocity) {
    const std::vector<headless::Press> presses = {{pass_ms + 1000, GetParam()}};
    const CountedRun run = run_counting_pauses(pelumis::main_loop, presses);
    EXPECT_EQ(run.outcome, headless::Outcome::script_done);
    EXPECT_EQ(run.pauses, 2 * 102);
    EXPECT_EQ(headless::clear_count(), 1);
    EXPECT_EQ(header(), header_for("0.60", "30.0"));
}

INSTANTIATE_TEST_SUITE_P(PelumisLoop, OtherKeys,
                         ::testing::Values("x", "\r", "\x1b", "7", "=", headless::extended(72), headless::extended(59),
                                           headless::shift),
                         // Each key by its bytes: letters and digits as they are, others in hexadecimal.
                         [](const auto& case_info) {
                             std::string name = "Key";
                             for (const char c : case_info.param) {
                                 // Unsigned, because isalnum is undefined for a negative char and
                                 // "%02X" would print one with more than two digits.
                                 const auto byte = static_cast<unsigned char>(c);
                                 char hex[4];
                                 std::snprintf(hex, sizeof hex, "%02X", byte);
                                 name += std::isalnum(byte) != 0 ? std::string("_") + c : std::string("_0x") + hex;
                             }
                             return name;
                         });

TEST(PelumisLoop, SpaceEndsAtOnceWithoutClearing) {
    // The outcome tells the program's own end from a script that ran out, and the last picture is
    // left standing.
    EXPECT_EQ(headless::run(pelumis::main_loop, {{pass_ms + 1000, " "}}), headless::Outcome::ended);
    EXPECT_EQ(headless::clear_count(), 0);
    EXPECT_EQ(headless::text_row(2).substr(0, 22), "age homebody: 100.0 Ys");
}

TEST(PelumisLoop, KeyDuringTheAnimationIsReadOnlyAfterTheNextPress) {
    // A key typed during the pass is queued but does not satisfy the wait after it, so the run
    // stops there, with nothing cleared.
    EXPECT_EQ(headless::run(pelumis::main_loop, {{1000, "+"}}), headless::Outcome::script_done);
    EXPECT_EQ(headless::clear_count(), 0);
    EXPECT_EQ(headless::text_row(2).substr(0, 22), "age homebody: 100.0 Ys");

    // The "x" only ends the wait; the key read is the older "+", which moves the velocity to 0.70.
    // The "x" stays queued and cannot end the next wait.
    EXPECT_EQ(headless::run(pelumis::main_loop, {{1000, "+"}, {pass_ms + 1000, "x"}}), headless::Outcome::script_done);
    EXPECT_EQ(headless::clear_count(), 1);
    EXPECT_EQ(header(), header_for("0.70", "35.0"));
}

TEST(PelumisLoop, SpaceDuringTheAnimationEndsOnlyAfterOneMorePress) {
    EXPECT_EQ(headless::run(pelumis::main_loop, {{1000, " "}}), headless::Outcome::script_done);
    // Again the late "x" ends the wait and the queued space is read first, ending the program
    // before it clears the screen.
    EXPECT_EQ(headless::run(pelumis::main_loop, {{1000, " "}, {pass_ms + 1000, "x"}}), headless::Outcome::ended);
    EXPECT_EQ(headless::clear_count(), 0);
}

// Shift+"=" presses Shift first: that alone ends the wait, so the pass replays
// at the same velocity and the "+" is queued during the replay, then read after
// the next press.
TEST(PelumisLoop, ShiftBeforePlusReplaysOnceAndKeepsThePlus) {
    const std::vector<headless::Press> presses = {
        {pass_ms + 1000, headless::shift}, {pass_ms + 1005, "+"}, {3 * pass_ms, "x"}};
    // The first pass holds pauses 0 to 101, so pause 102 is the first frame of the replay that
    // Shift started.
    const ShownScreen replay = screen_at_pause(102, pelumis::main_loop, presses);
    EXPECT_EQ(replay.text[3].substr(24, 46), header_for("0.60", "30.0"));
    EXPECT_EQ(headless::run(pelumis::main_loop, presses), headless::Outcome::script_done);
    // One clear follows Shift and one follows the "+", read once "x" is pressed at 15300 ms, long
    // after the replay's end near 11200.
    EXPECT_EQ(headless::clear_count(), 2);
    EXPECT_EQ(header(), header_for("0.70", "35.0"));
}
