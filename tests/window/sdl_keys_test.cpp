// SDL's key and text events, as the window backend receives them, and the
// keys read_key then gives: one entry per press, whatever order and batch
// the key's text comes in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "keys_sdl.h"
#include "twin/headless.h"
#include "twin/key_press.h"
#include "twin/services.h"

using namespace twin;

namespace {

// One event of a script, at a moment in microseconds.
struct Event {
    // SdlKeys feeds only key_down, text and pump; key_up and focus have an effect only through
    // feed, which the wait cases use.
    enum Kind { key_down, key_up, text, pump, focus } kind;
    // Passed on by SdlKeys only. feed ignores it and takes the virtual clock instead, so the wait
    // cases leave it 0.
    std::uint64_t at_us = 0;
    // The key pressed or let go; for a focus event, the key found held down, with
    // SDL_SCANCODE_UNKNOWN for none.
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    SDL_Keycode sym = SDLK_UNKNOWN;
    Uint16 mod = KMOD_NONE;
    const char* utf8 = "";
};

Event down(std::uint64_t at_us, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    return {Event::key_down, at_us, scancode, sym, mod, ""};
}
Event typed(const char* utf8) { return {Event::text, 0, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, utf8}; }
// The end of a batch of events, at `at_us`.
Event pumped(std::uint64_t at_us) { return {Event::pump, at_us, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, ""}; }

// The translation's memory of earlier keys, cleared for the next case: no
// key held, no text still due, nothing down since a focus change.
void forget_keys() {
    // The largest 64-bit time lies past every real deadline, so a held key is settled whenever it
    // was pressed. This comes before the text call, because a key settled without its text can
    // leave that text due.
    settle_late_key(~std::uint64_t{0});
    on_text("");
    on_focus_gained({}, 0);
}

std::string nul_and(int scan) { return headless::extended(scan); }

// One row of SdlKeys: the whole script is fed before the first read, then everything queued is
// compared with `read`, so a missing, doubled or misplaced entry fails.
struct Case {
    const char* name;
    // Each script ends with a pump, which settles a key that is still held and due by then.
    std::vector<Event> events;
    std::vector<std::string> read;
};

// googletest finds this by the argument's type, so it must stay in the namespace of Case. Without
// it a failure would print the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A quarter of the patience: a plain key pressed at 0 is still held at this time, and its text can
// still join it.
constexpr std::uint64_t soon = text_patience_us / 4;
// One microsecond past the deadline of a plain key pressed at 0, so a pump at this time records it
// without text.
constexpr std::uint64_t too_late = text_patience_us + 1;

const std::vector<Case> cases = {
    {"character_with_its_text", {down(0, SDL_SCANCODE_A, SDLK_a), typed("a"), pumped(0)}, {"a"}},
    {"text_in_a_later_batch_is_one_press",
     {down(0, SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT), pumped(0), pumped(soon), typed("+"), pumped(soon)},
     {"+"}},
    {"text_that_never_comes",
     {down(0, SDL_SCANCODE_EQUALS, SDLK_EQUALS), pumped(soon), pumped(too_late)},
     {nul_and(scan_code::equals)}},
    {"next_key_settles_the_held_one_first",
     {down(0, SDL_SCANCODE_EQUALS, SDLK_EQUALS), down(soon, SDL_SCANCODE_B, SDLK_b), typed("b"), pumped(soon)},
     {nul_and(scan_code::equals), "b"}},
    {"menu", {down(0, SDL_SCANCODE_APPLICATION, SDLK_APPLICATION), pumped(0)}, {nul_and(scan_code::menu)}},
    {"print_screen",
     {down(0, SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN), pumped(0)},
     {nul_and(scan_code::print_screen)}},
    {"pause", {down(0, SDL_SCANCODE_PAUSE, SDLK_PAUSE), pumped(0)}, {nul_and(scan_code::pause)}},
    {"unknown_key", {down(0, SDL_SCANCODE_F20, SDLK_F20), pumped(0)}, {nul_and(scan_code::other)}},
    {"euro_without_a_key", {typed("\u20AC"), pumped(0)}, {nul_and(scan_code::other)}},
    // AltGr is SDL's Mode key; its characters are characters.
    {"euro_on_the_e_key", {down(0, SDL_SCANCODE_E, SDLK_e, KMOD_MODE), typed("\u20AC"), pumped(0)}, {nul_and(0x12)}},
    {"altgr_at_sign", {down(0, SDL_SCANCODE_Q, SDLK_q, KMOD_MODE), typed("@"), pumped(0)}, {"@"}},
    // AltGr as Level 3, as SDL reports it on X11: Right Alt, and a character
    // that is not the key's own.
    {"level_3_at_sign", {down(0, SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), typed("@"), pumped(0)}, {"@"}},
    {"level_3_with_shift",
     {down(0, SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_LSHIFT), typed("\u03A9"), pumped(0)},
     {nul_and(scan_code::q)}},
    {"right_alt_with_shift_is_alt",
     {down(0, SDL_SCANCODE_A, SDLK_a, KMOD_RALT | KMOD_LSHIFT), typed("A"), pumped(0)},
     {nul_and(scan_code::a)}},

    // Right Alt where it is Alt, as on a US layout: a shortcut like Left Alt.
    {"right_alt_space",
     {down(0, SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_RALT), typed(" "), pumped(0)},
     {nul_and(scan_code::space)}},
    {"right_alt_letter", {down(0, SDL_SCANCODE_A, SDLK_a, KMOD_RALT), typed("a"), pumped(0)}, {nul_and(scan_code::a)}},
    {"latin_1_character", {down(0, SDL_SCANCODE_APOSTROPHE, 0xE4), typed("\u00E4"), pumped(0)}, {"\xE4"}},
    {"ctrl_letter_without_text", {down(0, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), pumped(0)}, {"\x03"}},
    {"alt_letter_with_text",
     {down(0, SDL_SCANCODE_A, SDLK_a, KMOD_LALT), typed("a"), pumped(0)},
     {nul_and(scan_code::a)}},
    {"input_method_word", {down(0, SDL_SCANCODE_A, SDLK_a), pumped(0), typed("ab"), pumped(soon)}, {"a", "b"}},
    {"malformed_text_leaves_the_key", {down(0, SDL_SCANCODE_A, SDLK_a), typed("\xFF"), pumped(0)}, {"a"}},
    {"modifiers_and_locks_queue_nothing",
     {down(0, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), down(0, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK),
      down(0, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR), pumped(0)},
     {}},
    {"keypad_plus_with_its_text", {down(0, SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), typed("+"), pumped(0)}, {"+"}},
    {"keypad_end_without_text", {down(0, SDL_SCANCODE_KP_1, SDLK_KP_1), pumped(too_late)}, {nul_and(scan_code::end)}},
    // Without NumLock keypad 8 is the Up arrow and brings no text: it is recorded at once.
    {"keypad_8_without_numlock_is_up_at_once",
     {down(0, SDL_SCANCODE_KP_8, SDLK_KP_8), pumped(0)},
     {nul_and(scan_code::up)}},
    {"keypad_8_with_numlock_waits_for_its_text",
     {down(0, SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), pumped(0), typed("8"), pumped(soon)},
     {"8"}},
    // Text that comes after the patience belongs to the press already recorded.
    {"text_later_than_the_patience_is_still_one_press",
     {down(0, SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT), pumped(too_late), typed("+"), pumped(too_late)},
     {nul_and(scan_code::equals)}},
    {"late_text_then_a_new_key",
     {down(0, SDL_SCANCODE_EQUALS, SDLK_EQUALS), pumped(too_late), typed("="), down(too_late, SDL_SCANCODE_B, SDLK_b),
      typed("b"), pumped(too_late)},
     {nul_and(scan_code::equals), "b"}},
    {"arrow", {down(0, SDL_SCANCODE_UP, SDLK_UP), pumped(0)}, {nul_and(scan_code::up)}},
    {"enter", {down(0, SDL_SCANCODE_RETURN, SDLK_RETURN), pumped(0)}, {"\r"}},
};

// Holds no state of its own. What carries over between cases lies in the backend, and forget_keys
// clears it.
class SdlKeys : public ::testing::TestWithParam<Case> {};

TEST_P(SdlKeys, ReadAsTheCoreRulesSay) {
    std::vector<std::string> read;
    // The script given to run is empty, so every key read comes from the events that the body
    // hands to the backend itself.
    headless::run(
        [&] {
            for (const Event& event : GetParam().events) {
                SDL_Keysym key{};
                key.scancode = event.scancode;
                key.sym = event.sym;
                key.mod = event.mod;
                if (event.kind == Event::key_down) on_key_down(key, event.at_us);
                if (event.kind == Event::text) on_text(event.utf8);
                if (event.kind == Event::pump) settle_late_key(event.at_us);
            }
            // read_key gives an empty string once the queue is empty, which ends the loop, so a
            // press recorded twice shows as an extra entry.
            for (std::string key; !(key = read_key()).empty();) read.push_back(key);
        },
        {});
    EXPECT_EQ(read, GetParam().read);
    // 0 stands for no held key; a plain key pressed at 0 and still waiting would give
    // text_patience_us.
    EXPECT_EQ(late_key_deadline_us(), 0u) << "a key is still held";
    // The checks above are EXPECT, not ASSERT, so this runs even after a failure and the next case
    // does not inherit a key or text from this one.
    forget_keys();
}

// googletest takes the case's name as part of the test's name, so it must be unique in its table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Events, SdlKeys, ::testing::ValuesIn(cases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(SdlKeysPatience, AHeldKeyIsDueAtItsPatienceAndAShortcutAtOnce) {
    headless::run(
        [] {
            SDL_Keysym plain{};
            plain.scancode = SDL_SCANCODE_A;
            plain.sym = SDLK_a;
            on_key_down(plain, 1000);
            EXPECT_EQ(late_key_deadline_us(), 1000 + text_patience_us);
            // Settled at its deadline, so the deadline read next can only be the shortcut's.
            settle_late_key(1000 + text_patience_us);
            SDL_Keysym shortcut = plain;
            shortcut.mod = KMOD_LCTRL;
            on_key_down(shortcut, 5000);
            // With Ctrl down there is no text to wait for, so the deadline is the moment of the
            // press: 5000, not 5000 + text_patience_us.
            EXPECT_EQ(late_key_deadline_us(), 5000u);
            settle_late_key(5000);
        },
        {});
}

