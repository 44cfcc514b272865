// Where a path leads: followed part by part from folder descriptors, as the
// kernel's own guard for links would, to a folder held open and a name in it.
#pragma once

#include <sys/stat.h>

#include <string>

namespace output_files {

// An open file descriptor, closed when dropped.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor() { reset(); }
    void reset();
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

// Follows `path` to the place it leads to; "" or why not. With
// `folder_wanted` the path names a folder, and the place is that folder.
std::string find_place(const std::string& path, Place& place, bool folder_wanted);

std::string errno_text(int error_number);

}  // namespace output_files
