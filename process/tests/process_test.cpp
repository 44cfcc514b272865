// The process helpers, each checked in a child process where it changes
// what the whole process holds (its signals, its standard descriptors).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "twin/process.h"

namespace {

struct ChildEnd {
    int status = 0;    // as waitpid gives it
    std::string told;  // what the child wrote back, "" when all was well
};

// Runs `body` in a forked child, which tells what it found on a pipe of its own.
ChildEnd run_in_child(const std::function<std::string()>& body) {
    int ends[2];
    // A status of -1 is neither a normal exit nor an end by a signal, so the callers' expectations
    // fail and show the text.
    if (pipe(ends) != 0) return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string told = body();
        twin::write_all(ends[1], told.data(), told.size());
        // Leaves without running the exit handlers or flushing the stdio buffers the child
        // inherited from the test runner, which would otherwise print the same output twice.
        _exit(0);
    }
    // The parent's copy of the write end must go before the reading starts: read reports the end
    // of a pipe only when no writer is left.
    close(ends[1]);
    ChildEnd end;
    char chunk[256];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) end.told.append(chunk, static_cast<std::size_t>(n));
    close(ends[0]);
    // Waiting comes after reading to the end, since a child with more to tell than the pipe holds
    // would block in its write while the parent blocked here.
    waitpid(child, &end.status, 0);
    return end;
}

// Reads until every writer has closed its end or a read fails, an interrupted one included. The
// caller must see to it that the write end gets closed, or this does not return.
std::string read_everything(int fd) {
    std::string text;
    char chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(n));
        usleep(200);  // a slow reader: the writer meets full pipes and short writes
    }
    return text;
}

// Empty, but needed: with a handler in place SIGALRM interrupts a blocked write, where its default
// action would end the process.
void on_alarm(int) {}

TEST(WriteAll, DeliversEveryByteThroughShortWritesAndInterruptions) {
    std::string sent(3 << 20, '\0');
    // The pattern i * 7 alone repeats every 256 bytes; i / 251 shifts it, so that a lost or
    // doubled stretch shows. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 modulo 256.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
    // A timer's signal without SA_RESTART breaks into the writes again and again.
    struct sigaction action{}, previous{};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    // Both fields are in seconds and microseconds: the gap between signals, then the wait for the
    // first. All zeros, as in the second timer, disarm it.
    const itimerval every_half_millisecond{{0, 500}, {0, 500}}, stopped{};
    setitimer(ITIMER_REAL, &every_half_millisecond, nullptr);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string received;
    std::thread reader([&] {
        sigset_t alarm;  // the timer's signals go to the writer alone
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        // An interrupted read would look like the end of the data to read_everything and cut the
        // received text short.
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        received = read_everything(ends[0]);
    });
    std::string error;
    const bool written = twin::write_all(ends[1], sent.data(), sent.size(), error);
    // Closing the write end lets the reader's loop finish; joining first would wait forever.
    close(ends[1]);
    reader.join();
    close(ends[0]);
    // The timer stops before the earlier action returns, or a late SIGALRM could meet the default
    // and end the test run.
    setitimer(ITIMER_REAL, &stopped, nullptr);
    sigaction(SIGALRM, &previous, nullptr);

    EXPECT_TRUE(written) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(received.size(), sent.size());
    // Compared as a bool, so a mismatch does not print two strings of three megabytes.
    EXPECT_TRUE(received == sent);
}

// One way for a write to fail. The descriptor is made by a function, so it is opened when the test
// runs and not when the cases are registered.
struct FailedWrite {
    const char* name;
    std::function<int()> open_descriptor;
    int error_number;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const FailedWrite& c, std::ostream* os) { *os << c.name; }

class WriteAllFails : public ::testing::TestWithParam<FailedWrite> {};

TEST_P(WriteAllFails, SaysWhyInErrnoAndInWords) {
    const FailedWrite& c = GetParam();
    // Under the default action, writing to a pipe without a reader would end the process by
    // SIGPIPE before write could return EPIPE.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const int fd = c.open_descriptor();
    ASSERT_GE(fd, 0);
    const std::string text(100000, 'x');
    // Cleared so that the number checked below can come only from this call.
    errno = 0;
    EXPECT_FALSE(twin::write_all(fd, text.data(), text.size()));
    EXPECT_EQ(errno, c.error_number);
    std::string error;
    EXPECT_FALSE(twin::write_all(fd, text.data(), text.size(), error));
    EXPECT_EQ(error, std::strerror(c.error_number));
    close(fd);
    std::signal(SIGPIPE, previous);
}

// Gives the write end of a pipe whose read end is already closed, or -1, which the test's
// ASSERT_GE catches. The caller closes it.
int pipe_without_reader() {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    close(ends[0]);
    return ends[1];
}

// On Linux /dev/full refuses each write with ENOSPC. The last two cases open a device that would
// accept the bytes, but through a descriptor without write access, which gives EBADF.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, WriteAllFails,
    ::testing::Values(FailedWrite{"FullDisk", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
                      FailedWrite{"ClosedPipe", pipe_without_reader, EPIPE},
                      FailedWrite{"ReadOnly", [] { return open("/dev/null", O_RDONLY | O_CLOEXEC); }, EBADF},
                      FailedWrite{"PathOnly", [] { return open("/dev/null", O_PATH | O_CLOEXEC); }, EBADF}),
    [](const auto& test) { return std::string(test.param.name); });

// With a size of 0 the loop is not entered, so even the invalid descriptor -1 causes no error.
TEST(WriteAll, NothingToWriteIsDoneAtOnce) {
    std::string error;
    EXPECT_TRUE(twin::write_all(-1, "", 0, error));
    EXPECT_TRUE(error.empty());
}

