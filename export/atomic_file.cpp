#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>



namespace {

const int cleanup_signals[] = {SIGINT, SIGHUP, SIGTERM};

// The temporary file being written, for the signal handler: a fixed buffer,
// since a handler may not allocate. Empty when no file is open.
char temporary_path[4096];

void remove_temporary_and_end(int signal_number) {
    if (temporary_path[0] != '\0') unlink(temporary_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Holds the cleanup signals off while the temporary name is being made or
// dropped, so a handler never sees half of it.
struct SignalsHeld {
    sigset_t previous;
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : cleanup_signals) sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

std::string errno_text() { return std::strerror(errno); }

// The permissions a newly created file gets, as for any program's output.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int open_temporary(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    if (name.size() >= sizeof temporary_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    SignalsHeld held;
    std::memcpy(temporary_path, name.c_str(), name.size() + 1);
    const int fd = mkstemp(temporary_path);
    if (fd < 0) temporary_path[0] = '\0';
    return fd;
}

void drop_temporary(bool remove) {
    SignalsHeld held;
    if (remove) unlink(temporary_path);
    temporary_path[0] = '\0';
}

}  // namespace

bool write_atomically(const std::string& path, const FileWriter& write, std::string& error) {
    const int fd = open_temporary(path);
    if (fd < 0) {
        error = "cannot create a file beside " + path + ": " + errno_text();
        return false;
    }
    // The writer opens the file again by name; this descriptor stays on the
    // same file, to make it durable once it is complete.
    bool ok = write(temporary_path, error);
    if (!ok) error = "cannot write " + path + ": " + error;
    if (ok && (fchmod(fd, new_file_mode()) != 0 || fsync(fd) != 0)) {
        error = "cannot write " + path + ": " + errno_text();
        ok = false;
    }
    close(fd);
    if (ok && std::rename(temporary_path, path.c_str()) != 0) {
        error = "cannot rename the finished file to " + path + ": " + errno_text();
        ok = false;
    }
    drop_temporary(!ok);
    return ok;
}

void remove_temporary_file_on_signals() {
    for (int signal_number : cleanup_signals) std::signal(signal_number, remove_temporary_and_end);
}
