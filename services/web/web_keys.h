// The services' key text for a key press in the browser, from the press's
// KeyboardEvent.key, so the keys read as they do on the desktop.
#pragma once

#include <string>
#include <string_view>

struct BrowserKey {
    std::string_view name;  // KeyboardEvent.key, UTF-8
    bool control = false;   // Control held (not as part of AltGr)
    bool command = false;   // Alt or Meta held (not as part of AltGr)
};

// One character reads as that character; Enter, Escape, Tab and Backspace as
// their control characters; arrows, function and editing keys as NUL and their
// PC set-1 scan code. Anything else, modifier and lock keys included, is ""
// (a press that queues nothing).
std::string web_key_text(const BrowserKey& key);