TEST(ErrorLine, IsTheProgramTheMessageAndANewline) {
    for (const std::string message : {"cannot write a.png: No space left on device", ""}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // So short a line fits in the pipe's buffer, which is why it can be written in full before
        // anything reads.
        twin::write_error_line(ends[1], "twin-export", message);
        close(ends[1]);
        EXPECT_EQ(read_everything(ends[0]), "twin-export: " + message + "\n");
        close(ends[0]);
    }
}

// The default action of each signal the predicate names, seen in a child:
// it ends the process by that signal.
TEST(EndingSignals, EachEndsAProcessThatLeavesItsDefault) {
    int named = 0;
    // The range starts one below the first signal and ends one above the last, so a predicate that
    // accepts either neighbour spoils the count below.
    for (int signal_number = 0; signal_number <= SIGRTMAX + 1; ++signal_number) {
        if (!twin::ends_the_process(signal_number)) continue;
        ++named;
        const ChildEnd end = run_in_child([&] {
            const rlimit no_core{0, 0};
            // Some of these signals, SIGSEGV and SIGQUIT among them, dump core by default; the
            // limit of 0 keeps core files from piling up.
            setrlimit(RLIMIT_CORE, &no_core);
            struct sigaction fallback{};
            // A forked child inherits both the handling and the mask of its parent, so the default
            // is restored and the signal unblocked before it is raised.
            fallback.sa_handler = SIG_DFL;
            if (sigaction(signal_number, &fallback, nullptr) != 0) return std::string("not catchable");
            sigset_t just_this;
            sigemptyset(&just_this);
            sigaddset(&just_this, signal_number);
            sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
            raise(signal_number);
            return std::string("lived on");
        });
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == signal_number)
            << "signal " << signal_number << ": " << end.told;
    }
    // With glibc's usual real-time range of 34 to 64 this is 22 + 31 = 53.
    EXPECT_EQ(named, 22 + SIGRTMAX - SIGRTMIN + 1);  // 22 of the 31 classic ones, every real-time one
}

TEST(EndingSignals, LeaveOutWhatNoHandlerSeesWhatDoesNotEndAndWhatIsNoSignal) {
    // SIGSYS + 1 and SIGRTMIN - 1 probe the gap between the classic and the real-time signals,
    // whose numbers the C library keeps for itself.
    for (const int signal_number : {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGCONT, SIGURG, SIGWINCH, 0,
                                    -1, SIGSYS + 1, SIGRTMIN - 1, SIGRTMAX + 1})
        EXPECT_FALSE(twin::ends_the_process(signal_number)) << "signal " << signal_number;
    for (const int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGSEGV, SIGRTMIN, SIGRTMAX})
        EXPECT_TRUE(twin::ends_the_process(signal_number)) << "signal " << signal_number;
}

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
    twin::StandIn stand_in;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// What a descriptor takes, as the stand-in says: a byte each way, "" when
// refused.
std::string takes(int fd) {
    char byte = 0;
    // A result of 0 counts as reading: the null device reports the end of the file at once, while
    // a descriptor that refuses gives -1.
    const bool reads = read(fd, &byte, 1) >= 0;
    const bool writes = write(fd, "", 1) == 1;
    return std::string(reads ? "r" : "") + (writes ? "w" : "");
}

TEST_P(ClosedDescriptors, AreHeldByTheStandInAndTheOpenOnesAreKept) {
    const ClosedCase& c = GetParam();
    const ChildEnd end = run_in_child([&] {
        struct stat kept[3]{};
        // Inode and device number together identify a file, so noting them before anything is
        // closed shows later whether an open descriptor was replaced.
        for (int fd = 0; fd <= 2; ++fd) fstat(fd, &kept[fd]);
        for (const int fd : c.closed) close(fd);
        twin::hold_closed_standard_descriptors(c.stand_in);
        std::string found;
        for (int fd = 0; fd <= 2; ++fd) {
            const bool was_closed = std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
            struct stat now{};
            // fstat also answers for a descriptor opened with O_PATH, so failure here means that
            // the number is free.
            if (fstat(fd, &now) != 0) {
                found += std::to_string(fd) + " is closed; ";
                continue;
            }
            if (!was_closed && (now.st_ino != kept[fd].st_ino || now.st_dev != kept[fd].st_dev))
                found += std::to_string(fd) + " changed; ";
            if (!was_closed) continue;
            const std::string expected = c.stand_in == twin::StandIn::nothing ? "" : fd == 0 ? "r" : "w";
            if (takes(fd) != expected) found += std::to_string(fd) + " takes \"" + takes(fd) + "\"; ";
        }
        // open takes the lowest free number, so a result of 0 to 2 reveals a gap left among the
        // standard descriptors.
        const int next = open("/dev/null", O_RDONLY);
        if (next <= 2) found += "a file opened next got " + std::to_string(next);
        return found;
    });
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
    EXPECT_EQ(end.told, "");
}

// Closing 0 and 2 but not 1 makes the helper step over an open descriptor between two it has to
// fill.
INSTANTIATE_TEST_SUITE_P(Closed, ClosedDescriptors,
                         ::testing::Values(ClosedCase{"None", {}, twin::StandIn::nothing},
                                           ClosedCase{"OutputForNothing", {1}, twin::StandIn::nothing},
                                           ClosedCase{"AllForNothing", {0, 1, 2}, twin::StandIn::nothing},
                                           ClosedCase{"InputAndErrorForNothing", {0, 2}, twin::StandIn::nothing},
                                           ClosedCase{"OutputForNull", {1}, twin::StandIn::null_device},
                                           ClosedCase{"AllForNull", {0, 1, 2}, twin::StandIn::null_device},
                                           ClosedCase{"InputAndErrorForNull", {0, 2}, twin::StandIn::null_device}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
