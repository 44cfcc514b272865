// 100000 presses while a program draws: the picture is the one drawn without
// them, and the key queue keeps the oldest 256, in the order pressed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "key_flood.h"
#include "orvante.h"
#include "pelumis.h"
#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;
using namespace orvante;
using namespace pelumis;

namespace {

constexpr int flood_size = 100000;
constexpr int queue_capacity = static_cast<int>(twin::key_queue_capacity);

struct Program {
    const char* name;
    std::function<void()> run;
};

std::vector<std::uint8_t> screen() {
    const std::uint8_t* pixels = headless::pixels();
    return {pixels, pixels + 640 * 480};
}

class KeyFlood : public testing::TestWithParam<Program> {};

TEST_P(KeyFlood, LeavesThePictureAndKeepsTheOldestKeysInOrder) {
    // Untouched, the program draws its first picture and waits for a key.
    ASSERT_EQ(headless::run(GetParam().run, {}), headless::Outcome::script_done);
    const std::vector<std::uint8_t> undisturbed = screen();
    const double drawing_ms = headless::now_ms();

    // The flood arrives while it draws (an instant drawing takes it all at once).
    ASSERT_EQ(headless::run(GetParam().run, key_flood(flood_size, 0, drawing_ms)),
              headless::Outcome::script_done);
    EXPECT_EQ(screen(), undisturbed);

    for (int i = 0; i < queue_capacity; ++i) ASSERT_EQ(read_key(), headless::extended(i)) << "key " << i;
    EXPECT_EQ(read_key(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, KeyFlood,
                         testing::Values(Program{"orvante", orvante::main_loop}, Program{"pelumis", pelumis::main_loop}),
                         [](const testing::TestParamInfo<Program>& param) { return std::string(param.param.name); });

}  // namespace
