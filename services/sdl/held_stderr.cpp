#include "held_stderr.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "twin/process.h"

namespace twin {

namespace {

// message_descriptor's number, moved while stderr is held.
int& message_fd() {
    static int fd = STDERR_FILENO;
    return fd;
}

// A sanitizer's report goes where it is pointed, not through the held stderr
// (weak: present only in a sanitizer build).
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

void point_sanitizer_reports_at(int fd) {
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
}

// A library that crashes, or a signal that ends the program, while stderr is
// held would end it without a word: then what was held is passed on, with a
// line naming the signal, and the signal ends the program as it would have.
struct SignalWhileHeld {
    HeldStderr held;
    char line_start[200] = "";  // "name: ", and the words before the signal's name
    char line_end[300] = "";    // the words after it, and the newline
    struct sigaction previous[NSIG] = {};
    bool caught[NSIG] = {};
};

SignalWhileHeld& signal_while_held() {
    static SignalWhileHeld state;
    return state;
}

// Hands `take` what was held, chunk by chunk from its start; safe in a
// signal handler when `take` is.
template <typename Take>
void read_held(const HeldStderr& held, Take take) {
    char chunk[512];
    for (off_t at = 0;;) {
        const ssize_t n = pread(held.held, chunk, sizeof chunk, at);
        if (n <= 0) return;
        take(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

// Only async-signal-safe calls: the process may be anywhere inside SDL.
void speak_and_end(int signal_number, siginfo_t* info, void*) {
    SignalWhileHeld& state = signal_while_held();
    dup2(state.held.saved, STDERR_FILENO);
    read_held(state.held, [](const char* chunk, std::size_t size) { write_all(STDERR_FILENO, chunk, size); });
    write_all(STDERR_FILENO, state.line_start, std::strlen(state.line_start));
    const char* name = sigabbrev_np(signal_number);
    write_all(STDERR_FILENO, "SIG", 3);
    write_all(STDERR_FILENO, name ? name : "?", name ? std::strlen(name) : 1);
    write_all(STDERR_FILENO, state.line_end, std::strlen(state.line_end));
    // The handler before this one (the default, or a sanitizer's) takes over:
    // a fault returns to the faulting instruction and meets it again, a sent
    // signal is sent again.
    sigaction(signal_number, &state.previous[signal_number], nullptr);
    if (info->si_code <= 0) raise(signal_number);
}

// Every signal whose default ends the process, but those the program
// already ends on by itself (SIGINT, SIGTERM) or ignores (SIGPIPE).
bool speaks_on(int signal_number) {
    return ends_the_process(signal_number) && signal_number != SIGINT && signal_number != SIGTERM &&
           signal_number != SIGPIPE;
}

void speak_on_signals(const HeldStderr& held, const SignalLine& line) {
    SignalWhileHeld& state = signal_while_held();
    state.held = held;
    std::snprintf(state.line_start, sizeof state.line_start, "%s: %s", program_name(), line.before.c_str());
    std::snprintf(state.line_end, sizeof state.line_end, "%s\n", line.after.c_str());
    struct sigaction action{};
    action.sa_sigaction = speak_and_end;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        state.caught[signal_number] = false;
        if (!speaks_on(signal_number)) continue;
        if (sigaction(signal_number, nullptr, &state.previous[signal_number]) != 0 ||
            state.previous[signal_number].sa_handler == SIG_IGN)
            continue;
        state.caught[signal_number] = sigaction(signal_number, &action, nullptr) == 0;
    }
}

void stop_speaking_on_signals() {
    SignalWhileHeld& state = signal_while_held();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (state.caught[signal_number]) sigaction(signal_number, &state.previous[signal_number], nullptr);
}

}  // namespace

int message_descriptor() { return message_fd(); }

HeldStderr hold_stderr(const SignalLine& on_signal) {
    std::fflush(stderr);
    HeldStderr h{fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3), memfd_create("held-stderr", MFD_CLOEXEC)};
    if (h.saved < 0 || h.held < 0 || dup2(h.held, STDERR_FILENO) < 0) {
        if (h.saved >= 0) close(h.saved);
        if (h.held >= 0) close(h.held);
        return {};
    }
    message_fd() = h.saved;
    point_sanitizer_reports_at(h.saved);
    speak_on_signals(h, on_signal);
    return h;
}

std::string release_stderr(HeldStderr h) {
    if (h.held < 0) return {};
    std::fflush(stderr);
    stop_speaking_on_signals();
    dup2(h.saved, STDERR_FILENO);
    point_sanitizer_reports_at(STDERR_FILENO);
    close(h.saved);
    message_fd() = STDERR_FILENO;
    std::string text;
    read_held(h, [&text](const char* chunk, std::size_t size) { text.append(chunk, size); });
    close(h.held);
    return text;
}

}  // namespace twin
