// A key press in the browser, from its KeyboardEvent.key, in the core's terms.
#pragma once

#include "../src/key_press.h"
#include <string_view>

namespace twin {

struct BrowserKey {
    std::string_view name;  // KeyboardEvent.key, UTF-8
    bool control = false;   // Control held (not as part of AltGr)
    bool command = false;   // Alt or Meta held (not as part of AltGr)
};

KeyPress web_key_press(const BrowserKey& key);

}  // namespace twin
