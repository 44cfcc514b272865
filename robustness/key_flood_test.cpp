// Key floods on the headless services. 100000 presses while a program draws
// leave the picture it draws without them, and the queue keeps the oldest
// key_queue_capacity keys, in the order pressed. A flood during a pass of
// pelumis costs at most a full queue of replays before the space bar is read,
// and a flood's memory is a full queue's at most.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "key_flood.h"
#include "programs.h"
#include "twin/headless.h"
#include "twin/picture.h"
#include "twin/services.h"

using namespace twin;

namespace {

constexpr int flood_size = 100000;

const Program& program_named(const char* name) {
    const Program* program = find_program(name);
    if (!program) throw std::invalid_argument(name);
    return *program;
}

class KeyFlood : public testing::TestWithParam<const char*> {};

TEST_P(KeyFlood, LeavesThePictureAndKeepsTheOldestKeysInOrder) {
    const Program& program = program_named(GetParam());
    // Untouched, the program draws its first picture and waits for a key.
    ASSERT_EQ(headless::run(program.main_loop, {}), headless::Outcome::script_done);
    const Picture undisturbed = headless::screen();
    const double drawing_ms = headless::now_ms();

    // The flood arrives while it draws (an instant drawing takes it all at once).
    const std::vector<headless::Press> flood = key_flood(flood_size, 0, drawing_ms);
    ASSERT_EQ(headless::run(program.main_loop, flood), headless::Outcome::script_done);
    EXPECT_TRUE(headless::screen() == undisturbed);

    for (std::size_t i = 0; i < key_queue_capacity; ++i) ASSERT_EQ(read_key(), flood[i].key) << "key " << i;
    EXPECT_EQ(read_key(), "");
}

// A flood large enough that an unbounded queue would show: each key it held
// would cost at least its std::string in the queue, megabytes in all, where
// the bounded queue holds key_queue_capacity of them, under a kilobyte. The
// allowance is what a child's peak resident set varies between two runs of
// the same script (seen: about 100 KB either way).
constexpr int memory_flood_size = 200000;
constexpr long peak_noise_kb = 512;
constexpr long full_queue_kb = (key_queue_capacity * sizeof(std::string) + 1023) / 1024;
static_assert(memory_flood_size * sizeof(std::string) / 1024 > 10 * (full_queue_kb + peak_noise_kb));

TEST_P(KeyFlood, CostsNoMoreMemoryThanAFullQueueBeyondAFloodOfModifiers) {
    const Program& program = program_named(GetParam());
    // Shift queues nothing, so that flood's peak is the script's own.
    const long modifiers_kb = child_peak_kb([&] { flood_run(program.main_loop, memory_flood_size, true); });
    const long keys_kb = child_peak_kb([&] { flood_run(program.main_loop, memory_flood_size, false); });
    ASSERT_GT(modifiers_kb, 0);
    ASSERT_GT(keys_kb, 0);
    EXPECT_LE(keys_kb - modifiers_kb, full_queue_kb + peak_noise_kb)
        << keys_kb << " KB with keys, " << modifiers_kb << " KB with modifiers";
    std::printf("flood of %d: peak %ld KB with keys, %ld KB with modifiers\n", memory_flood_size, keys_kb,
                modifiers_kb);
}

INSTANTIATE_TEST_SUITE_P(Programs, KeyFlood, testing::Values("orvante", "pelumis"),
                         [](const testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// Every key read after a pass replays it, so a full queue is the longest wait
// for the space bar: the user presses it each time pelumis waits, and each
// press reads one flooded key until the queue has room for a space.
TEST(KeyFloodWorstCase, PelumisEndsWithinAFullQueueOfReplays) {
    const Program& pelumis = program_named("pelumis");
    ASSERT_EQ(headless::run(pelumis.main_loop, {}), headless::Outcome::script_done);
    const double pass_ms = headless::now_ms();

    std::vector<headless::Press> presses = key_flood(1000, 0, pass_ms);
    // A millisecond after each pass ends, so each space comes while pelumis waits.
    const double space_gap_ms = pass_ms + 1;
    std::vector<double> space_ms;
    for (int i = 1; i <= 100; ++i) space_ms.push_back(i * space_gap_ms);
    for (const double at_ms : space_ms) presses.push_back({at_ms, " "});

    ASSERT_EQ(headless::run(pelumis.main_loop, presses), headless::Outcome::ended);
    // Nothing moves the clock after the press whose space was read.
    const auto ending = std::find(space_ms.begin(), space_ms.end(), headless::now_ms());
    ASSERT_NE(ending, space_ms.end()) << "ended at " << headless::now_ms() << " ms, between two presses";
    const auto spaces_pressed = static_cast<std::size_t>(ending - space_ms.begin()) + 1;
    const double waited_ms = headless::now_ms() - space_ms.front();

    EXPECT_EQ(spaces_pressed, key_queue_capacity + 1);
    // One replay for each flooded key read, each started by a press a millisecond late.
    EXPECT_NEAR(waited_ms, static_cast<double>(key_queue_capacity) * pass_ms, static_cast<double>(key_queue_capacity));
    std::printf("flood worst case: %zu presses of the space bar, %.1f s of replays\n", spaces_pressed,
                waited_ms / 1000);
}

}  // namespace
