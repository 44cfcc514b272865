#include "test_steps.h"

#ifdef TWIN_EXPORT_TEST_HOOKS

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string_view>

namespace output_files {

void naming_step(const char* step) {
    // Counted only while the variable is set, so that a child forked to be
    // killed counts from its own first step.
    static long steps_reached = 0;
    if (const char* kill_at = std::getenv("TWIN_EXPORT_KILL_AT");
        kill_at != nullptr && std::atol(kill_at) == ++steps_reached)
        raise(SIGKILL);
    if (const char* stop_at = std::getenv("TWIN_EXPORT_STOP_AT");
        stop_at != nullptr && std::string_view(stop_at) == step)
        raise(SIGSTOP);
    if (const char* delay_at = std::getenv("TWIN_EXPORT_DELAY_AT"); delay_at != nullptr) {
        const std::string_view setting(delay_at);
        const std::size_t colon = setting.find(':');
        if (colon != std::string_view::npos && setting.substr(0, colon) == step)
            usleep(static_cast<useconds_t>(std::atol(delay_at + colon + 1)));
    }
}

}  // namespace output_files

#endif
