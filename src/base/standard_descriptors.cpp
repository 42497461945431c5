/*
 * Points each closed standard descriptor at /dev/null and remembers which ones were closed, for
 * later queries.
 */
#include "base/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vexil {

namespace {

bool closed_at_start[3] = {false, false, false};

}  // namespace

void open_standard_descriptors() {
    // Ascending order matters: open() returns the lowest free number, so the lower ones must be
    // filled first.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed_at_start[fd] = true;
        // The lowest free descriptor is this one.
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null != fd && null >= 0) close(null);
    }
}

bool standard_descriptor_was_closed(int fd) { return fd >= 0 && fd <= 2 && closed_at_start[fd]; }

}  // namespace vexil
