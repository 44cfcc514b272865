#include "temporary_names.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "twin/process.h"

namespace output_files {

namespace {

// Per file: the new file's name and the replaced file's backup; and a trial.
std::array<TemporarySlot, 8> temporary_slots{};

void remove_temporaries_and_end(int signal_number) {
    for (TemporarySlot& slot : temporary_slots)
        if (slot.used) unlinkat(slot.folder, slot.name, 0);
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);  // delivered, by default, once the handler returns
}

// Whether a signal would end the process and leave a temporary name behind.
// SIGPIPE and SIGXFSZ become errors of their own.
bool leaves_a_temporary_name(int signal_number) {
    return twin::ends_the_process(signal_number) && signal_number != SIGPIPE && signal_number != SIGXFSZ;
}

TemporarySlot* free_slot() {
    for (TemporarySlot& slot : temporary_slots)
        if (!slot.used) return &slot;
    return nullptr;
}

// Makes the name in the slot from the source; false with errno set.
bool make_name(int folder, const char* name, NameSource source, int& fd) {
    if (source.unnamed_fd >= 0) return link_unnamed(source.unnamed_fd, folder, name);
    if (source.existing != nullptr) return rename_to_free_name(source.existing_folder, source.existing, folder, name);
    fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, source.mode);
    return fd >= 0;
}

}  // namespace

bool fill_temporary_name(char (&name)[temporary_name_size]) {
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 6> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) return false;
    std::memcpy(name, ".twin", 5);
    for (std::size_t i = 0; i < random.size(); ++i) name[5 + i] = letters[random[i] % (sizeof letters - 1)];
    name[11] = '\0';
    return true;
}

SignalsHeld::SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }

TemporarySlot* make_temporary_name(int folder, NameSource source, int& fd, int& error_number) {
    for (int tries = 0; tries < 100; ++tries) {
        SignalsHeld held;
        TemporarySlot* slot = free_slot();
        if (slot == nullptr) {
            error_number = EMFILE;
            return nullptr;
        }
        if (!fill_temporary_name(slot->name)) {
            error_number = errno;
            return nullptr;
        }
        slot->folder = folder;
        if (make_name(folder, slot->name, source, fd)) {
            slot->used = 1;
            return slot;
        }
        if (errno != EEXIST) {
            error_number = errno;
            return nullptr;
        }
    }
    error_number = EEXIST;
    return nullptr;
}

void drop_temporary_name(TemporarySlot*& slot, bool remove) {
    if (slot == nullptr) return;
    SignalsHeld held;
    if (remove) unlinkat(slot->folder, slot->name, 0);
    slot->used = 0;
    slot = nullptr;
}

void remove_temporary_names_on_signals() {
    for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
        if (!leaves_a_temporary_name(signal_number)) continue;
        struct sigaction previous{};
        if (sigaction(signal_number, nullptr, &previous) != 0) continue;  // not a signal, or one the C library keeps
        // Ignored stays ignored (nohup); a handler of someone else's, such as
        // a sanitizer's, stays theirs.
        if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action{};
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal_number, &action, nullptr);
    }
}

bool link_unnamed(int fd, int folder, const char* name) {
    const std::string through_proc = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, through_proc.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: the descriptor itself, which needs CAP_DAC_READ_SEARCH.
    return linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0;
}

// Where the file system cannot promise not to replace (EINVAL), a look first.
bool rename_to_free_name(int from_folder, const char* from, int to_folder, const char* to) {
    if (renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    struct stat taken{};
    if (fstatat(to_folder, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(from_folder, from, to_folder, to) == 0;
}

bool unnamed_files_unsupported(int error_number) {
    return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

}  // namespace output_files
