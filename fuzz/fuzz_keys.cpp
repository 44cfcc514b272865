// Any sequence of presses, waits and reads, checked against a model of the
// key queue: oldest first; a wait ends at the first press after it begins,
// however many keys are queued; the key that ends it queues behind older
// ones; a modifier ("") ends a wait and queues nothing; beyond
// twin::key_queue_capacity unread keys presses are dropped; reading an empty
// queue gives "". Presses also come in a backend's terms, with any fields at
// all, and must read as one character or NUL and a nonzero code, or as
// nothing only for a modifier or lock key. Presses also come as UTF-8 bytes,
// as a window's or a page's key text does: the decoder takes only well-formed
// UTF-8, and the press reads by the code point it found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "twin/backend.h"
#include "twin/headless.h"
#include "twin/key_press.h"
#include "twin/services.h"

using namespace twin;

namespace {

constexpr std::size_t capacity = twin::key_queue_capacity;

enum class Step { busy_press, native_press, wait, read };

struct Action {
    Step step;
    std::string key;  // the key pressed, for busy_press and wait
    KeyPress native;  // for native_press: handed in as a backend would, while busy
};

std::string take_key(FuzzBytes& bytes) {
    const std::uint8_t kind = take_byte(bytes) % 3;
    if (kind == 0) return headless::shift;
    if (kind == 1) return std::string(1, static_cast<char>(take_byte(bytes)));
    return headless::extended(take_byte(bytes));
}

struct Plan {
    std::vector<Action> actions;
    // Modifier presses at any moment, NaN and infinities included. They come
    // after every other press, so they end no wait here, and queue nothing.
    std::vector<double> stray_presses_ms;
};

// Small scan codes and characters most of the time, any int or code unit when asked.
KeyPress take_native_press(FuzzBytes& bytes) {
    const std::uint8_t flags = take_byte(bytes);
    KeyPress press;
    press.modifier_or_lock = (flags & 1) != 0;
    press.control = (flags & 2) != 0;
    press.alt_or_meta = (flags & 4) != 0;
    press.scan = (flags & 8) ? take_int(bytes) : take_byte(bytes);
    press.character = (flags & 16) ? static_cast<char32_t>(take_u32(bytes)) : take_byte(bytes);
    return press;
}

// UTF-8 as the standard has it, encoded by hand: the bytes of one code point.
std::string utf8_of(char32_t code) {
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    if (code < 0x800) return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    if (code < 0x10000)
        return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                static_cast<char>(0x80 | (code & 0x3F))};
    return {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
}

// The decoder on any bytes: a code point of the standard's range, not a
// surrogate, whose own shortest encoding is exactly the bytes it took; or 0,
// taking nothing (or the one byte of a NUL).
char32_t checked_code_point(const std::string& bytes) {
    std::size_t at = 0;
    const char32_t code = next_code_point(bytes, at);
    if (code == 0) {
        FUZZ_CHECK(at == 0 || (at == 1 && bytes[0] == '\0'));
        return 0;
    }
    FUZZ_CHECK(code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF));
    FUZZ_CHECK(bytes.compare(0, at, utf8_of(code)) == 0);
    return code;
}

// What the rules say of a press, checked on the text it gives: the shape for
// every press, and the exact text where one clause alone decides it.
void check_rules(const KeyPress& press, const std::string& text) {
    if (press.modifier_or_lock) {
        FUZZ_CHECK(text.empty());
        return;
    }
    const bool one_character = text.size() == 1;
    const bool nul_and_code = text.size() == 2 && text[0] == '\0' && text[1] != '\0';
    FUZZ_CHECK(one_character || nul_and_code);
    if (nul_and_code) FUZZ_CHECK(static_cast<unsigned char>(text[1]) <= scan_code::other);
    const bool known_scan = press.scan > scan_code::none && press.scan <= scan_code::other;
    if (press.alt_or_meta)
        FUZZ_CHECK(text == std::string({'\0', static_cast<char>(known_scan ? press.scan : scan_code::other)}));
    const char32_t c = press.character;
    const bool plain = !press.control && !press.alt_or_meta;
    if (plain && c >= 32 && c < 256 && c != 0x7F) FUZZ_CHECK(text == std::string(1, static_cast<char>(c)));
    if (plain && c >= 256) FUZZ_CHECK(nul_and_code);
}

