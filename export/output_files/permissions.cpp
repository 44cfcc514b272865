#include "permissions.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "place.h"

namespace output_files {

namespace {

constexpr const char* access_acl = "system.posix_acl_access";

bool acls_unsupported(int error_number) { return error_number == ENOTSUP || error_number == ENOSYS; }

// The target's access ACL as the kernel stores it: false with errno set;
// empty when it has none. Read through /proc, since the target is held
// without being opened for reading.
bool read_access_acl(int held_target, std::vector<char>& acl) {
    const std::string through_proc = "/proc/self/fd/" + std::to_string(held_target);
    for (;;) {
        const ssize_t size = getxattr(through_proc.c_str(), access_acl, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || acls_unsupported(errno) || errno == ENOENT) {
                acl.clear();
                return true;
            }
            return false;
        }
        acl.resize(static_cast<std::size_t>(size));
        const ssize_t got = getxattr(through_proc.c_str(), access_acl, acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
    }
}

// The new file's ACL made the target's: the same entries, or none.
bool copy_access_acl(int fd, int held_target) {
    std::vector<char> acl;
    if (!read_access_acl(held_target, acl)) return false;
    if (acl.empty()) return fremovexattr(fd, access_acl) == 0 || errno == ENODATA || acls_unsupported(errno);
    return fsetxattr(fd, access_acl, acl.data(), acl.size(), 0) == 0 || acls_unsupported(errno);
}

}  // namespace

bool lends_permissions(const struct stat& target) { return target.st_uid == geteuid() || target.st_uid == 0; }

std::string take_permissions(int fd, int held_target, const struct stat& target) {
    if (!copy_access_acl(fd, held_target)) return errno_text(errno);
    if (fchown(fd, static_cast<uid_t>(-1), target.st_gid) != 0) {
        // Only a member of the group may give the file to it; else the caller's.
    }
    // After the ACL: the mode's group bits set its mask, as the target's do.
    if (fchmod(fd, target.st_mode & 0777) != 0) return errno_text(errno);
    return {};
}

mode_t mode_under_umask(mode_t requested) {
    const mode_t mask = umask(0);
    umask(mask);
    return requested & ~mask;
}

}  // namespace output_files
