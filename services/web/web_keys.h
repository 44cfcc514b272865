// A key press in the browser, from its KeyboardEvent, in the core's terms.
#pragma once

#include <string_view>

#include "twin/key_press.h"

namespace twin {

struct BrowserKey {
    std::string_view code;     // KeyboardEvent.code: where the key is ("KeyA", "ArrowUp")
    std::string_view key;      // KeyboardEvent.key, UTF-8: what it typed ("a", "€") or its name
    bool control = false;      // Control held (not as part of AltGr)
    bool alt_or_meta = false;  // Alt or Meta held (not as part of AltGr)
};

KeyPress web_key_press(const BrowserKey& key);

}  // namespace twin
