// Peak memory of a key flood: each program runs its first drawing (orvante)
// or pass (pelumis) under floods of growing size, in a child process of its
// own, and the child's peak resident set is printed. A flood of modifiers
// queues nothing, so it shows what the script itself costs; the difference
// to a flood of ordinary keys is what the key queue holds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "key_flood.h"
#include "programs.h"
#include "twin/headless.h"

using namespace twin;

namespace {

// The run's length undisturbed, so the flood can be spread over it.
double busy_ms(void (*program)()) {
    headless::run(program, {});
    return headless::now_ms();
}

void flood_run(void (*program)(), int count, bool modifiers) {
    std::vector<headless::Press> presses = key_flood(count, 0, busy_ms(program));
    if (modifiers)
        for (headless::Press& press : presses) press.key = headless::shift;
    headless::run(program, std::move(presses));
}

// Peak resident set of `work` in a fresh child process, in kilobytes.
long child_peak_kb(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child < 0) std::exit(2);
    if (child == 0) {
        work();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(3);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    std::printf("%-8s %9s %16s %16s\n", "program", "presses", "keys: peak KB", "modifiers: peak KB");
    for (const char* name : {"orvante", "pelumis"}) {
        const Program* program = find_program(name);
        if (!program) return 2;
        for (const int count : {0, 1000, 100000, 1000000}) {
            const long keys_kb = child_peak_kb([&] { flood_run(program->main_loop, count, false); });
            const long modifiers_kb = child_peak_kb([&] { flood_run(program->main_loop, count, true); });
            std::printf("%-8s %9d %16ld %16ld\n", name, count, keys_kb, modifiers_kb);
        }
    }
}
