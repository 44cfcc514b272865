// orvante's loop on the headless screen: the velocity line, the keys and the
// clearing. What the diagram itself draws is left to its own tests.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "orvante.h"
#include "twin/headless.h"
#include "twin/picture.h"

using namespace twin;
using namespace orvante;

namespace {

using Keys = std::vector<std::string>;

// One key every 10 ms, each pressed while orvante waits.
std::vector<headless::Press> pressed(const Keys& keys) {
    std::vector<headless::Press> presses;
    // The first key comes at 10 ms, not 0: a press at 0 lands while the first picture is being
    // drawn and is left queued behind the wait, as AKeyTypedWhileDrawingIsReadAfterTheNextPress
    // shows. Three keys are pressed at 10, 20 and 30 ms.
    for (const std::string& key : keys) presses.push_back({10.0 * double(presses.size() + 1), key});
    return presses;
}

// A count of 0 gives no keys, so the run stays on the first screen.
Keys repeated(int count, const std::string& key) { return Keys(std::size_t(count), key); }

Keys operator+(Keys first, const Keys& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The format "velocity: ##.##c" fills 16 columns, and the blank rest of the row is cut off. Every
// line therefore has the same length, which the sorted set in ReachesExactly99Velocities relies
// on.
std::string velocity_line() { return headless::text_row(1).substr(0, 16); }

// Every velocity orvante can reach, lowest first, as 32-bit patterns: one
// 32-bit addition of 0.01f a rung. Carrying a step in double, or adding the
// double 0.01, moves some of them.
constexpr std::uint32_t ladder_bits[99] = {
    0x3C23D85A, 0x3CA3D7B2, 0x3CF5C337, 0x3D23D75E, 0x3D4CCD20, 0x3D75C2E2, 0x3D8F5C52, 0x3DA3D733, 0x3DB85214,
    0x3DCCCCF5, 0x3DE147D6, 0x3DF5C2B7, 0x3E051ECC, 0x3E0F5C3D, 0x3E1999AE, 0x3E23D71F, 0x3E2E1490, 0x3E385201,
    0x3E428F72, 0x3E4CCCE3, 0x3E570A54, 0x3E6147C5, 0x3E6B8536, 0x3E75C2A7, 0x3E80000C, 0x3E851EC4, 0x3E8A3D7C,
    0x3E8F5C34, 0x3E947AEC, 0x3E9999A4, 0x3E9EB85C, 0x3EA3D714, 0x3EA8F5CC, 0x3EAE1484, 0x3EB3333C, 0x3EB851F4,
    0x3EBD70AC, 0x3EC28F64, 0x3EC7AE1C, 0x3ECCCCD4, 0x3ED1EB8C, 0x3ED70A44, 0x3EDC28FC, 0x3EE147B4, 0x3EE6666C,
    0x3EEB8524, 0x3EF0A3DC, 0x3EF5C294, 0x3EFAE14C, 0x3F000002, 0x3F028F5E, 0x3F051EBA, 0x3F07AE16, 0x3F0A3D72,
    0x3F0CCCCE, 0x3F0F5C2A, 0x3F11EB86, 0x3F147AE2, 0x3F170A3E, 0x3F19999A, 0x3F1C28F6, 0x3F1EB852, 0x3F2147AE,
    0x3F23D70A, 0x3F266666, 0x3F28F5C2, 0x3F2B851E, 0x3F2E147A, 0x3F30A3D6, 0x3F333332, 0x3F35C28E, 0x3F3851EA,
    0x3F3AE146, 0x3F3D70A2, 0x3F3FFFFE, 0x3F428F5A, 0x3F451EB6, 0x3F47AE12, 0x3F4A3D6E, 0x3F4CCCCA, 0x3F4F5C26,
    0x3F51EB82, 0x3F547ADE, 0x3F570A3A, 0x3F599996, 0x3F5C28F2, 0x3F5EB84E, 0x3F6147AA, 0x3F63D706, 0x3F666662,
    0x3F68F5BE, 0x3F6B851A, 0x3F6E1476, 0x3F70A3D2, 0x3F73332E, 0x3F75C28A, 0x3F7851E6, 0x3F7AE142, 0x3F7D709E,
};
// Counted from 0, so 59 rungs lie below the start and 39 above it. These are the press counts that
// reach the ends in the tests below.
constexpr int start_rung = 59;  // 0.6
// The last index, 98, not the number of rungs; loops over the ladder run up to and including it.
constexpr int top_rung = static_cast<int>(std::size(ladder_bits)) - 1;

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }
// The index must be from 0 to top_rung; nothing checks it.
float rung(int index) { return std::bit_cast<float>(ladder_bits[index]); }

// The whole ladder in one table: the start is on it, from every rung "+" and
// "-" lead bit for bit to its neighbours (the ends, 0.0100003 and
// 0.98999965, to themselves), and every other key leaves it where it is.
TEST(OrvanteVelocity, EveryRungStepsToItsNeighboursBitForBit) {
    EXPECT_EQ(ladder_bits[start_rung], bits(facts.start_velocity));
    // The longer keys "++", "+-" and "-+" show that the whole key is compared, not just its first
    // character. The space is here because main_loop deals with it before next_velocity is called.
    const std::vector<std::string> other_keys{
        "", " ", "=", "_", "++", "+-", "-+", "x", "\r", headless::extended(0x4E), headless::extended(0x4A)};
    for (int i = 0; i <= top_rung; ++i) {
        // Rung 97 prints as 0.98 but is 0x3F7AE142, just under 0.98f (0x3F7AE148), so one more "+"
        // is accepted and leads to rung 98. Likewise rung 1 lies just above 0.02f and still steps
        // down.
        const int above = i < top_rung ? i + 1 : i;
        const int below = i > 0 ? i - 1 : i;
        EXPECT_EQ(bits(next_velocity(rung(i), "+")), ladder_bits[above]) << "+ from rung " << i;
        EXPECT_EQ(bits(next_velocity(rung(i), "-")), ladder_bits[below]) << "- from rung " << i;
        for (const std::string& key : other_keys)
            EXPECT_EQ(bits(next_velocity(rung(i), key)), ladder_bits[i]) << testing::PrintToString(key);
    }
}

TEST(OrvanteLoop, StartsAtVelocityPointSixAndWaits) {
    // With no keys scripted, script_done means the loop was still waiting when the script ran out;
    // a program that finishes gives ended.
    EXPECT_EQ(headless::run(orvante::main_loop, {}), headless::Outcome::script_done);
    // The full 80 columns are compared, so text left anywhere after the velocity fails too.
    EXPECT_EQ(headless::text_row(1), "velocity:  0.60c" + std::string(64, ' '));
    EXPECT_EQ(headless::clear_count(), 0);
}

struct StepCase {
    const char* name;
    Keys keys;
    const char* line;
};

TEST(OrvanteLoop, PlusAndMinusStepTheVelocityIn32Bits) {
    const StepCase cases[] = {
        {"one +", {"+"}, "velocity:  0.61c"},
        {"one -", {"-"}, "velocity:  0.59c"},
        {"38 +", repeated(38, "+"), "velocity:  0.98c"},
        {"39 + pass 0.98", repeated(39, "+"), "velocity:  0.99c"},
        {"a 40th + changes nothing", repeated(40, "+"), "velocity:  0.99c"},
        {"58 -", repeated(58, "-"), "velocity:  0.02c"},
        {"59 - pass 0.02", repeated(59, "-"), "velocity:  0.01c"},
        {"a 60th - changes nothing", repeated(60, "-"), "velocity:  0.01c"},
        {"97 + from the lowest", repeated(59, "-") + repeated(97, "+"), "velocity:  0.98c"},
        {"98 + from the lowest", repeated(59, "-") + repeated(98, "+"), "velocity:  0.99c"},
        {"down and back up", repeated(59, "-") + repeated(59, "+"), "velocity:  0.60c"},
        {"up and back down", repeated(39, "+") + repeated(39, "-"), "velocity:  0.60c"},
    };
    for (const StepCase& step : cases) {
        EXPECT_EQ(headless::run(orvante::main_loop, pressed(step.keys)), headless::Outcome::script_done) << step.name;
        EXPECT_EQ(velocity_line(), step.line) << step.name;
        // Each "+" or "-" clears the screen even at an end of the range: 40 presses of "+" give 40
        // clears but only 39 changes of velocity.
        EXPECT_EQ(headless::clear_count(), int(step.keys.size())) << step.name;
    }
}

// Going down shows 60 lines, 0.60 to 0.01, and going up shows 40, 0.60 to 0.99. They share 0.60,
// so 60 + 40 - 1 = 99. Both loops press once past the end, which must add no line.
TEST(OrvanteLoop, ReachesExactly99Velocities) {
    std::set<std::string> shown;
    for (int presses = 0; presses <= 60; ++presses) {
        headless::run(orvante::main_loop, pressed(repeated(presses, "-")));
        shown.insert(velocity_line());
    }
    for (int presses = 0; presses <= 40; ++presses) {
        headless::run(orvante::main_loop, pressed(repeated(presses, "+")));
        shown.insert(velocity_line());
    }
    EXPECT_EQ(shown.size(), 99u);
    // With lines of equal length, text order is also number order, so the first and last entries
    // are the lowest and highest velocities.
    EXPECT_EQ(*shown.begin(), "velocity:  0.01c");
    EXPECT_EQ(*shown.rbegin(), "velocity:  0.99c");
}

TEST(OrvanteLoop, OtherKeysAreIgnoredWithoutRedrawing) {
    headless::run(orvante::main_loop, {});
    // Copied before the loop, because each later run draws on the headless screen again.
    const Picture start = headless::screen();
    for (const std::string& key : {std::string("a"), std::string("\r"), headless::extended(72), headless::shift,
                                   std::string("++"), std::string("=")}) {
        EXPECT_EQ(headless::run(orvante::main_loop, pressed({key, key, key})), headless::Outcome::script_done);
        EXPECT_EQ(headless::clear_count(), 0);
        EXPECT_TRUE(headless::screen() == start);
        // Still waiting: the next "+" is taken.
        headless::run(orvante::main_loop, pressed({key, "+"}));
        // Only the "+" may clear; a second clear would mean the ignored key had redrawn the
        // picture.
        EXPECT_EQ(headless::clear_count(), 1);
        EXPECT_EQ(velocity_line(), "velocity:  0.61c");
    }
}

TEST(OrvanteLoop, AKeyTypedWhileDrawingIsReadAfterTheNextPress) {
    // The "+" is queued before the first wait, which only a new press can end, so the script runs
    // out with it unread.
    headless::run(orvante::main_loop, {{0, "+"}});
    EXPECT_EQ(headless::clear_count(), 0);
    // The "a" ends the wait, but read_key takes the oldest key first and returns "+". The velocity
    // steps once, and the "a" stays queued behind the next wait.
    headless::run(orvante::main_loop, {{0, "+"}, {10, "a"}});
    EXPECT_EQ(headless::clear_count(), 1);
    EXPECT_EQ(velocity_line(), "velocity:  0.61c");
}

TEST(OrvanteLoop, TheSpaceBarEndsTheProgramWithoutClearing) {
    EXPECT_EQ(headless::run(orvante::main_loop, pressed({" "})), headless::Outcome::ended);
    EXPECT_EQ(headless::clear_count(), 0);
    EXPECT_EQ(velocity_line(), "velocity:  0.60c");

    // The "a" is passed over and the space ends the run before the last "+" is read, so just one
    // step and one clear remain.
    EXPECT_EQ(headless::run(orvante::main_loop, pressed({"+", "a", " ", "+"})), headless::Outcome::ended);
    EXPECT_EQ(headless::clear_count(), 1);
    EXPECT_EQ(velocity_line(), "velocity:  0.61c");
}

}  // namespace
