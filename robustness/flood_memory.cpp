// Peak memory of a key flood: each program runs its first drawing (orvante)
// or pass (pelumis) under floods of growing size, in a child process of its
// own, and the child's peak resident set is printed. A flood of modifiers
// queues nothing, so it shows what the script itself costs; the difference
// to a flood of ordinary keys is what the key queue holds.
#include <cstdio>

#include "key_flood.h"
#include "programs.h"

int main() {
    std::printf("%-8s %9s %16s %16s\n", "program", "presses", "keys: peak KB", "modifiers: peak KB");
    for (const char* name : {"orvante", "pelumis"}) {
        const Program* program = find_program(name);
        if (!program) return 2;
        for (const int count : {0, 1000, 100000, 1000000}) {
            const long keys_kb = child_peak_kb([&] { flood_run(program->main_loop, count, false); });
            const long modifiers_kb = child_peak_kb([&] { flood_run(program->main_loop, count, true); });
            if (keys_kb < 0 || modifiers_kb < 0) return 3;
            std::printf("%-8s %9d %16ld %16ld\n", name, count, keys_kb, modifiers_kb);
        }
    }
}