// --- Which presses end a wait --------------------------------------------------

// SDL events at a moment of the virtual clock, fed while the program draws,
// pauses or waits.
struct At {
    // Milliseconds, while the backend takes microseconds: the test multiplies by 1000, so 45 here
    // reaches on_key_down as 45000.
    double ms;
    std::vector<Event> events;
};

// Each wait that ends adds one pair to `waits`; the wait still open when the script runs out adds
// none. The case with a press at 60 ms and a pump at 101 ms needs a patience of no more than 41
// ms, or the key would still be held at the pump.
struct WaitCase {
    const char* name;
    std::vector<At> script;
    // When each wait ended, and the key read then.
    std::vector<std::pair<double, std::string>> waits;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

Event up(SDL_Scancode scancode) { return {Event::key_up, 0, scancode, SDLK_UNKNOWN, KMOD_NONE, ""}; }
Event focused_with(SDL_Scancode held) { return {Event::focus, 0, held, SDLK_UNKNOWN, KMOD_NONE, ""}; }

// Hands one event to the backend at `now_us`, whatever the event's own time says: a pumped(0) in
// the script at 95 ms settles keys as of 95000 µs.
void feed(const Event& event, std::uint64_t now_us) {
    SDL_Keysym key{};
    key.scancode = event.scancode;
    key.sym = event.sym;
    key.mod = event.mod;
    switch (event.kind) {
        case Event::key_down: on_key_down(key, now_us); break;
        case Event::key_up: on_key_up(event.scancode); break;
        case Event::text: on_text(event.utf8); break;
        case Event::pump: settle_late_key(now_us); break;
        case Event::focus: on_focus_gained({event.scancode}, now_us); break;
    }
}

// The program draws for 50 ms, then waits for keys until the script ends.
const std::vector<WaitCase> wait_cases = {
    {"alt_held_as_the_window_gains_the_keyboard_is_no_press",
     {{60, {focused_with(SDL_SCANCODE_LALT), down(0, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)}},
      {100, {down(0, SDL_SCANCODE_A, SDLK_a), typed("a")}}},
     {{100, "a"}}},
    {"alt_found_held_just_after_the_focus_came_is_no_press",
     {{60, {focused_with(SDL_SCANCODE_UNKNOWN)}},
      {65, {down(0, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)}},
      {200, {down(0, SDL_SCANCODE_A, SDLK_a), typed("a")}}},
     {{200, "a"}}},
    // SDL reads its keyboard state after the whole batch of events, so a key
    // pressed just after the focus came is among the keys it holds down then.
    {"a_key_pressed_in_the_batch_that_brought_the_focus_is_a_press",
     {{60, {focused_with(SDL_SCANCODE_APPLICATION), down(0, SDL_SCANCODE_APPLICATION, SDLK_APPLICATION)}}},
     {{60, nul_and(scan_code::menu)}}},
    {"alt_let_go_and_pressed_again_is_a_press",
     {{60, {focused_with(SDL_SCANCODE_LALT), down(0, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)}},
      {70, {up(SDL_SCANCODE_LALT)}},
      {180, {down(0, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)}}},
     {{180, ""}}},
    {"a_key_pressed_while_drawing_whose_text_comes_in_the_wait_does_not_end_it",
     {{45, {down(0, SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT)}},
      {55, {typed("+")}},
      {100, {down(0, SDL_SCANCODE_MINUS, SDLK_MINUS), typed("-")}}},
     {{100, "+"}}},
    {"a_key_pressed_while_drawing_that_brings_no_text_does_not_end_the_wait",
     {{45, {down(0, SDL_SCANCODE_EQUALS, SDLK_EQUALS)}},
      {95, {pumped(0)}},
      {100, {down(0, SDL_SCANCODE_MINUS, SDLK_MINUS), typed("-")}}},
     {{100, nul_and(scan_code::equals)}}},
    {"keypad_8_without_numlock_while_drawing_stays_queued_like_up",
     {{49, {down(0, SDL_SCANCODE_KP_8, SDLK_KP_8)}},
      {95, {pumped(0)}},
      {100, {down(0, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)}}},
     {{100, nul_and(scan_code::up)}}},
    {"a_key_in_the_wait_whose_text_is_late_ends_it_once",
     {{60, {down(0, SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT)}},
      {101, {pumped(0)}},
      {120, {typed("+")}},
      {200, {down(0, SDL_SCANCODE_B, SDLK_b), typed("b")}}},
     {{101, nul_and(scan_code::equals)}, {200, "b"}}},
};

class SdlKeysInAWait : public ::testing::TestWithParam<WaitCase> {};

// The program draws until 50 ms and then waits again and again, while the script feeds events on
// the virtual clock. Presses at 45 and 49 ms fall before the first wait, so they may be read after
// it but must not end it.
TEST_P(SdlKeysInAWait, OnlyPressesMadeDuringTheWaitEndIt) {
    std::vector<headless::Press> script;
    for (const At& at : GetParam().script)
        script.push_back({at.ms, "", [events = at.events] {
                              // The clock is read when the action runs, not when the script is
                              // built, so all events of one moment share its time. The capture
                              // holds its own copy of the events.
                              const auto now_us = static_cast<std::uint64_t>(headless::now_ms() * 1000);
                              for (const Event& event : events) feed(event, now_us);
                          }});
    std::vector<std::pair<double, std::string>> waits;
    headless::run(
        [&] {
            set_screen_mode(12);
            pause_until_next_frame(50);
            // The loop has no way out of its own; run ends the program when the script is over.
            for (;;) {
                wait_for_key();
                // The key read is the oldest in the queue, not always the one that ended the wait:
                // with "+" pressed at 45 ms and "-" at 100, the wait ends at 100 and reads "+".
                // Alt alone ends a wait but queues nothing, so an empty string is read.
                waits.emplace_back(headless::now_ms(), read_key());
            }
        },
        script);
    // Times are compared exactly, so each wait must end at the very moment of a script entry.
    EXPECT_EQ(waits, GetParam().waits);
    forget_keys();
}

INSTANTIATE_TEST_SUITE_P(Events, SdlKeysInAWait, ::testing::ValuesIn(wait_cases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
