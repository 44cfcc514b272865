// The permissions a new file takes: those of the file it replaces, where
// that file may lend them, else what the kernel gives any new file there
// (the umask, or the folder's default ACL).
#pragma once

#include <sys/stat.h>

#include <string>

namespace output_files {

// Whether a checked target may lend its permissions to the file replacing
// it: it is the caller's own, or root's. Another user's file lends nothing,
// so that no one else decides who may read or change the caller's picture.
bool lends_permissions(const struct stat& target);

// Gives the new file the held target's access ACL, group (where the caller
// may) and mode, without setuid, setgid and sticky bits. "" or why not.
std::string take_permissions(int fd, int held_target, const struct stat& target);

// The mode the kernel gives a file created with `requested`, under the
// umask; for a file that could not be created where a default ACL applies.
mode_t mode_under_umask(mode_t requested);

}  // namespace output_files
