// The key queue and the wait, driven by scripted presses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;

namespace {

using Reads = std::vector<std::string>;

// A program that draws, waits for a key and reads one, over and over, and
// what it read before the script ran out. It gives up after more waits than
// any script has presses, so a wait that does not wait fails rather than hangs.
Reads reads_of(const std::vector<headless::Press>& presses) {
    Reads reads;
    const headless::Outcome outcome = headless::run(
        [&] {
            set_screen_mode(12);
            for (int wait = 0; wait < 20; ++wait) {
                plot_point({1, 1}, 1);
                wait_for_key();
                reads.push_back(read_key());
            }
            end_program();
        },
        presses);
    EXPECT_EQ(outcome, headless::Outcome::script_done);
    return reads;
}

struct KeyCase {
    const char* name;
    std::vector<headless::Press> presses;
    Reads reads;
};

TEST(Keys, AWaitEndsOnTheNextPressAndReadTakesTheOldestKey) {
    const std::string up = {'\0', char(72)};
    const std::string f1 = {'\0', char(59)};
    const KeyCase cases[] = {
        {"no presses", {}, {}},
        {"one key a wait", {{10, "a"}, {20, "b"}}, {"a", "b"}},
        {"a key typed while drawing is read after the next press", {{0, "a"}, {10, "b"}, {20, "c"}}, {"a", "b"}},
        {"keys typed while drawing do not end the wait", {{0, "a"}, {0, "b"}, {0, "c"}, {30, "d"}}, {"a"}},
        {"a key at the moment a wait ended is pumped while drawing",
         {{10, "a"}, {10, "b"}, {20, "c"}, {30, "d"}},
         {"a", "b", "c"}},
        {"a modifier ends a wait and queues nothing", {{10, headless::shift}, {20, "x"}}, {"", "x"}},
        {"shift, then \"+\" a few ms later", {{100, headless::shift}, {105, "+"}}, {"", "+"}},
        {"a modifier while drawing neither ends the wait nor queues", {{0, headless::shift}, {10, "-"}}, {"-"}},
        {"extended keys read as NUL and the scan code",
         {{10, headless::extended(72)}, {20, headless::extended(59)}},
         {up, f1}},
        {"Enter and space are characters", {{10, "\r"}, {20, " "}}, {"\r", " "}},
        {"moments before the run or NaN are due at once",
         {{std::nan(""), "a"}, {-5, "b"}, {std::numeric_limits<double>::infinity(), "c"}},
         {"a"}},
    };
    for (const KeyCase& keys : cases) EXPECT_EQ(reads_of(keys.presses), keys.reads) << keys.name;
}

TEST(Keys, ReadKeyNeverWaits) {
    Reads reads;
    EXPECT_EQ(headless::run(
                  [&] {
                      set_screen_mode(12);
                      reads = {read_key(), read_key()};
                      end_program();
                  },
                  {{10, "a"}}),
              headless::Outcome::ended);
    EXPECT_EQ(reads, (Reads{"", ""}));
    EXPECT_EQ(headless::now_ms(), 0);
}

}  // namespace
