// Reads any bytes as a resolver configuration file, through the reader the file's bytes
// go to, and checks what it gives. Checks, aborting on the first violation:
// - the server is the one a plain reading finds: the value of the first line (lines end
//   at LF, a CR before the end is no part of the line) whose first word (words end at
//   spaces and tabs) is "nameserver" and whose second word is at most SavedNameServerMax
//   bytes without a control byte or DEL; empty when no line has one;
// - a good line before the text wins over anything in the text;
// - a good line after the text changes nothing, unless the text has no server.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/settingsfile.h"
#include "app/systemnameserver.h"

namespace {

constexpr std::string_view Server = "192.0.2.53";

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ' || line[i] == '\t') {
            if (i > start) {
                found.push_back(line.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return found;
}

bool canBeServer(std::string_view value)
{
    if (value.size() > SavedNameServerMax) {
        return false;
    }
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// The server as a plain reading of the lines finds it.
std::string plainReading(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> w = words(line);
        if (w.size() >= 2 && w[0] == "nameserver" && canBeServer(w[1])) {
            return std::string(w[1]);
        }
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text in a heap buffer of exactly its size, so a read beyond it is caught.
    char* buffer = new char[size == 0 ? 1 : size];
    if (size > 0) {
        std::memcpy(buffer, data, size); // an empty input may come with a null pointer
    }
    const std::string_view text(buffer, size);

    const std::string server = firstNameServer(text);
    check(server == plainReading(text));

    const std::string line = "nameserver " + std::string(Server) + "\n";
    check(firstNameServer(line + std::string(text)) == Server);
    const std::string after = firstNameServer(std::string(text) + "\n" + line);
    check(after == (server.empty() ? std::string(Server) : server));

    delete[] buffer;
    return 0;
}
