#include "app/addressname.h"

#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

bool isAddressText(std::string_view text)
{
    if (text.empty() || text.size() > AddressTextMax || text[0] < '0' || text[0] > '9') {
        return false;
    }
    const std::string terminated(text);
    return inet_addr(terminated.c_str()) != INADDR_NONE;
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
    if (text.find(':') == std::string_view::npos || text.size() >= sizeof terminated) {
        return {};
    }
    text.copy(terminated, text.size());
    terminated[text.size()] = '\0';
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
