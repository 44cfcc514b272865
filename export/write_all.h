// Every byte to a descriptor, through short writes and interruptions.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

// Loops until nothing is left, so size 0 succeeds without a write; error is set only on failure,
// when earlier bytes may already be out.
inline bool write_all(int fd, const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // Zero sets no errno, and retrying it could loop forever.
            error = written < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        // If 3 of 10 bytes went out, 7 remain from offset 3.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
