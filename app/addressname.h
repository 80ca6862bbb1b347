#pragma once

#include <string>
#include <string_view>

// The longest text taken for a dotted IPv4 address: "255.255.255.255".
constexpr std::size_t AddressTextMax = 15;

// True when `text` is asked as an address: it starts with a decimal digit, has at most
// AddressTextMax characters, and inet_addr gives a value other than INADDR_NONE (so
// 255.255.255.255 and names such as "3com.example" are not addresses).
bool isAddressText(std::string_view text);

// The name under which an address is asked (RFC 1035 section 3.5): its dot-separated
// components in reverse order, followed by ".in-addr.arpa". The components are taken
// as typed and never rewritten, so the short forms inet_addr accepts keep their number
// of components: "192.0.2.10" gives "10.2.0.192.in-addr.arpa", "10.1" gives
// "1.10.in-addr.arpa", "127" gives "127.in-addr.arpa".
std::string reversedAddressName(std::string_view address);

// The name under which an IPv6 address is asked (RFC 3596 section 2.5), when `text` is
// one in an RFC 4291 text form, without brackets or zone: its 32 hexadecimal nibbles
// in reverse order, lower case, each followed by a dot, then "ip6.arpa". Empty when
// `text` is no IPv6 address: it is then asked as a name.
std::string ip6ArpaName(std::string_view text);
