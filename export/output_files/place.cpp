#include "place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <utility>

#include "quoted.h"

namespace output_files {

namespace {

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

Descriptor open_folder(int at, const char* name, int more_flags = 0) {
    return Descriptor(openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | more_flags));
}

std::string unreachable(const std::string& here, int error_number) {
    return "cannot reach " + shown_name(here) + ": " + errno_text(error_number);
}

// One walk along a path, a part at a time, from the folder reached so far;
// links add their target's parts in front of the ones left.
class PathWalk {
public:
    PathWalk(const std::string& path, bool folder_wanted, Place& place)
        : path_(path), folder_wanted_(folder_wanted), place_(place) {}

    std::string walk() {
        if (path_.size() >= PATH_MAX) return "the path " + long_name_text(path_) + " is longer than the system allows";
        push_parts(parts_, path_);
        if (folder_wanted_) parts_.emplace_back(".");
        const bool absolute = path_.starts_with("/");
        current_ = open_folder(AT_FDCWD, absolute ? "/" : ".");
        walked_ = absolute ? "/" : "";
        if (current_.get() < 0) return unreachable(walked_.empty() ? "." : walked_, errno);
        while (!parts_.empty()) {
            const std::string part = std::move(parts_.front());
            parts_.pop_front();
            if (std::string problem = take(part, parts_.empty()); !problem.empty()) return problem;
        }
        return hold_the_folder();
    }

private:
    std::string take(const std::string& part, bool last) {
        const std::string here = walked_ + part;
        // A last "." or ".." names a folder; a wanted folder's path always ends in the "." added to it.
        if (last && (part == "." || part == ".."))
            return folder_wanted_ ? std::string() : shown_name(path_) + " is a folder; give a file name";
        if (part == ".") return {};
        struct stat status{};
        if (fstatat(current_.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return not_there(part, here, last, errno);
        if (S_ISLNK(status.st_mode)) return follow_link(part, here, status);
        if (S_ISDIR(status.st_mode)) return enter_folder(part, here, last);
        if (!last || folder_wanted_) return shown_name(here) + " is not a folder";
        place_.name = part;
        place_.exists = true;
        place_.status = status;
        return {};
    }

    // The part could not be looked at; only the file to write may be missing.
    std::string not_there(const std::string& part, const std::string& here, bool last, int failed) {
        if (failed == ENOENT && last && !folder_wanted_) {
            place_.name = part;
            return {};
        }
        if (failed == ENOENT) return "the folder " + shown_name(here) + " does not exist";
        if (failed == ENAMETOOLONG) {
            const long longest = fpathconf(current_.get(), _PC_NAME_MAX);
            return "the file name " + long_name_text(part) + " is longer than the " +
                   std::to_string(longest > 0 ? longest : NAME_MAX) + " bytes this file system allows";
        }
        return unreachable(here, failed);
    }

    std::string follow_link(const std::string& part, const std::string& here, const struct stat& status) {
        struct stat folder{};
        if (fstat(current_.get(), &folder) != 0) return unreachable(here, errno);
        if (!link_followed(folder, status))
            return "the symbolic link " + shown_name(here) +
                   " belongs to another user, in a shared folder that others may write to, so it is not followed";
        if (++links_ > 40) return shown_name(path_) + " is a loop of symbolic links";
        int failed = 0;
        const std::string target = read_link(current_.get(), part, static_cast<std::size_t>(status.st_size), failed);
        if (failed != 0) return unreachable(here, failed);
        if (target.empty()) return "the symbolic link " + shown_name(here) + " is empty";
        if (target.starts_with("/")) {
            current_ = open_folder(AT_FDCWD, "/");
            walked_ = "/";
        }
        push_parts(parts_, target);
        return {};
    }

    std::string enter_folder(const std::string& part, const std::string& here, bool last) {
        if (last && !folder_wanted_) return shown_name(path_) + " is a folder; give a file name";
        // O_NOFOLLOW: a link swapped in since the look is refused, not followed.
        current_ = open_folder(current_.get(), part.c_str(), O_NOFOLLOW);
        if (current_.get() < 0) return unreachable(here, errno);
        walked_ = here + "/";
        return {};
    }

    std::string hold_the_folder() {
        place_.folder_shown = walked_.empty()      ? std::string(".")
                              : walked_.size() > 1 ? walked_.substr(0, walked_.size() - 1)
                                                   : walked_;
        // Read access lets the folder be synced once the names are given.
        Descriptor readable(openat(current_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        place_.folder_readable = readable.get() >= 0;
        place_.folder = place_.folder_readable ? std::move(readable) : std::move(current_);
        if (fstat(place_.folder.get(), &place_.folder_status) != 0)
            return "cannot reach the folder " + shown_name(place_.folder_shown) + ": " + errno_text(errno);
        return {};
    }

    const std::string& path_;
    const bool folder_wanted_;
    Place& place_;
    std::deque<std::string> parts_;
    Descriptor current_;
    std::string walked_;  // the path to the current folder, with a "/" after it
    int links_ = 0;
};

}  // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Descriptor::reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::string find_place(const std::string& path, Place& place, bool folder_wanted) {
    return PathWalk(path, folder_wanted, place).walk();
}

std::string errno_text(int error_number) { return std::strerror(error_number); }

}  // namespace output_files
