#include "output_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "quoted.h"

namespace {

// Signals that end the process and can be caught: a temporary name, if one
// exists at that moment, is removed first.
constexpr std::array ending_signals{SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

// The temporary names that exist now, for the signal handler: fixed slots,
// since a handler may not allocate. A short name beside the target, so that
// a target name of any valid length leaves room for it.
constexpr std::size_t temporary_name_size = 12;  // ".twin" + 6 letters + NUL
struct TemporarySlot {
    volatile sig_atomic_t used;
    int folder;
    char name[temporary_name_size];
};
std::array<TemporarySlot, 4> temporary_slots{};

void remove_temporaries_and_end(int signal_number) {
    for (TemporarySlot& slot : temporary_slots)
        if (slot.used) unlinkat(slot.folder, slot.name, 0);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Holds the ending signals off while names are made, dropped or given, so a
// handler never sees half of a change, and a target never half-renamed.
struct SignalsHeld {
    sigset_t previous;
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : ending_signals) sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

std::string errno_text(int error_number) { return std::strerror(error_number); }

// A name short enough for a one-line message, with its length in bytes when cut.
std::string shown_name(const std::string& name) {
    if (name.size() <= 60) return in_quotes(name);
    return in_quotes(name.substr(0, 40) + "...") + " (" + std::to_string(name.size()) + " bytes)";
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `path` to the file they lead to, which need not
// exist yet; 0, or the errno that stopped it.
int follow_links(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0; links <= 40; ++links) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode)) return 0;
        std::array<char, PATH_MAX> buffer{};
        const ssize_t length = readlink(target.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0) return errno;
        const std::string link(buffer.data(), static_cast<std::size_t>(length));
        target = link.starts_with("/") ? link : folder_of(target) + "/" + link;
        if (target.size() >= PATH_MAX) return ENAMETOOLONG;
    }
    return ELOOP;
}

bool fill_temporary_name(char (&name)[temporary_name_size]) {
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 6> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) return false;
    std::memcpy(name, ".twin", 5);
    for (std::size_t i = 0; i < random.size(); ++i) name[5 + i] = letters[random[i] % (sizeof letters - 1)];
    name[11] = '\0';
    return true;
}

TemporarySlot* free_slot() {
    for (TemporarySlot& slot : temporary_slots)
        if (!slot.used) return &slot;
    return nullptr;
}