Plan take_plan(FuzzBytes& bytes) {
    Plan plan;
    std::vector<Action>& actions = plan.actions;
    while (bytes_left(bytes)) {
        const std::uint8_t code = take_byte(bytes);
        // Runs of busy presses, so the queue also gets to its capacity.
        const int repeat = code >> 2;
        switch (code & 3) {
            case 0:
                if (repeat == 63) {
                    plan.stray_presses_ms.push_back(take_double(bytes));
                } else if (repeat >= 32) {
                    actions.push_back({Step::native_press, {}, take_native_press(bytes)});
                } else if (repeat >= 16) {
                    // A press whose character comes as up to 15 bytes of text.
                    KeyPress press = take_native_press(bytes);
                    std::string text;
                    for (int i = repeat - 16; i > 0 && bytes_left(bytes); --i)
                        text += static_cast<char>(take_byte(bytes));
                    press.character = checked_code_point(text);
                    actions.push_back({Step::native_press, {}, press});
                } else
                    actions.push_back({Step::read, {}, {}});
                break;
            case 1: actions.push_back({Step::wait, take_key(bytes), {}}); break;
            default: {
                const std::string key = take_key(bytes);
                for (int i = 0; i <= repeat * ((code & 3) == 3 ? 8 : 1); ++i)
                    actions.push_back({Step::busy_press, key, {}});
            }
        }
    }
    return plan;
}

// The virtual clock moves only in waits and pauses, so busy presses are given
// the moment of the pause that takes them in: the presses of one run are due
// together, after everything before them.
struct Clock {
    double now_ms = 0;
    double frame_deadline_ms = 0;
};

// A one-millisecond pause: paced from the previous one, or from now after a stall.
double pause_deadline(Clock& clock) {
    if (clock.frame_deadline_ms + 1 < clock.now_ms) clock.frame_deadline_ms = clock.now_ms;
    clock.frame_deadline_ms += 1;
    clock.now_ms = std::max(clock.now_ms, clock.frame_deadline_ms);
    return clock.frame_deadline_ms;
}

// Each wait's press comes one millisecond after the moment the wait begins.
std::vector<headless::Press> script_for(const Plan& plan) {
    const std::vector<Action>& actions = plan.actions;
    std::vector<headless::Press> presses;
    Clock clock;
    std::size_t busy_from = 0;
    auto take_in_busy_presses = [&] {
        if (busy_from == presses.size()) return;
        const double at_ms = pause_deadline(clock);
        for (std::size_t i = busy_from; i < presses.size(); ++i) presses[i].at_ms = at_ms;
    };
    for (const Action& action : actions) {
        if (action.step == Step::busy_press) {
            presses.push_back({0, action.key});
            continue;
        }
        take_in_busy_presses();
        if (action.step == Step::wait) {
            clock.now_ms += 1;
            presses.push_back({clock.now_ms, action.key});
        }
        busy_from = presses.size();
    }
    take_in_busy_presses();
    for (const double at_ms : plan.stray_presses_ms) presses.push_back({at_ms, headless::shift});
    return presses;
}

void record(std::deque<std::string>& queue, const std::string& key) {
    if (!key.empty() && queue.size() < capacity) queue.push_back(key);
}

// Plays the actions, with the clock the script was made for.
void play(const std::vector<Action>& actions, bool& finished) {
    std::deque<std::string> model;
    Clock clock;
    set_screen_mode(12);
    bool busy_presses_due = false;
    auto take_in_busy_presses = [&] {
        if (!busy_presses_due) return;
        busy_presses_due = false;
        pause_until_next_frame(1);
        FUZZ_CHECK(headless::now_ms() == pause_deadline(clock));
    };
    for (const Action& action : actions) {
        if (action.step == Step::busy_press) {
            record(model, action.key);
            busy_presses_due = true;
            continue;
        }
        take_in_busy_presses();
        if (action.step == Step::native_press) {
            const std::string text = key_text(action.native);
            check_rules(action.native, text);
            key_pressed(action.native);
            record(model, text);
        } else if (action.step == Step::wait) {
            // Queued keys do not end it: only its own press, a millisecond on.
            wait_for_key();
            clock.now_ms += 1;
            FUZZ_CHECK(headless::now_ms() == clock.now_ms);
            record(model, action.key);
        } else {
            std::string expected;
            if (!model.empty()) {
                expected = model.front();
                model.pop_front();
            }
            FUZZ_CHECK(read_key() == expected);
        }
    }
    take_in_busy_presses();
    while (!model.empty()) {
        FUZZ_CHECK(read_key() == model.front());
        model.pop_front();
    }
    FUZZ_CHECK(read_key().empty());
    finished = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes{data, size};
    const Plan plan = take_plan(bytes);
    bool finished = false;
    const auto outcome = headless::run([&] { play(plan.actions, finished); }, script_for(plan));
    FUZZ_CHECK(finished && outcome == headless::Outcome::ended);
    return 0;
}
