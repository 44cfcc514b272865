#include "output_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "quoted.h"
#include "suffix.h"
#include "twin/process.h"

namespace {

// --- Temporary names and the signals that would leave them behind ---------

// The temporary names that exist now, for the signal handler: fixed slots,
// since a handler may not allocate. A short name beside the target, so that
// a target name of any valid length leaves room for it.
constexpr std::size_t temporary_name_size = 12;  // ".twin" + 6 letters + NUL
struct TemporarySlot {
    volatile sig_atomic_t used;
    int folder;
    char name[temporary_name_size];
};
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

// Holds every signal off while names are made, dropped or given, so a
// handler never sees half of a change, and a pair of files is never left
// half renamed.
struct SignalsHeld {
    sigset_t previous;
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

std::string errno_text(int error_number) { return std::strerror(error_number); }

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

// Gives an unnamed file a name; false with errno set, EEXIST when the name
// is taken.
bool link_unnamed(int fd, int folder, const char* name) {
    const std::string through_proc = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, through_proc.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: the descriptor itself, which needs CAP_DAC_READ_SEARCH.
    return linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0;
}

// How a new temporary name comes to be: a new empty file, the unnamed file
// behind a descriptor, or another name of an existing file.
struct NameSource {
    int unnamed_fd = -1;             // link this unnamed file
    const char* existing = nullptr;  // or link this name in the folder
    bool move_existing = false;      // rename it instead, where files have one name only
};

// Renames without replacing; false with errno set, EEXIST when the new name
// is taken. Where the file system cannot promise that (EINVAL), a look first.
bool rename_to_free_name(int folder, const char* from, const char* to) {
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    struct stat taken{};
    if (fstatat(folder, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(folder, from, folder, to) == 0;
}

// link()'s ways of saying the file system keeps one name a file (FAT).
bool hard_links_unsupported(int error_number) {
    return error_number == EPERM || error_number == EOPNOTSUPP || error_number == EMLINK;
}

// Makes a new short name in the folder; it stays in a slot until dropped.
// With an empty source a new file is created and opened into `fd`.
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
        bool made = false;
        if (source.unnamed_fd >= 0) {
            made = link_unnamed(source.unnamed_fd, folder, slot->name);
        } else if (source.existing != nullptr) {
            made = source.move_existing ? rename_to_free_name(folder, source.existing, slot->name)
                                        : linkat(folder, source.existing, folder, slot->name, 0) == 0;
        } else {
            fd = openat(folder, slot->name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            made = fd >= 0;
        }
        if (made) {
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

// O_TMPFILE's ways of saying the file system has no unnamed files.
bool unnamed_files_unsupported(int error_number) {
    return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

// --- Following a path -----------------------------------------------------

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Where a file goes: the folder, held open, and the name in it.
struct Place {
    Descriptor folder;
    bool folder_readable = false;  // opened for reading, so it can be synced
    struct stat folder_status{};
    std::string folder_shown;  // the folder as the path reached it, for messages
    std::string name;          // empty when the path itself names a folder
    bool exists = false;
    struct stat status{};  // the existing file's own, not through a link
};

std::string long_name_text(const std::string& name) {
    if (name.size() <= 60) return shown_name(name);
    return shown_name(name.substr(0, 40) + "...") + " (" + std::to_string(name.size()) + " bytes)";
}

// Whether the kernel's own guard for links would refuse to follow this one:
// in a sticky folder others may write to, only the caller's links and the
// folder owner's are followed.
bool link_followed(const struct stat& folder, const struct stat& link) {
    const bool shared_sticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared_sticky || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

std::string read_link(int folder, const std::string& name, std::size_t size_hint, int& error_number) {
    std::string text(size_hint + 1 > 256 ? size_hint + 1 : 256, '\0');
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), text.data(), text.size());
        if (length < 0) {
            error_number = errno;
            return {};
        }
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        if (text.size() >= PATH_MAX) {
            error_number = ENAMETOOLONG;
            return {};
        }
        text.resize(text.size() * 2);
    }
}

// Adds a path's parts to the front of the ones still to walk. A path that
// ends in "/" names a folder, so it ends in ".".
void push_parts(std::deque<std::string>& parts, const std::string& path) {
    std::deque<std::string> added;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) added.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/') added.emplace_back(".");
    parts.insert(parts.begin(), added.begin(), added.end());
}

// Follows `path` part by part from folder descriptors, links included, to
// the place it leads to; "" or why not. With `folder_wanted` the path names
// a folder, and the place is that folder.
std::string find_place(const std::string& path, Place& place, bool folder_wanted) {
    if (path.size() >= PATH_MAX) return "the path " + long_name_text(path) + " is longer than the system allows";
    std::deque<std::string> parts;
    push_parts(parts, path);
    if (folder_wanted) parts.emplace_back(".");
    Descriptor current(open(path.starts_with("/") ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked = path.starts_with("/") ? "/" : "";
    if (current.get() < 0)
        return "cannot reach " + shown_name(walked.empty() ? "." : walked) + ": " + errno_text(errno);
    auto shown_folder = [&] {
        return walked.empty() ? std::string(".") : walked.size() > 1 ? walked.substr(0, walked.size() - 1) : walked;
    };
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        const std::string here = walked + part;
        if (last && (part == "." || part == "..")) {
            if (!folder_wanted) return shown_name(path) + " is a folder; give a file name";
            if (part == "..") {
                current = Descriptor(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (current.get() < 0) return "cannot reach " + shown_name(here) + ": " + errno_text(errno);
                walked = here + "/";
            }
            break;
        }
        if (part == ".") continue;
        struct stat status{};
        if (fstatat(current.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            const int failed = errno;
            if (failed == ENOENT && last && !folder_wanted) {
                place.name = part;
                break;
            }
            if (failed == ENOENT) return "the folder " + shown_name(here) + " does not exist";
            if (failed == ENAMETOOLONG) {
                const long longest = fpathconf(current.get(), _PC_NAME_MAX);
                return "the file name " + long_name_text(part) + " is longer than the " +
                       std::to_string(longest > 0 ? longest : NAME_MAX) + " bytes this file system allows";
            }
            return "cannot reach " + shown_name(here) + ": " + errno_text(failed);
        }
        if (S_ISLNK(status.st_mode)) {
            struct stat folder{};
            if (fstat(current.get(), &folder) != 0)
                return "cannot reach " + shown_name(here) + ": " + errno_text(errno);
            if (!link_followed(folder, status))
                return "the symbolic link " + shown_name(here) +
                       " belongs to another user, in a shared folder that others may write to, so it is not followed";
            if (++links > 40) return shown_name(path) + " is a loop of symbolic links";
            int failed = 0;
            const std::string target = read_link(current.get(), part, static_cast<std::size_t>(status.st_size), failed);
            if (failed != 0) return "cannot reach " + shown_name(here) + ": " + errno_text(failed);
            if (target.empty()) return "the symbolic link " + shown_name(here) + " is empty";
            if (target.starts_with("/")) {
                current = Descriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                walked = "/";
            }
            push_parts(parts, target);
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (last && !folder_wanted) return shown_name(path) + " is a folder; give a file name";
            // O_NOFOLLOW: a link swapped in since the look is refused, not followed.
            current = Descriptor(openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (current.get() < 0) return "cannot reach " + shown_name(here) + ": " + errno_text(errno);
            walked = here + "/";
            continue;
        }
        if (!last || folder_wanted) return shown_name(here) + " is not a folder";
        place.name = part;
        place.exists = true;
        place.status = status;
    }
    place.folder_shown = shown_folder();
    // Read access lets the folder be synced once the names are given.
    Descriptor readable(openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    place.folder_readable = readable.get() >= 0;
    place.folder = place.folder_readable ? std::move(readable) : std::move(current);
    if (fstat(place.folder.get(), &place.folder_status) != 0)
        return "cannot reach the folder " + shown_name(place.folder_shown) + ": " + errno_text(errno);
    return {};
}

// --- What may be written where --------------------------------------------

// Tries what writing needs: a file made in the folder must read back what was
// written to it. Kernel file systems such as /proc, /sys, configfs and
// hugetlbfs refuse one step or the other.
std::string trial_problem(const Place& place) {
    const std::string takes_nothing = "the folder " + shown_name(place.folder_shown) +
                                      " takes no files (like /proc and /sys); for standard output give -";
    int fd = openat(place.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    int error_number = errno;
    TemporarySlot* named = nullptr;
    if (fd < 0 && (unnamed_files_unsupported(error_number) || error_number == EPERM))
        named = make_temporary_name(place.folder.get(), {}, fd, error_number);
    if (fd < 0) {
        if (error_number == EROFS)
            return "the folder " + shown_name(place.folder_shown) + " is on a read-only file system";
        if (error_number == ENOSPC || error_number == EDQUOT)
            return "the folder " + shown_name(place.folder_shown) + " has no room: " + errno_text(error_number);
        return takes_nothing;
    }
    char back = 0;
    const bool written = pwrite(fd, "t", 1, 0) == 1;
    const int write_error = errno;
    const bool reads_back = written && pread(fd, &back, 1, 0) == 1 && back == 't';
    close(fd);
    drop_temporary_name(named, true);
    if (!written && (write_error == ENOSPC || write_error == EDQUOT))
        return "the folder " + shown_name(place.folder_shown) + " has no room: " + errno_text(write_error);
    return reads_back ? std::string() : takes_nothing;
}

std::string place_folder_problem(const Place& place) {
    if (faccessat(place.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS) return "the folder " + shown_name(place.folder_shown) + " is on a read-only file system";
        return "cannot write to the folder " + shown_name(place.folder_shown);
    }
    return trial_problem(place);
}

// What keeps an existing file from being replaced: in a sticky folder others
// may write to, a file that is not the caller's, unless it is the folder
// owner's and the caller may replace it (the kernel's guard for files there,
// and the sticky bit's own rule); without `replace_protected`, a file the
// caller may not write to, as cp would refuse it, or one no one may write to.
std::string replace_problem(const Place& place, const std::string& shown, bool replace_protected) {
    const mode_t folder_mode = place.folder_status.st_mode;
    const bool shared_sticky = (folder_mode & S_ISVTX) != 0 && (folder_mode & (S_IWOTH | S_IWGRP)) != 0;
    const uid_t owner = place.status.st_uid, caller = geteuid(), folder_owner = place.folder_status.st_uid;
    const bool replaceable = owner == caller || (owner == folder_owner && (caller == folder_owner || caller == 0));
    if (shared_sticky && !replaceable)
        return shown + " belongs to another user, in a shared folder that others may write to, so it is not replaced";
    if (replace_protected) return {};
    const bool writable = faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) == 0;
    const bool immutable = !writable && errno == EPERM;
    if (writable && (place.status.st_mode & 0222) != 0) return {};
    return shown + " is write-protected (" +
           (immutable  ? "immutable"
            : writable ? "no one may write to it"
                       : "you may not write to it") +
           "); --force replaces it all the same";
}

// Everything that keeps the file at `place` from being written, given as
// `path`; "" when nothing does.
std::string place_problem(const Place& place, const std::string& path, std::string_view extension,
                          bool replace_protected) {
    const std::string shown = shown_name(path);
    if (!extension.empty() && !ends_with_extension(place.name, extension))
        return shown + " leads to " + shown_name(place.name) + ", which does not end in " + std::string(extension);
    if (std::string problem = place_folder_problem(place); !problem.empty()) return problem;
    if (!place.exists) return {};
    if (!S_ISREG(place.status.st_mode)) return shown + " is not an ordinary file, so it is not replaced";
    return replace_problem(place, shown, replace_protected);
}

// --- Writing and naming -----------------------------------------------------

struct Pending {
    std::string shown;  // as the user named it, for messages
    Place place;
    int fd = -1;
    bool to_output = false;
    bool replaced = false;
    bool other_names = false;
    bool named = false;                  // the target's name holds the new file
    bool moved_aside = false;            // the old file has only its backup name, until renamed back
    TemporarySlot* temporary = nullptr;  // the new file's name, until renamed
    TemporarySlot* backup = nullptr;     // the old file's second name, until all are named
};

// Gives the new file the permissions and owner of the file it replaces,
// without setuid, setgid and sticky bits; a new file gets the usual ones.
std::string take_permissions(Pending& file, const struct stat* replaced) {
    mode_t mode = 0;
    if (replaced != nullptr) {
        if (fchown(file.fd, replaced->st_uid, replaced->st_gid) != 0) {
            // Only root may give a file away; an ordinary user's copy is theirs.
        }
        mode = replaced->st_mode & 0777;
    } else {
        mode = umask(0);
        umask(mode);
        mode = 0666 & ~mode;
    }
    if (fchmod(file.fd, mode) != 0) return "cannot write " + file.shown + ": " + errno_text(errno);
    return {};
}

// Opens the folder, checks it again, now that it is held, and opens the file
// that becomes the target; "" or why not.
std::string open_pending(Pending& file, const OutputFile& output, TemporaryFiles temporaries) {
    if (std::string problem = find_place(output.path, file.place, false); !problem.empty()) return problem;
    if (std::string problem = place_problem(file.place, output.path, output.extension, output.replace_protected);
        !problem.empty())
        return problem;
    const int folder = file.place.folder.get();
    file.replaced = file.place.exists;
    if (temporaries == TemporaryFiles::unnamed) {
        file.fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (file.fd < 0 && !unnamed_files_unsupported(errno))
            return "cannot create a file beside " + file.shown + ": " + errno_text(errno);
    }
    if (file.fd < 0) {
        int error_number = 0;
        file.temporary = make_temporary_name(folder, {}, file.fd, error_number);
        if (file.temporary == nullptr)
            return "cannot create a file beside " + file.shown + ": " + errno_text(error_number);
    }
    return take_permissions(file, file.replaced ? &file.place.status : nullptr);
}

void close_pending(Pending& file) {
    if (file.fd >= 0 && !file.to_output) close(file.fd);
    file.fd = -1;
    file.place.folder.reset();
}

// Gives a new file the target's name if no file has it; when one has, by
// now, the new file takes its permissions and replaces it. false with errno.
bool name_if_new(Pending& file) {
    const int folder = file.place.folder.get();
    const char* name = file.place.name.c_str();
    struct stat before{};
    if (file.replaced && fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        file.replaced = false;  // removed while the picture was made: a new file after all
        if (!take_permissions(file, nullptr).empty()) return false;
    }
    for (int tries = 0; tries < 10 && !file.replaced; ++tries) {
        const bool linked = file.temporary != nullptr ? rename_to_free_name(folder, file.temporary->name, name)
                                                      : link_unnamed(file.fd, folder, name);
        if (linked) {
            if (file.temporary != nullptr) file.temporary->used = 0;  // renamed to the target's name
            file.temporary = nullptr;
            file.named = true;
            return true;
        }
        if (errno != EEXIST) return false;
        struct stat now{};
        if (fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone again: try once more
        if (!S_ISREG(now.st_mode)) {
            errno = EEXIST;
            return false;
        }
        file.replaced = true;
        file.place.status = now;
        if (!take_permissions(file, &now).empty()) return false;
    }
    if (!file.replaced) errno = EEXIST;  // the name came and went every time
    return file.replaced;
}

std::string listed_names(const std::vector<Pending*>& files) {
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i]->shown;
    return text;
}

// Every file's name: new ones linked to it at once, replaced ones through a
// temporary name renamed over the target. With several files, each replaced
// one first gets a second name, so that all can be put back when one of the
// renames fails. "" or why not, saying what changed.
std::string name_all(std::vector<Pending>& all, const NamingFaults& faults) {
    SignalsHeld held;
    std::vector<Pending*> files;
    for (Pending& file : all)
        if (!file.to_output) files.push_back(&file);
    const bool together = files.size() > 1;

    auto undo = [&](const std::string& why) {
        std::vector<Pending*> not_restored;
        for (std::size_t i = 0; i < files.size(); ++i) {
            Pending& file = *files[i];
            const int folder = file.place.folder.get();
            if (file.named && !file.replaced) unlinkat(folder, file.place.name.c_str(), 0);
            if (file.backup != nullptr && (file.named || file.moved_aside)) {
                const int fault = faults.restore ? faults.restore(i) : 0;
                if (fault != 0 || renameat(folder, file.backup->name, folder, file.place.name.c_str()) != 0) {
                    not_restored.push_back(&file);
                    continue;
                }
                file.backup->used = 0;  // renamed back to the target's name
                file.backup = nullptr;
            }
            drop_temporary_name(file.backup, true);
            drop_temporary_name(file.temporary, true);
        }
        if (not_restored.empty()) return why + "; nothing changed";
        std::string state = why + "; ";
        for (Pending* file : not_restored) {
            state += file->shown + " holds the new picture and its old one is " +
                     shown_name(file->place.folder_shown + "/" + file->backup->name) + "; ";
            file->backup->used = 0;  // kept: the only name of the old picture
            file->backup = nullptr;
        }
        std::vector<Pending*> unchanged;
        for (Pending* file : files)
            if (std::find(not_restored.begin(), not_restored.end(), file) == not_restored.end())
                unchanged.push_back(file);
        return state + (unchanged.empty() ? "nothing else changed" : listed_names(unchanged) + " did not change");
    };

    for (std::size_t i = 0; i < files.size(); ++i) {
        Pending* file = files[i];
        if (!name_if_new(*file)) return undo("cannot name " + file->shown + ": " + errno_text(errno));
        if (!file->replaced) continue;
        const int folder = file->place.folder.get();
        if (file->temporary == nullptr) {
            int error_number = 0, unused = -1;
            file->temporary = make_temporary_name(folder, {.unnamed_fd = file->fd}, unused, error_number);
            if (file->temporary == nullptr) return undo("cannot name " + file->shown + ": " + errno_text(error_number));
        }
        // The old file's other names, besides the one replaced, keep it.
        struct stat now{};
        if (fstatat(folder, file->place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) file->place.status = now;
        file->other_names = file->place.status.st_nlink > 1;
        if (!together) continue;
        int error_number = faults.link ? faults.link(i) : 0, unused = -1;
        if (error_number == 0)
            file->backup = make_temporary_name(folder, {.existing = file->place.name.c_str()}, unused, error_number);
        if (file->backup == nullptr && hard_links_unsupported(error_number)) {
            file->backup = make_temporary_name(folder, {.existing = file->place.name.c_str(), .move_existing = true},
                                               unused, error_number);
            file->moved_aside = file->backup != nullptr;
        }
        if (file->backup == nullptr) return undo("cannot replace " + file->shown + ": " + errno_text(error_number));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        Pending& file = *files[i];
        if (file.named) continue;
        const int folder = file.place.folder.get();
        const int fault = faults.rename ? faults.rename(i) : 0;
        if (fault != 0 || renameat(folder, file.temporary->name, folder, file.place.name.c_str()) != 0)
            return undo("cannot replace " + file.shown + ": " + errno_text(fault != 0 ? fault : errno));
        file.temporary->used = 0;  // renamed to the target's name
        file.temporary = nullptr;
        file.named = true;
    }
    std::vector<Pending*> unsaved;
    std::string sync_error;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Pending& file = *files[i];
        drop_temporary_name(file.backup, true);
        // The names themselves, durable. EINVAL: a folder with nothing to sync.
        int fault = faults.sync ? faults.sync(i) : 0;
        if (fault == 0 && file.place.folder_readable && fsync(file.place.folder.get()) != 0 && errno != EINVAL)
            fault = errno;
        if (fault != 0) {
            sync_error = errno_text(fault);
            unsaved.push_back(&file);
        }
    }
    if (!unsaved.empty())
        return listed_names(unsaved) + (unsaved.size() > 1 ? " are" : " is") +
               " written, but the folder could not be saved to the disk: " + sync_error;
    return {};
}

}  // namespace

bool write_files(const std::vector<OutputFile>& files, std::vector<WrittenFile>& written, std::string& error,
                 TemporaryFiles temporaries, const NamingFaults& faults) {
    std::vector<Pending> pending(files.size());
    auto give_up = [&](std::string why) {
        for (Pending& file : pending) {
            drop_temporary_name(file.temporary, true);
            close_pending(file);
        }
        error = std::move(why);
        return false;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        pending[i].to_output = files[i].path == "-";
        pending[i].shown = pending[i].to_output ? "standard output" : shown_name(files[i].path);
        if (pending[i].to_output) {
            pending[i].fd = STDOUT_FILENO;
            continue;
        }
        if (std::string why = open_pending(pending[i], files[i], temporaries); !why.empty()) return give_up(why);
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
    if (std::string why = name_all(pending, faults); !why.empty()) return give_up(why);
    written.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
        written.push_back({files[i].path, pending[i].replaced, pending[i].other_names});
        close_pending(pending[i]);
    }
    return true;
}

void prepare_signals_for_files() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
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

void prepare_files() {
    twin::hold_closed_standard_descriptors(twin::StandIn::nothing);
    prepare_signals_for_files();
}

std::string folder_problem(const std::string& folder) {
    Place place;
    if (std::string problem = find_place(folder, place, true); !problem.empty()) return problem;
    return place_folder_problem(place);
}

bool ends_with_extension(std::string_view path, std::string_view extension) {
    return path.size() > extension.size() && ends_with_in_any_case(path, extension) &&
           path[path.size() - extension.size() - 1] != '/';
}

std::string target_problem(const std::string& path, std::string_view extension, bool replace_protected) {
    Place place;
    if (std::string problem = find_place(path, place, false); !problem.empty()) return problem;
    return place_problem(place, path, extension, replace_protected);
}

bool same_target(const std::string& first, const std::string& second) {
    Place first_place, second_place;
    if (!find_place(first, first_place, false).empty() || !find_place(second, second_place, false).empty())
        return false;
    return first_place.name == second_place.name &&
           first_place.folder_status.st_dev == second_place.folder_status.st_dev &&
           first_place.folder_status.st_ino == second_place.folder_status.st_ino;
}
