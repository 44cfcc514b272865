// SDL's key and text events in the core's terms. The rules of what a press
// reads as live in the core; this file only says which key it was, what it
// typed and which modifiers were held.
#include "keys_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "twin/backend.h"
#include "twin/key_press.h"

namespace twin {

namespace {

// A character key whose text has not come yet.
struct LateKey {
    bool held = false;
    SDL_Keysym key{};
    std::uint64_t pressed_at_us = 0;
    std::uint64_t deadline_us = 0;
    // The last key was recorded without its text when its patience ran out:
    // text that still comes for it belongs to that press, already recorded.
    bool recorded_without_its_text = false;
    // Modifiers and locks that were down when the window gained the
    // keyboard; SDL reports them as pressed then, though nobody pressed them
    // in this window. Other keys held then bring no press at all.
    std::vector<SDL_Scancode> down_at_focus;
    std::uint64_t focus_gained_at_us = 0;
};

LateKey& late_key() {
    static LateKey late;
    return late;
}

// Either Alt, Ctrl and Meta make shortcuts.
constexpr Uint16 shortcut_mods = KMOD_CTRL | KMOD_ALT | KMOD_GUI;

// The rules for keys of every layout, the same for every display path (a
// Wayland path of its own, reading keys through libxkbcommon, follows them
// too):
// - Right Alt is AltGr where the layout makes it a level shift (Level 3, or
//   the Mode key): a key pressed with it alone types that level's character,
//   which reads as that character (German AltGr+Q is "@"). SDL reports it as
//   Right Alt on X11, so it is known by its effect: the text differs from the
//   key's own character. Where Right Alt is Alt (a US layout) the key types
//   its own character, and the press is Alt+key, a shortcut.
// - A dead key is a key press like any other, and carries no character of
//   its own: it ends a wait, and reads as NUL and its key's scan code; the
//   character it makes comes with the key that completes it ("^" then "e"
//   reads as NUL and the "^" key's code, then "ê"). Known by its text never
//   coming.
bool shifted_by_altgr(const SDL_Keysym& key, char32_t character) {
    if ((key.mod & KMOD_MODE) != 0) return true;
    if ((key.mod & shortcut_mods) != KMOD_RALT) return false;
    const auto own = static_cast<char32_t>(key.sym);
    const char32_t lower = character >= U'A' && character <= U'Z' ? character - U'A' + U'a' : character;
    return lower != own;
}

bool is_modifier_or_lock(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK: return true;
        default: return false;
    }
}

// Whether SDL may follow the key with its text: keys whose keycode is a
// character, and the keypad's digits and signs.
bool may_bring_text(const SDL_Keysym& key) {
    if (key.sym == SDLK_RETURN || key.sym == SDLK_ESCAPE || key.sym == SDLK_BACKSPACE || key.sym == SDLK_TAB ||
        key.sym == SDLK_DELETE)
        return false;
    if (key.sym >= 32 && (key.sym & SDLK_SCANCODE_MASK) == 0) return true;
    // Without NumLock the keypad's digits and point are the arrows and the
    // editing keys, with no text, like the keys they stand for.
    const bool digit_or_point = key.scancode >= SDL_SCANCODE_KP_1 && key.scancode <= SDL_SCANCODE_KP_PERIOD;
    if (digit_or_point) return (key.mod & KMOD_NUM) != 0;
    return (key.scancode >= SDL_SCANCODE_KP_DIVIDE && key.scancode <= SDL_SCANCODE_KP_PLUS) ||
           key.scancode == SDL_SCANCODE_KP_EQUALS;
}

// The core's set-1 scan code for an SDL key, scan_code::none if it has none.
int set1_scan_code(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return letter_scan_code(static_cast<char>('a' + (code - SDL_SCANCODE_A)));
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return scan_code::digit_1 + (code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return scan_code::f1 + (code - SDL_SCANCODE_F1);
    switch (code) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_RETURN2: return scan_code::enter;
        case SDL_SCANCODE_ESCAPE: return scan_code::escape;
        case SDL_SCANCODE_BACKSPACE: return scan_code::backspace;
        case SDL_SCANCODE_TAB: return scan_code::tab;
        case SDL_SCANCODE_SPACE: return scan_code::space;
        case SDL_SCANCODE_MINUS: return scan_code::minus;
        case SDL_SCANCODE_EQUALS: return scan_code::equals;
        case SDL_SCANCODE_LEFTBRACKET: return scan_code::left_bracket;
        case SDL_SCANCODE_RIGHTBRACKET: return scan_code::right_bracket;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return scan_code::backslash;
        case SDL_SCANCODE_SEMICOLON: return scan_code::semicolon;
        case SDL_SCANCODE_APOSTROPHE: return scan_code::apostrophe;
        case SDL_SCANCODE_GRAVE: return scan_code::grave;
        case SDL_SCANCODE_COMMA: return scan_code::comma;
        case SDL_SCANCODE_PERIOD: return scan_code::period;
        case SDL_SCANCODE_SLASH:
        case SDL_SCANCODE_KP_DIVIDE: return scan_code::slash;
        case SDL_SCANCODE_NONUSBACKSLASH: return scan_code::iso_backslash;
        case SDL_SCANCODE_F11: return scan_code::f11;
        case SDL_SCANCODE_F12: return scan_code::f12;
        case SDL_SCANCODE_PRINTSCREEN:
        case SDL_SCANCODE_SYSREQ: return scan_code::print_screen;
        case SDL_SCANCODE_PAUSE: return scan_code::pause;
        case SDL_SCANCODE_APPLICATION:
        case SDL_SCANCODE_MENU: return scan_code::menu;
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_KP_0: return scan_code::insert;
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_KP_PERIOD: return scan_code::delete_key;
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_KP_7: return scan_code::home;
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_KP_1: return scan_code::end;
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_KP_9: return scan_code::page_up;
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_KP_3: return scan_code::page_down;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_KP_8: return scan_code::up;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_KP_2: return scan_code::down;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_KP_4: return scan_code::left;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_KP_6: return scan_code::right;
        case SDL_SCANCODE_KP_5: return scan_code::keypad_5;
        case SDL_SCANCODE_KP_MULTIPLY: return scan_code::keypad_multiply;
        case SDL_SCANCODE_KP_MINUS: return scan_code::keypad_minus;
        case SDL_SCANCODE_KP_PLUS: return scan_code::keypad_plus;
        default: return scan_code::none;
    }
}

// The press an SDL key makes with `character` (0 for none).
KeyPress press_of(const SDL_Keysym& key, char32_t character) {
    const bool altgr = character != 0 && shifted_by_altgr(key, character);
    return {.scan = set1_scan_code(key.scancode),
            .character = character,
            .modifier_or_lock = is_modifier_or_lock(key.scancode),
            .control = (key.mod & KMOD_CTRL) != 0,
            .alt_or_meta = (key.mod & (altgr ? KMOD_LALT | KMOD_GUI : KMOD_ALT | KMOD_GUI)) != 0};
}

// A held key whose text did not come (a dead key, among others): it reads
// as the key alone, with the letter for Ctrl+letter.
void record_without_text(const SDL_Keysym& key, std::uint64_t pressed_at_us) {
    const bool letter = key.sym >= SDLK_a && key.sym <= SDLK_z;
    KeyPress press = press_of(key, letter ? static_cast<char32_t>(key.sym) : 0);
    press.pressed_at_us = pressed_at_us;
    key_pressed(press);
}

void settle_held_key() {
    LateKey& late = late_key();
    if (!late.held) return;
    late.held = false;
    record_without_text(late.key, late.pressed_at_us);
}

// SDL finds the modifiers held from the keyboard's state as the focus
// changes, and may do so in a later batch of events than the one that
// brought the focus: a modifier reported down that soon after is one held.
constexpr std::uint64_t focus_settling_us = 30000;

bool held_since_before_focus(const SDL_Keysym& key, std::uint64_t at_us) {
    const LateKey& late = late_key();
    const auto& down = late.down_at_focus;
    if (std::find(down.begin(), down.end(), key.scancode) != down.end()) return true;
    return late.focus_gained_at_us != 0 && is_modifier_or_lock(key.scancode) &&
           at_us < late.focus_gained_at_us + focus_settling_us;
}

}  // namespace

