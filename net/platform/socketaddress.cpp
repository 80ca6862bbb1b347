/*
 * Builds, compares and converts socket addresses kept in one union of the IPv4 and IPv6 forms. The
 * builders start from the zeroed noAddress() and set a family, and the readers go through
 * familyOf() before they touch a family's own fields. Ports are swapped to network order on the
 * way in and back on the way out. Text leaves through writeAddressText() and enters through
 * parseIpv6Text(), with a zone and its interface index converted into each other by the system's
 * interface calls.
 */
#include "net/platform/socketaddress.h"

#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>

#include "core/addresstext.h"

namespace {

// The longest address part inet_pton reads: eight groups of four digits, or six groups
// and a dotted IPv4 tail (45 characters).
constexpr std::size_t MaxAddressPart = 45;

// The interface a zone names, by name or by decimal number: its index, 0 for none.
uint32_t zoneIndex(std::string_view zone)
{
    char text[IF_NAMESIZE];
    // The last byte is kept for the terminator, which the view lacks and if_nametoindex needs.
    if (zone.size() >= sizeof text) {
        return 0; // longer than any interface name
    }
    std::memcpy(text, zone.data(), zone.size());
    text[zone.size()] = '\0';
    // Digits alone are read as an index, even if an interface bears that text as its name.
    if (zone.find_first_not_of("0123456789") == std::string_view::npos) {
        // A number: an interface only when one has that index.
        unsigned long index = 0;
        for (const char digit : zone) {
            index = index * 10 + unsigned(digit - '0');
            // Tested after each digit, so a long run of digits is refused before the sum can wrap:
            // with a 64-bit long, 4294967295 passes and 4294967296 does not.
            if (index > UINT32_MAX) {
                return 0;
            }
        }
        char name[IF_NAMESIZE];
        return if_indextoname(unsigned(index), name) != nullptr ? uint32_t(index) : 0;
    }
    return if_nametoindex(text);
}

} // namespace

SocketAddress noAddress()
{
    SocketAddress address;
    // Clears the whole union, so the padding, flow label and scope that a builder leaves unset are
    // zero, not stack contents.
    std::memset(&address, 0, sizeof address);
    address.any.sa_family = AF_UNSPEC;
    return address;
}

SocketAddress ipv4Address(uint32_t address, uint16_t port)
{
    SocketAddress result = noAddress();
    result.v4.sin_family = AF_INET;
    result.v4.sin_addr.s_addr = address;
    result.v4.sin_port = htons(port);
    return result;
}

SocketAddress ipv6Address(const uint8_t* bytes, uint16_t port, uint32_t scope)
{
    SocketAddress result = noAddress();
    result.v6.sin6_family = AF_INET6;
    std::memcpy(&result.v6.sin6_addr, bytes, Ipv6Size);
    result.v6.sin6_port = htons(port);
    result.v6.sin6_scope_id = scope;
    return result;
}

int familyOf(const SocketAddress& address)
{
    const int family = address.any.sa_family;
    // Any other family counts as none, so the switches below need only two cases and a default.
    return family == AF_INET || family == AF_INET6 ? family : AF_UNSPEC;
}

socklen_t addressLength(const SocketAddress& address)
{
    switch (familyOf(address)) {
    case AF_INET:
        return sizeof(sockaddr_in);
    case AF_INET6:
        return sizeof(sockaddr_in6);
    default:
        return 0;
    }
}

uint16_t portOf(const SocketAddress& address)
{
    switch (familyOf(address)) {
    case AF_INET:
        return ntohs(address.v4.sin_port);
    case AF_INET6:
        return ntohs(address.v6.sin6_port);
    default:
        return 0;
    }
}

void setPort(SocketAddress& address, uint16_t port)
{
    switch (familyOf(address)) {
    case AF_INET:
        address.v4.sin_port = htons(port);
        break;
    case AF_INET6:
        address.v6.sin6_port = htons(port);
        break;
    default:
        break;
    }
}

