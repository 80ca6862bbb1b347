#include "core/standardstreams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

void openClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // open() takes the lowest free number: this one, as every one below it is open by
        // now. Not close-on-exec: a standard stream is a child's too.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}
