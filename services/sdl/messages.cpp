/*
 * Sends every message through say, fail's included, to the descriptor message_descriptor() gives;
 * fail then calls std::exit, which skips callers' local destructors.
 */
#include "messages.h"

#include <cstdlib>

#include "held_stderr.h"
#include "twin/process.h"
#include "twin/program.h"

namespace twin {

const char* program_name() { return program_about.name; }

void say(const std::string& line) { write_error_line(message_descriptor(), program_name(), line); }

void fail(const std::string& what, const std::string& why) {
    say(what + ": " + why);
    std::exit(1);
}

}  // namespace twin
