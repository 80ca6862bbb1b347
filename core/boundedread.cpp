#include "core/boundedread.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <unistd.h>

#include "core/retryoninterrupt.h"

namespace {

constexpr std::size_t Chunk = 65536;

// Gives `bytes` room for `more` bytes beyond its size: twice its capacity, at least a
// chunk, and `most` once that would reach `most` - 1, so that the byte beyond the bound
// never costs another copy of all the others. A fresh block of exactly that size takes
// the bytes, where reserve() on `bytes` itself could round its capacity up past `most`.
void makeRoom(std::string& bytes, std::size_t more, std::size_t most)
{
    if (bytes.capacity() - bytes.size() >= more) {
        return;
    }
    const std::size_t wanted = std::max({bytes.size() + more, 2 * bytes.capacity(), Chunk});
    std::string grown;
    grown.reserve(wanted + 1 >= most ? most : wanted);
    grown.append(bytes);
    bytes.swap(grown);
}

} // namespace

int readAtMost(int fd, std::size_t limit, std::string& bytes)
{
    std::array<char, Chunk> chunk;
    while (bytes.size() <= limit) {
        const std::size_t want = std::min(limit + 1 - bytes.size(), chunk.size());
        const ssize_t got = retryOnInterrupt([&] { return ::read(fd, chunk.data(), want); });
        if (got <= 0) {
            return got < 0 ? errno : 0;
        }
        makeRoom(bytes, std::size_t(got), limit + 1);
        bytes.append(chunk.data(), std::size_t(got));
    }
    return 0;
}
