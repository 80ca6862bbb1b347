#include "app/addressname.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// Copies `text` with a terminator into `buffer`, for the system's parsers; false when it
// does not fit, as no address text of that length would.
template <std::size_t Size> bool terminatedCopy(std::string_view text, char (&buffer)[Size])
{
    if (text.size() >= Size) {
        return false;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return true;
}

} // namespace

bool isAddressText(std::string_view text)
{
    char terminated[AddressTextMax + 1];
    if (text.empty() || text[0] < '0' || text[0] > '9' || !terminatedCopy(text, terminated)) {
        return false;
    }
    return inet_addr(terminated) != INADDR_NONE;
}

std::string reversedAddressName(std::string_view address)
{
    std::string reversed;
    std::string_view rest = address;
    // Peel components off the end, each followed by a dot, then the first one.
    for (std::size_t dot = rest.rfind('.'); dot != std::string_view::npos; dot = rest.rfind('.')) {
        reversed.append(rest.substr(dot + 1));
        reversed.push_back('.');
        rest = rest.substr(0, dot);
    }
    reversed.append(rest);
    reversed.append(".in-addr.arpa");
    return reversed;
}

std::string ip6ArpaName(std::string_view text)
{
    // Every IPv6 address text has a colon and fits INET6_ADDRSTRLEN with its terminator;
    // other texts are no address, and most names are turned away without a copy.
    char terminated[INET6_ADDRSTRLEN];
    if (text.find(':') == std::string_view::npos || !terminatedCopy(text, terminated)) {
        return {};
    }
    in6_addr address{};
    if (inet_pton(AF_INET6, terminated, &address) != 1) {
        return {};
    }
    constexpr char Digits[] = "0123456789abcdef";
    std::string name;
    for (int i = 15; i >= 0; --i) {
        const uint8_t byte = address.s6_addr[i];
        name.push_back(Digits[byte & 0x0f]);
        name.push_back('.');
        name.push_back(Digits[byte >> 4]);
        name.push_back('.');
    }
    name.append("ip6.arpa");
    return name;
}
