#include "app/terminal/filelimit.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fcntl.h>

uint16_t questionsWithin(rlim_t files, std::size_t held, uint16_t wanted)
{
    const rlim_t kept = rlim_t(held) + SpareDescriptors;
    const rlim_t room = files > kept ? files - kept : 0;
    // The most questions whose descriptors fit the room: they grow with the questions.
    uint16_t low = 1;
    uint16_t high = std::max<uint16_t>(wanted, 1);
    while (low < high) {
        const auto middle = uint16_t(low + (high - low + 1) / 2);
        if (questionDescriptors(middle) <= room) {
            low = middle;
        } else {
            high = uint16_t(middle - 1);
        }
    }
    return low;
}

std::size_t openDescriptors()
{
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc/self/fd", error);
    if (!error) {
        // The listing holds the descriptor it is read through as well.
        const auto listed =
            std::size_t(std::distance(entry, std::filesystem::directory_iterator()));
        return listed - std::min<std::size_t>(listed, 1);
    }
    // Without /proc: each number below the limit is asked.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    std::size_t open = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && fd <= rlim_t(INT32_MAX); ++fd) {
        open += ::fcntl(int(fd), F_GETFD) != -1 ? 1 : 0;
    }
    return open;
}

InFlightFit fitInFlight(uint16_t wanted)
{
    const std::size_t held = openDescriptors();
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {wanted, RLIM_INFINITY};
    }
    const rlim_t needed = rlim_t(held) + SpareDescriptors + questionDescriptors(wanted);
    if (limit.rlim_cur < needed) {
        const rlimit raised{std::min(needed, limit.rlim_max), limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return {questionsWithin(limit.rlim_cur, held, wanted), limit.rlim_cur};
}
