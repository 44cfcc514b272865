/*
 * Decides by exclusion: signals that cannot be caught or do not end the process are listed, and
 * two ranges admit the rest.
 */
#include <csignal>

#include "twin/process.h"

namespace twin {

bool ends_the_process(int signal_number) noexcept {
    switch (signal_number) {
        case SIGKILL:  // ends it, but no handler sees it
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGCHLD:
        case SIGCONT:
        case SIGURG:
        case SIGWINCH: return false;
        default:
            // Zero and negative numbers fall outside both ranges; glibc computes SIGRTMIN and
            // SIGRTMAX at run time, so they cannot be case labels.
            return (signal_number >= 1 && signal_number <= SIGSYS) ||
                   (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX);
    }
}

}  // namespace twin
