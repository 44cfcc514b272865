/*
 * Puts a whole buffer on a descriptor, in as many write calls as that takes. The loop reports
 * failure through errno; the overload with a string puts that errno into words, and the error line
 * is sent by the plain loop.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "twin/process.h"

namespace twin {

bool write_all(int fd, const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        // A write that takes nothing sets no errno, so an old value is cleared here and the
        // overload below falls back on its own words.
        if (written == 0) {
            errno = 0;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool write_all(int fd, const void* data, std::size_t size, std::string& error) {
    if (write_all(fd, data, size)) return true;
    error = errno != 0 ? std::strerror(errno) : "nothing could be written";
    return false;
}

void write_error_line(int fd, std::string_view program, std::string_view message) {
    std::string line;
    line.reserve(program.size() + message.size() + 3);
    line.append(program).append(": ").append(message).push_back('\n');
    write_all(fd, line.data(), line.size());  // nowhere left to say it failed
}

}  // namespace twin