void on_key_down(const SDL_Keysym& key, std::uint64_t at_us) {
    if (held_since_before_focus(key, at_us)) return;
    settle_held_key();
    LateKey& late = late_key();
    late.recorded_without_its_text = false;
    if (!may_bring_text(key)) {
        record_without_text(key, at_us);
        return;
    }
    // A shortcut's text, if any, comes in the same batch; only an input
    // method's text for a plain key may come later.
    late.held = true;
    late.key = key;
    late.pressed_at_us = at_us;
    late.deadline_us = (key.mod & shortcut_mods) ? at_us : at_us + text_patience_us;
}

void on_key_up(SDL_Scancode code) {
    auto& down = late_key().down_at_focus;
    down.erase(std::remove(down.begin(), down.end(), code), down.end());
}

void on_focus_gained(const std::vector<SDL_Scancode>& keys_down, std::uint64_t at_us) {
    // SDL reads its keyboard state after the whole batch of events: any other
    // key down then was pressed after the focus came, in this window.
    auto& down = late_key().down_at_focus;
    down.clear();
    std::copy_if(keys_down.begin(), keys_down.end(), std::back_inserter(down), is_modifier_or_lock);
    late_key().focus_gained_at_us = at_us;
}

void on_text(const char* utf8) {
    LateKey& late = late_key();
    const std::string_view text = utf8;
    std::size_t at = 0;
    // Text for a key already recorded without it: that press is in the queue
    // and read, or about to be; a second entry would be a press nobody made.
    if (!late.held && late.recorded_without_its_text) next_code_point(text, at);
    late.recorded_without_its_text = false;
    // The first character belongs to the held key, judged by when it went
    // down; any more (an input method's whole word) are presses of their own.
    const bool was_held = late.held;
    SDL_Keysym key = was_held ? late.key : SDL_Keysym{};
    std::uint64_t pressed_at_us = was_held ? late.pressed_at_us : 0;
    late.held = false;
    bool recorded = false;
    for (char32_t character; (character = next_code_point(text, at)) != 0; recorded = true) {
        KeyPress press = press_of(key, character);
        press.pressed_at_us = pressed_at_us;
        key_pressed(press);
        key = SDL_Keysym{};
        pressed_at_us = 0;
    }
    if (was_held && !recorded) record_without_text(key, late.pressed_at_us);
}

void settle_late_key(std::uint64_t at_us) {
    if (!late_key().held || at_us < late_key().deadline_us) return;
    settle_held_key();
    late_key().recorded_without_its_text = true;
}

std::uint64_t late_key_deadline_us() { return late_key().held ? late_key().deadline_us : 0; }

}  // namespace twin