// Gives an unnamed file its name straight away; false with errno set, EEXIST
// when the name is taken.
bool link_unnamed(int fd, int folder, const std::string& name) {
    const std::string through_proc = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, through_proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: the descriptor itself, which needs CAP_DAC_READ_SEARCH.
    return linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Makes a new short name in the folder, by creating a file there, or by
// linking `linked_fd`'s unnamed file there; it stays in a slot until dropped.
TemporarySlot* make_temporary_name(int folder, int linked_fd, int& fd, int& error_number) {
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
        int made = -1;
        if (linked_fd < 0) {
            made = openat(folder, slot->name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            fd = made;
        } else {
            made = link_unnamed(linked_fd, folder, slot->name) ? 0 : -1;
        }
        if (made >= 0) {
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

struct Pending {
    std::string shown;   // as the user named it
    std::string target;  // after the links
    std::string name;    // within the folder
    int folder = -1;
    int fd = -1;
    bool to_output = false;
    bool replaced = false;
    bool named_directly = false;    // a new file, linked to its own name
    TemporarySlot* temporary = nullptr;
};

// Opens the folder and the file that becomes the target, with the replaced
// file's permissions; "" or why not.
std::string open_pending(Pending& file, TemporaryFiles temporaries) {
    if (const int failed = follow_links(file.shown, file.target); failed != 0)
        return "cannot write " + file.shown + ": " + errno_text(failed);
    file.name = name_in_folder(file.target);
    file.folder = open(folder_of(file.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file.folder < 0) return "cannot open the folder of " + file.shown + ": " + errno_text(errno);

    struct stat existing {};
    file.replaced = fstatat(file.folder, file.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (temporaries == TemporaryFiles::unnamed) {
        file.fd = openat(file.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (file.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return "cannot create a file beside " + file.shown + ": " + errno_text(errno);
    }
    if (file.fd < 0) {
        int error_number = 0;
        file.temporary = make_temporary_name(file.folder, -1, file.fd, error_number);
        if (file.temporary == nullptr) return "cannot create a file beside " + file.shown + ": " + errno_text(error_number);
    }

    mode_t mode = 0;
    if (file.replaced) {
        if (fchown(file.fd, existing.st_uid, existing.st_gid) != 0) {
            // Only root may give a file away; an ordinary user's copy is theirs.
        }
        mode = existing.st_mode & 07777;
    } else {
        mode = umask(0);
        umask(mode);
        mode = 0666 & ~mode;
    }
    if (fchmod(file.fd, mode) != 0) return "cannot write " + file.shown + ": " + errno_text(errno);
    return {};
}

void close_pending(Pending& file, bool keep_names) {
    drop_temporary_name(file.temporary, !keep_names);
    if (!keep_names && file.named_directly) unlinkat(file.folder, file.name.c_str(), 0);
    file.named_directly = false;
    if (file.fd >= 0 && !file.to_output) close(file.fd);
    if (file.folder >= 0) close(file.folder);
    file.fd = file.folder = -1;
}

// Every file's name, new ones linked to it at once, replaced ones through a
// temporary name renamed over the target; "" or why not, with the new names
// removed again.
std::string name_all(std::vector<Pending>& files) {
    SignalsHeld held;
    for (Pending& file : files) {
        if (file.to_output) continue;
        if (file.temporary != nullptr) continue;  // named already; renamed below
        if (!file.replaced && link_unnamed(file.fd, file.folder, file.name)) {
            file.named_directly = true;
            continue;
        }
        if (!file.replaced && errno != EEXIST) return "cannot name " + file.shown + ": " + errno_text(errno);
        int error_number = 0, unused = -1;
        file.temporary = make_temporary_name(file.folder, file.fd, unused, error_number);
        if (file.temporary == nullptr) return "cannot name " + file.shown + ": " + errno_text(error_number);
    }
    for (Pending& file : files) {
        if (file.temporary == nullptr) continue;
        if (renameat(file.folder, file.temporary->name, file.folder, file.name.c_str()) != 0)
            return "cannot name " + file.shown + ": " + errno_text(errno);
        file.temporary->used = 0;
        file.temporary = nullptr;
    }
    for (Pending& file : files)
        if (!file.to_output) fsync(file.folder);  // the names themselves, durable
    return {};
}

}  // namespace

bool write_files(const std::vector<OutputFile>& files, std::vector<WrittenFile>& written, std::string& error,
                 TemporaryFiles temporaries) {
    std::vector<Pending> pending(files.size());
    auto give_up = [&](std::string why) {
        for (Pending& file : pending) close_pending(file, false);
        error = std::move(why);
        return false;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        pending[i].shown = files[i].path;
        pending[i].to_output = files[i].path == "-";
        if (pending[i].to_output) {
            pending[i].fd = STDOUT_FILENO;
            continue;
        }
        if (std::string why = open_pending(pending[i], temporaries); !why.empty()) return give_up(why);
    }
    // Files first, standard output after them, names last: what goes out on
    // the pipe cannot be taken back, so it goes only when the files are whole.
    for (bool output_pass : {false, true})
        for (std::size_t i = 0; i < files.size(); ++i) {
            Pending& file = pending[i];
            if (file.to_output != output_pass) continue;
            std::string why;
            if (!files[i].write(file.fd, why)) return give_up("cannot write " + file.shown + ": " + why);
            if (!file.to_output && fsync(file.fd) != 0)
                return give_up("cannot write " + file.shown + ": " + errno_text(errno));
        }
    if (std::string why = name_all(pending); !why.empty()) return give_up(why);
    for (Pending& file : pending) close_pending(file, true);
    written.clear();
    for (const Pending& file : pending) written.push_back({file.shown, file.replaced});
    return true;
}

void prepare_signals_for_files() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signal_number : ending_signals) std::signal(signal_number, remove_temporaries_and_end);
}

std::string folder_problem(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        if (errno == ENAMETOOLONG) return "the folder name " + shown_name(folder) + " is longer than the system allows";
        if (errno == ENOENT) return "the folder " + in_quotes(folder) + " does not exist";
        return "cannot reach the folder " + in_quotes(folder) + ": " + errno_text(errno);
    }
    if (!S_ISDIR(status.st_mode)) return in_quotes(folder) + " is not a folder";
    struct statfs file_system {};
    if (statfs(folder.c_str(), &file_system) == 0) {
        switch (file_system.f_type) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case EFIVARFS_MAGIC:
            return "the folder " + in_quotes(folder) +
                   " belongs to the kernel (like /proc and /sys) and holds no files; for standard output give -";
        default: break;
        }
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        if (errno == EROFS) return "the folder " + in_quotes(folder) + " is on a read-only file system";
        return "cannot write to the folder " + in_quotes(folder);
    }
    return {};
}

std::string target_problem(const std::string& path) {
    std::string target;
    if (path.size() >= PATH_MAX) return "the path " + shown_name(path) + " is longer than the system allows";
    if (const int failed = follow_links(path, target); failed != 0) {
        if (failed == ELOOP) return in_quotes(path) + " is a loop of symbolic links";
        if (failed == ENAMETOOLONG) return "the file name " + shown_name(path) + " is longer than the system allows";
        return "cannot reach " + in_quotes(path) + ": " + errno_text(failed);
    }
    const std::string folder = folder_of(target);
    if (std::string problem = folder_problem(folder); !problem.empty()) return problem;
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    for (const std::string& name : {name_in_folder(path), name_in_folder(target)})
        if (name.size() > static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX))
            return "the file name " + shown_name(name) + " is longer than the " +
                   std::to_string(longest > 0 ? longest : NAME_MAX) + " bytes this file system allows";
    struct stat status {};
    if (stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return in_quotes(path) + " is a folder; give a file name";
        if (!S_ISREG(status.st_mode)) return in_quotes(path) + " is not an ordinary file, so it is not replaced";
    }
    return {};
}

bool same_target(const std::string& first, const std::string& second) {
    std::string first_target, second_target;
    follow_links(first, first_target);
    follow_links(second, second_target);
    if (name_in_folder(first_target) != name_in_folder(second_target)) return false;
    struct stat first_folder {}, second_folder {};
    return stat(folder_of(first_target).c_str(), &first_folder) == 0 &&
           stat(folder_of(second_target).c_str(), &second_folder) == 0 && first_folder.st_dev == second_folder.st_dev &&
           first_folder.st_ino == second_folder.st_ino;
}
