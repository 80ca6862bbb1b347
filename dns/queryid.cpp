#include "dns/queryid.h"

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// The kernel's random pool through getrandom(2); waits only until the pool has been
// seeded once after boot.
bool fromGetrandom(uint8_t* out, size_t n)
{
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        out += got;
        n -= size_t(got);
    }
    return true;
}

// The same pool through the device file, for a kernel or sandbox that refuses the
// system call (ENOSYS, EPERM from a seccomp filter).
bool fromUrandom(uint8_t* out, size_t n)
{
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    while (n > 0) {
        const ssize_t got = read(fd, out, n);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            close(fd);
            return false;
        }
        out += got;
        n -= size_t(got);
    }
    close(fd);
    return true;
}

// Last resort when the machine offers no random source at all: identifiers still
// change unpredictably from question to question for anyone who cannot read this
// process's clocks, spread over the whole range (a SplitMix64 step over the clocks
// and a counter), but they are not cryptographically strong. Queries keep working
// rather than failing.
uint16_t fromClocks()
{
    static uint64_t state = 0;
    timespec monotonic{};
    timespec realtime{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    clock_gettime(CLOCK_REALTIME, &realtime);
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state ^ uint64_t(monotonic.tv_nsec) ^ uint64_t(realtime.tv_nsec) << 30 ^
                 uint64_t(realtime.tv_sec) << 40;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return uint16_t(z ^ (z >> 31));
}

} // namespace

uint16_t newQueryId()
{
    // The random bytes are drawn a pool at a time, so that a burst of questions makes
    // one system call per 128 identifiers instead of one each; every byte serves once.
    static uint8_t pool[256];
    static std::size_t used = sizeof pool;
    if (used + 2 > sizeof pool) {
        if (!fromGetrandom(pool, sizeof pool) && !fromUrandom(pool, sizeof pool)) {
            return fromClocks();
        }
        used = 0;
    }
    const uint16_t identifier = uint16_t(pool[used] << 8 | pool[used + 1]);
    used += 2;
    return identifier;
}
