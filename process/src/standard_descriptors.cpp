#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "twin/process.h"

namespace twin {

void hold_closed_standard_descriptors(StandIn stand_in) noexcept {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number: this one, as those below are held.
        const int flags = stand_in == StandIn::nothing ? O_PATH : fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
        const int opened = open("/dev/null", flags);
        if (opened != fd && opened >= 0) close(opened);
    }
}

}  // namespace twin
