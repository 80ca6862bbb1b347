#include "app/systemnameserver.h"

#include "app/bytetext.h"
#include "app/settingsfile.h"
#include "core/boundedread.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SystemNameServerSeams installed;

constexpr const char* DefaultResolvConf = "/etc/resolv.conf";
// Far more than any resolver configuration holds; the first name server is near the top.
constexpr std::size_t MaxRead = std::size_t(64) << 10;

// The first MaxRead bytes of the regular file at `path`, up to the end of its last whole
// line when the file goes on beyond them; empty when it cannot be read or is no regular file.
std::string readHead(const std::string& path)
{
    // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below, as is
    // anything else that is not a regular file (a device could never end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // One byte beyond the bound tells whether the file goes on. A read that fails
        // leaves what came before it.
        readAtMost(fd, MaxRead, bytes);
        if (bytes.size() > MaxRead) {
            const std::size_t lastEnd = std::string_view(bytes).substr(0, MaxRead).rfind('\n');
            bytes.resize(lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
        }
    }
    ::close(fd);
    return bytes;
}

bool holdsControlByte(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// The server a `nameserver` line names, or empty when `line` is none or names none a
// server could be.
std::string_view serverOf(std::string_view line)
{
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    std::size_t at = 0;
    // A comment's first word starts with "#" or ";", so it is never "nameserver".
    if (nextWord(line, at) != "nameserver") {
        return {};
    }
    const std::string_view value = nextWord(line, at);
    if (value.size() > SavedNameServerMax || holdsControlByte(value)) {
        return {};
    }
    return value;
}

} // namespace

void installSystemNameServerSeams(const SystemNameServerSeams& seams)
{
    installed = seams;
}

std::string resolvConfPath()
{
    return installed.resolvConfPath != nullptr ? installed.resolvConfPath : DefaultResolvConf;
}

std::string firstNameServer(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (const std::string_view server = serverOf(text.substr(start, end - start));
            !server.empty()) {
            return std::string(server);
        }
        start = end + 1;
    }
    return {};
}

std::string systemNameServer()
{
    return firstNameServer(readHead(resolvConfPath()));
}
