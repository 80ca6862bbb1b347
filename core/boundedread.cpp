#include "core/boundedread.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include "core/retryoninterrupt.h"

int readAtMost(int fd, std::size_t limit, std::string& bytes)
{
    constexpr std::size_t Chunk = 65536;
    for (;;) {
        const std::size_t length = bytes.size();
        if (length > limit) {
            return 0;
        }
        const std::size_t room =
            std::min(limit + 1 - length, std::max(Chunk, bytes.capacity() - length));
        bytes.resize(length + room);
        const ssize_t got =
            retryOnInterrupt([&] { return ::read(fd, bytes.data() + length, room); });
        const int failure = got < 0 ? errno : 0;
        bytes.resize(length + (got > 0 ? std::size_t(got) : 0));
        if (got <= 0) {
            return failure;
        }
    }
}
