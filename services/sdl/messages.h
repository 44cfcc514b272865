// The window programs' own messages: every one a line on stderr that starts
// with the program's name, "orvante: ...", so that they all read alike.
#pragma once

#include <string>

namespace twin {

// The program's name as its users type it, whatever its file is called.
const char* program_name();

// Writes "name: `line`" and a newline.
void say(const std::string& line);

// Says "what: why" and ends the program with status 1.
[[noreturn]] void fail(const std::string& what, const std::string& why);

}  // namespace twin
