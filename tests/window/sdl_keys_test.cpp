// SDL's key and text events, as the window backend receives them, and the
// keys read_key then gives: one entry per press, whatever order and batch
// the key's text comes in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "twin/headless.h"
#include "twin/services.h"
#include "window_backend.h"

using namespace twin;

namespace {

// One event of a script, at a moment in microseconds.
struct Event {
    enum Kind { key_down, text, pump } kind;
    std::uint64_t at_us = 0;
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

std::string nul_and(int scan) { return headless::extended(scan); }

struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> read;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

constexpr std::uint64_t soon = text_patience_us / 4;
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
    {"print_screen", {down(0, SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN), pumped(0)}, {nul_and(scan_code::print_screen)}},
    {"pause", {down(0, SDL_SCANCODE_PAUSE, SDLK_PAUSE), pumped(0)}, {nul_and(scan_code::pause)}},
    {"unknown_key", {down(0, SDL_SCANCODE_F20, SDLK_F20), pumped(0)}, {nul_and(scan_code::other)}},
    {"euro_without_a_key", {typed("\u20AC"), pumped(0)}, {nul_and(scan_code::other)}},
    {"euro_on_the_e_key", {down(0, SDL_SCANCODE_E, SDLK_e, KMOD_RALT), typed("\u20AC"), pumped(0)}, {nul_and(0x12)}},
    {"latin_1_character", {down(0, SDL_SCANCODE_APOSTROPHE, 0xE4), typed("\u00E4"), pumped(0)}, {"\xE4"}},
    {"ctrl_letter_without_text", {down(0, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), pumped(0)}, {"\x03"}},
    {"alt_letter_with_text", {down(0, SDL_SCANCODE_A, SDLK_a, KMOD_LALT), typed("a"), pumped(0)}, {nul_and(scan_code::a)}},
    {"input_method_word", {down(0, SDL_SCANCODE_A, SDLK_a), pumped(0), typed("ab"), pumped(soon)}, {"a", "b"}},
    {"malformed_text_leaves_the_key", {down(0, SDL_SCANCODE_A, SDLK_a), typed("\xFF"), pumped(0)}, {"a"}},
    {"modifiers_and_locks_queue_nothing",
     {down(0, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), down(0, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK),
      down(0, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR), pumped(0)},
     {}},
    {"keypad_plus_with_its_text", {down(0, SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), typed("+"), pumped(0)}, {"+"}},
    {"keypad_end_without_text", {down(0, SDL_SCANCODE_KP_1, SDLK_KP_1), pumped(too_late)}, {nul_and(scan_code::end)}},
    {"arrow", {down(0, SDL_SCANCODE_UP, SDLK_UP), pumped(0)}, {nul_and(scan_code::up)}},
    {"enter", {down(0, SDL_SCANCODE_RETURN, SDLK_RETURN), pumped(0)}, {"\r"}},
};

class SdlKeys : public ::testing::TestWithParam<Case> {};

TEST_P(SdlKeys, ReadAsTheCoreRulesSay) {
    std::vector<std::string> read;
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
            for (std::string key; !(key = read_key()).empty();) read.push_back(key);
        },
        {});
    EXPECT_EQ(read, GetParam().read);
    EXPECT_EQ(late_key_deadline_us(), 0u) << "a key is still held";
}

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
            settle_late_key(1000 + text_patience_us);
            SDL_Keysym shortcut = plain;
            shortcut.mod = KMOD_LCTRL;
            on_key_down(shortcut, 5000);
            EXPECT_EQ(late_key_deadline_us(), 5000u);
            settle_late_key(5000);
        },
        {});
}

}  // namespace
