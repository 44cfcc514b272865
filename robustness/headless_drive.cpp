// Drives both programs' loops on the headless services through a script of
// presses that visits every key path: steps up and down past both ends,
// ignored and extended keys, modifiers, keys pressed while busy, and the
// space bar. Run under valgrind it shows the services and loops free of
// memory errors and leaks. Exits 1 when a program does not end as scripted,
// at the velocity the script leads to.
#include <cstdio>
#include <string>
#include <vector>

#include "programs.h"
#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;

namespace {

// Keys pressed one after another, `gap_ms` apart, from `at_ms` on.
void press(std::vector<headless::Press>& presses, double& at_ms, double gap_ms, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        presses.push_back({at_ms, key});
        at_ms += gap_ms;
    }
}

std::vector<std::string> times(int count, const std::string& key) {
    return std::vector<std::string>(static_cast<std::size_t>(count), key);
}

// Whatever is still queued, a space is read within a full queue's worth of
// presses and one more.
const std::vector<std::string> closing_spaces = times(static_cast<int>(key_queue_capacity) + 1, " ");

std::vector<headless::Press> orvante_script() {
    std::vector<headless::Press> presses;
    double at_ms = 1;
    press(presses, at_ms, 10, times(45, "+"));
    press(presses, at_ms, 10, times(110, "-"));
    press(presses, at_ms, 10, {"x", headless::extended(0x48), headless::shift, "\r"});
    // Pressed together: the first ends the wait, the others come while it redraws.
    press(presses, at_ms, 0, {"+", "a", headless::shift, "-"});
    at_ms += 10;
    press(presses, at_ms, 10, closing_spaces);
    return presses;
}

// Each pass of 102 frames takes 5.1 s of the virtual clock and starts at the
// press that ended the wait before it.
std::vector<headless::Press> pelumis_script() {
    const double pass_ms = 5100;
    const double gap_ms = pass_ms + 100;
    std::vector<headless::Press> presses;
    double at_ms = gap_ms;
    press(presses, at_ms, gap_ms, {"+", "+", "+", "+", "-", "-", "-", "-", "-", "-"});
    press(presses, at_ms, gap_ms, {"a", headless::extended(0x3B), headless::shift, "+"});
    // Pressed while the last pass runs, read one a pass after it.
    double busy_ms = at_ms - gap_ms + pass_ms / 2;
    press(presses, busy_ms, 1, {"-", "b", " "});
    press(presses, at_ms, gap_ms, closing_spaces);
    return presses;
}

// Runs the program to its end and checks the velocity line it ended with.
bool drive(const char* name, std::vector<headless::Press> presses, const std::string& expected_text) {
    const Program* program = find_program(name);
    if (!program) {
        std::fprintf(stderr, "no program %s\n", name);
        return false;
    }
    if (headless::run(program->main_loop, std::move(presses)) != headless::Outcome::ended) {
        std::fprintf(stderr, "%s waited for a key after the last scripted press\n", name);
        return false;
    }
    const std::string shown = headless::text_row(program->velocity_row);
    if (shown.find(expected_text) == std::string::npos) {
        std::fprintf(stderr, "%s ended showing \"%s\", not \"%s\"\n", name, shown.c_str(), expected_text.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main() {
    const bool orvante_ended = drive("orvante", orvante_script(), "velocity:  0.01c");
    const bool pelumis_ended = drive("pelumis", pelumis_script(), "(velocity:  0.30c    max. distance:  15.0 LYs)");
    return orvante_ended && pelumis_ended ? 0 : 1;
}
