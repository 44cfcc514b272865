#include "checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "output_files.h"
#include "quoted.h"
#include "temporary_names.h"

namespace output_files {

namespace {

// "the folder NAME", for every message about the place's folder.
std::string the_folder(const Place& place) { return "the folder " + shown_name(place.folder_shown); }

std::string read_only(const Place& place) { return the_folder(place) + " is on a read-only file system"; }

// The message for an error that says the disk or the user's quota is full;
// "" for any other.
std::string no_room(const Place& place, int error_number) {
    if (error_number != ENOSPC && error_number != EDQUOT) return {};
    return the_folder(place) + " has no room: " + errno_text(error_number);
}

// Tries what writing needs: a file made in the folder must read back what was
// written to it. Kernel file systems such as /proc, /sys, configfs and
// hugetlbfs refuse one step or the other.
std::string trial_problem(const Place& place) {
    const std::string takes_nothing =
        the_folder(place) + " takes no files (like /proc and /sys); for standard output give -";
    int fd = openat(place.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    int error_number = errno;
    TemporarySlot* named = nullptr;
    if (fd < 0 && (unnamed_files_unsupported(error_number) || error_number == EPERM))
        named = make_temporary_name(place.folder.get(), {}, fd, error_number);
    if (fd < 0) {
        if (error_number == EROFS) return read_only(place);
        if (std::string full = no_room(place, error_number); !full.empty()) return full;
        return takes_nothing;
    }
    char back = 0;
    const bool written = pwrite(fd, "t", 1, 0) == 1;
    const int write_error = written ? 0 : errno;
    const bool reads_back = written && pread(fd, &back, 1, 0) == 1 && back == 't';
    close(fd);
    drop_temporary_name(named, true);
    if (std::string full = no_room(place, write_error); !full.empty()) return full;
    return reads_back ? std::string() : takes_nothing;
}

}  // namespace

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

std::string place_folder_problem(const Place& place) {
    // A folder removed while held (the shell's working folder, say) still
    // opens, but takes no new names.
    if (place.folder_status.st_nlink == 0)
        return (place.folder_shown == "." ? std::string("the working folder") : the_folder(place)) +
               " has been deleted";
    if (faccessat(place.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS) return read_only(place);
        return "cannot write to " + the_folder(place);
    }
    return trial_problem(place);
}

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

}  // namespace output_files