bool sameEndpoint(const SocketAddress& a, const SocketAddress& b)
{
    if (familyOf(a) != familyOf(b)) {
        return false;
    }
    switch (familyOf(a)) {
    case AF_INET:
        return a.v4.sin_addr.s_addr == b.v4.sin_addr.s_addr && a.v4.sin_port == b.v4.sin_port;
    case AF_INET6:
        // Compared field by field, since the flow label may differ between two addresses of one
        // endpoint.
        return std::memcmp(&a.v6.sin6_addr, &b.v6.sin6_addr, Ipv6Size) == 0 &&
               a.v6.sin6_port == b.v6.sin6_port && a.v6.sin6_scope_id == b.v6.sin6_scope_id;
    default:
        // Both are without an address, which counts as equal.
        return true;
    }
}

char* writeAddressText(char* out, const SocketAddress& address)
{
    switch (familyOf(address)) {
    case AF_INET:
        return writeIpv4Text(out, reinterpret_cast<const uint8_t*>(&address.v4.sin_addr));
    case AF_INET6:
        break;
    default:
        return out;
    }
    out = writeIpv6Text(out, reinterpret_cast<const uint8_t*>(&address.v6.sin6_addr));
    const uint32_t scope = address.v6.sin6_scope_id;
    if (scope == 0) {
        return out;
    }
    *out++ = '%';
    char name[IF_NAMESIZE];
    // Fails when no interface has this index any more; the number is then written instead.
    if (if_indextoname(scope, name) != nullptr) {
        const std::size_t length = std::strlen(name);
        std::memcpy(out, name, length);
        return out + length;
    }
    // Enough for the largest scope, 4294967295. Digits come out lowest first, so 12 is stored as
    // "21" and copied backwards.
    char digits[10];
    std::size_t count = 0;
    for (uint32_t rest = scope; rest != 0; rest /= 10) {
        digits[count++] = char('0' + rest % 10);
    }
    while (count != 0) {
        *out++ = digits[--count];
    }
    return out;
}

Ipv6Text parseIpv6Text(std::string_view text, SocketAddress& parsed)
{
    // Tested before the brackets, so "[host]" is NotIpv6 rather than Malformed.
    if (text.find(':') == std::string_view::npos) {
        return Ipv6Text::NotIpv6;
    }
    if (text.find('\0') != std::string_view::npos) {
        return Ipv6Text::Malformed; // the system's calls would read only up to it
    }
    const bool opened = text.starts_with('[');
    if (opened != text.ends_with(']') || (opened && text.size() < 2)) {
        return Ipv6Text::Malformed; // one bracket without the other
    }
    if (opened) {
        text = text.substr(1, text.size() - 2);
    }
    const std::size_t percent = text.find('%');
    // Without a "%" this is the whole text; "fe80::1%2" gives "fe80::1" here and zone "2" below.
    const std::string_view part = text.substr(0, percent);
    // Keeps the copy below inside its buffer.
    if (part.size() > MaxAddressPart) {
        return Ipv6Text::Malformed;
    }
    char address[MaxAddressPart + 1];
    std::memcpy(address, part.data(), part.size());
    address[part.size()] = '\0';
    uint8_t bytes[Ipv6Size];
    if (inet_pton(AF_INET6, address, bytes) != 1) {
        return Ipv6Text::Malformed;
    }
    uint32_t scope = 0;
    if (percent != std::string_view::npos) {
        const std::string_view zone = text.substr(percent + 1);
        if (zone.empty()) {
            return Ipv6Text::Malformed;
        }
        scope = zoneIndex(zone);
        // Index 0 would mean no scope, so an unknown zone must fail here or it would be silently
        // dropped.
        if (scope == 0) {
            return Ipv6Text::UnknownZone;
        }
    }
    // The only write to `parsed`: Resolver::resolve() ignores the result and relies on a failure
    // leaving it as it was.
    parsed = ipv6Address(bytes, 0, scope);
    return Ipv6Text::Valid;
}
