// A key held down in a real window while the X server repeats it 500 times a
// second: thousands of presses, which the programs survive in little memory,
// reading the keys oldest first.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "pelumis.h"
#include "twin/headless.h"
#include "x_session.h"

using namespace twin;

namespace {

// Under AddressSanitizer freed memory is held back, up to 256 MB, and would
// count as growth. Where the sanitizer checks for stack use after return by
// default (GCC 13 and later), every call's frame lives on a stack of its own
// that it fills page by page as the flood runs through SDL and Xlib: some 5 MB
// in the first second of a flood, none of it the program's. Without the
// sanitizer a flood adds nothing to the peak at all.
const std::string sanitizer_memory_held_back = "quarantine_size_mb=1:detect_stack_use_after_return=0";

// What the flood may add to a program's peak memory once it has started:
// anything near this is a leak in what each of some thousands of presses
// passes through (SDL, Xlib, the key rules). A queue without its bound would
// hold those presses in well under this; robustness/key_flood_test.cpp floods
// enough keys to see that.
constexpr long flood_memory_kb = 2048;

// What a flood of made-up events may add: the queues that wait for SDL and
// for the program, each full to its bound, under the sanitizer (without it,
// some 300 kB).
constexpr long made_up_flood_memory_kb = 8192;

// A pass of pelumis lasts some five seconds.
constexpr e2e::milliseconds settling{1000};
constexpr e2e::milliseconds rest_of_the_pass{5000};

TEST(KeyFloodInAWindow, PelumisHeldKeyThroughAPassLeavesOlderKeysToBeReadFirst) {
    e2e::Session s{
        PELUMIS_BINARY, "pelumis", 1024, 768, e2e::fast_key_repeat, {.asan_options = sanitizer_memory_held_back}};
    e2e::hold_key(s.server, "a");
    std::this_thread::sleep_for(settling);
    const long started_kb = e2e::peak_memory_kb(s.program);
    std::this_thread::sleep_for(rest_of_the_pass);
    e2e::release_key(s.server, "a");

    // "a" changes nothing: every pass ends in the picture of the first.
    const e2e::Capture last_picture = e2e::scaled(e2e::headless_after(pelumis::main_loop));
    ASSERT_EQ(e2e::await_difference(s.server, s.window, last_picture, e2e::pass_patience), "");
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::into_the_wait), std::nullopt);
    EXPECT_LT(e2e::peak_memory_kb(s.program) - started_kb, flood_memory_kb);

    // The space ends the wait, but the key read is the oldest, an "a" of the
    // flood (the space finds the queue full): another pass plays.
    e2e::type_keys(s.server, {"space"});
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::into_the_wait), std::nullopt);
    EXPECT_NE(e2e::difference(e2e::capture(s.server, s.window), last_picture), "");
}

TEST(KeyFloodInAWindow, OrvanteHeldPlusStepsUpToTheTopAndStaysThere) {
    e2e::Session s{
        ORVANTE_BINARY, "orvante", 1024, 768, e2e::fast_key_repeat, {.asan_options = sanitizer_memory_held_back}};
    ASSERT_EQ(e2e::await_text_row(s.server, s.window, 1, "velocity:  0.60c"), "velocity:  0.60c");
    const long started_kb = e2e::peak_memory_kb(s.program);
    e2e::hold_key(s.server, "plus");
    const std::string top = e2e::await_text_row(s.server, s.window, 1, "velocity:  0.99c");
    // Held on at the top, each press redraws the same picture.
    std::this_thread::sleep_for(settling);
    e2e::release_key(s.server, "plus");
    ASSERT_EQ(top, "velocity:  0.99c");

    std::vector<headless::Press> script;
    for (int i = 1; i <= 39; ++i) script.push_back({i * 10.0, "+"});
    EXPECT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(e2e::headless_after(orvante::main_loop, script))),
              "");
    EXPECT_LT(e2e::peak_memory_kb(s.program) - started_kb, flood_memory_kb);
}

// Another client can send the window made-up events faster than any
// program reads them: the backlog is dropped as it comes, not kept, and the
// program goes on taking keys.
TEST(KeyFloodInAWindow, MadeUpKeyEventsFromAnotherClientCostLittleMemory) {
    e2e::Session s{ORVANTE_BINARY, "orvante", 1024, 768, {}, {.asan_options = sanitizer_memory_held_back}};
    const e2e::Capture start = e2e::scaled(e2e::headless_after(orvante::main_loop));
    ASSERT_EQ(e2e::await_difference(s.server, s.window, start), "");
    const long started_kb = e2e::peak_memory_kb(s.program);
    // Kept, these would take some 200 bytes each in Xlib's queue alone: 100 MB.
    e2e::flood_with_key_events(s.server, s.window, 500000);
    // The "a"s that came through change nothing, and the window is still
    // drawn again when uncovered.
    e2e::cover_for_a_moment(s.server, s.window, 100, 100, 300, 200);
    EXPECT_EQ(e2e::await_difference(s.server, s.window, start), "");
    EXPECT_LT(e2e::peak_memory_kb(s.program) - started_kb, made_up_flood_memory_kb);
    EXPECT_EQ(e2e::wait_for_exit(s.program, e2e::milliseconds{100}), std::nullopt) << e2e::stderr_text(s.program);
}

}  // namespace
