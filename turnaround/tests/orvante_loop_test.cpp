// orvante's loop on the headless screen: the velocity line, the keys and the
// clearing. What the diagram itself draws is left to its own tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "orvante.h"
#include "twin/headless.h"

using namespace twin;
using namespace orvante;

namespace {

using Keys = std::vector<std::string>;

// One key every 10 ms, each pressed while orvante waits.
std::vector<headless::Press> pressed(const Keys& keys) {
    std::vector<headless::Press> presses;
    for (const std::string& key : keys) presses.push_back({10.0 * double(presses.size() + 1), key});
    return presses;
}

Keys repeated(int count, const std::string& key) { return Keys(std::size_t(count), key); }

Keys operator+(Keys first, const Keys& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::string velocity_line() { return headless::text_row(1).substr(0, 16); }

std::vector<std::uint8_t> snapshot() {
    return std::vector<std::uint8_t>(headless::pixels(), headless::pixels() + 640 * 480);
}

TEST(OrvanteLoop, StartsAtVelocityPointSixAndWaits) {
    EXPECT_EQ(headless::run(orvante::main_loop, {}), headless::Outcome::script_done);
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
        EXPECT_EQ(headless::clear_count(), int(step.keys.size())) << step.name;
    }
}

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
    EXPECT_EQ(*shown.begin(), "velocity:  0.01c");
    EXPECT_EQ(*shown.rbegin(), "velocity:  0.99c");
}

TEST(OrvanteLoop, OtherKeysAreIgnoredWithoutRedrawing) {
    headless::run(orvante::main_loop, {});
    const std::vector<std::uint8_t> start = snapshot();
    for (const std::string& key : {std::string("a"), std::string("\r"), headless::extended(72), headless::shift,
                                   std::string("++"), std::string("=")}) {
        EXPECT_EQ(headless::run(orvante::main_loop, pressed({key, key, key})), headless::Outcome::script_done);
        EXPECT_EQ(headless::clear_count(), 0);
        EXPECT_TRUE(snapshot() == start);
        // Still waiting: the next "+" is taken.
        headless::run(orvante::main_loop, pressed({key, "+"}));
        EXPECT_EQ(headless::clear_count(), 1);
        EXPECT_EQ(velocity_line(), "velocity:  0.61c");
    }
}

TEST(OrvanteLoop, AKeyTypedWhileDrawingIsReadAfterTheNextPress) {
    headless::run(orvante::main_loop, {{0, "+"}});
    EXPECT_EQ(headless::clear_count(), 0);
    headless::run(orvante::main_loop, {{0, "+"}, {10, "a"}});
    EXPECT_EQ(headless::clear_count(), 1);
    EXPECT_EQ(velocity_line(), "velocity:  0.61c");
}

TEST(OrvanteLoop, TheSpaceBarEndsTheProgramWithoutClearing) {
    EXPECT_EQ(headless::run(orvante::main_loop, pressed({" "})), headless::Outcome::ended);
    EXPECT_EQ(headless::clear_count(), 0);
    EXPECT_EQ(velocity_line(), "velocity:  0.60c");

    EXPECT_EQ(headless::run(orvante::main_loop, pressed({"+", "a", " ", "+"})), headless::Outcome::ended);
    EXPECT_EQ(headless::clear_count(), 1);
    EXPECT_EQ(velocity_line(), "velocity:  0.61c");
}

}  // namespace
