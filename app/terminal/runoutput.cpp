#include "app/terminal/runoutput.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

RunOutput::RunOutput(int descriptor) : m_descriptor(descriptor) {}

bool RunOutput::flush()
{
    if (m_failure != 0) {
        m_pending.clear();
        return false;
    }
    std::size_t written = 0;
    while (written < m_pending.size()) {
        const ssize_t put =
            ::write(m_descriptor, m_pending.data() + written, m_pending.size() - written);
        if (put >= 0) {
            written += std::size_t(put);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor that does not block (as the program may inherit one) takes the
            // rest once there is room again.
            pollfd room{m_descriptor, POLLOUT, 0};
            ::poll(&room, 1, -1);
        } else if (errno != EINTR) {
            m_failure = errno;
            break;
        }
    }
    m_pending.clear();
    return m_failure == 0;
}
