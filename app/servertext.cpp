#include "app/servertext.h"

#include <charconv>

#include "net/platform/socketaddress.h"

namespace {

// Why a host cannot be asked, as the start of the line that says so with the text: one meant
// as an IPv6 address (it holds a ":") that is none, or that names an interface that does not
// exist, could only reach a wrong server. Null when it may be resolved.
const char* hostProblem(const std::string& host)
{
    SocketAddress parsed = noAddress();
    switch (parseIpv6Text(host, parsed)) {
    case Ipv6Text::Malformed:
        return "Not a valid IPv6 address: ";
    case Ipv6Text::UnknownZone:
        return "No such network interface in IPv6 address: ";
    case Ipv6Text::NotIpv6:
    case Ipv6Text::Valid:
        break;
    }
    return nullptr;
}

constexpr unsigned MaxPort = 65535;

// The port of `digits`, or 0 when they are no number from 1 to MaxPort.
uint16_t portOf(std::string_view digits)
{
    unsigned port = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, failure] = std::from_chars(digits.data(), end, port);
    if (digits.empty() || digits[0] == '+' || failure != std::errc() || stop != end ||
        port > MaxPort) {
        return 0;
    }
    return uint16_t(port);
}

// The host and the port's digits, split where the text's form says; `bad` when the form
// is broken (a "[" without its "]", or something other than a port after the "]").
struct Split {
    std::string_view host;
    std::string_view port;
    bool portWritten = false;
    bool bad = false;
};

Split split(std::string_view text)
{
    Split parts;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            parts.bad = true;
            return parts;
        }
        parts.host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            parts.bad = rest[0] != ':' && rest[0] != '#';
            parts.port = rest.substr(1);
            parts.portWritten = true;
        }
        return parts;
    }
    std::size_t mark = text.find('#');
    if (mark == std::string_view::npos) {
        mark = text.find(':');
        // Two or more colons: an IPv6 address, which carries its port only after "#".
        if (mark != std::string_view::npos && text.find(':', mark + 1) != std::string_view::npos) {
            mark = std::string_view::npos;
        }
    }
    parts.host = text.substr(0, mark);
    if (mark != std::string_view::npos) {
        parts.port = text.substr(mark + 1);
        parts.portWritten = true;
    }
    return parts;
}

} // namespace

ServerText parseServerText(std::string_view text)
{
    ServerText server;
    const Split parts = split(text);
    const std::string written(text);
    if (parts.bad) {
        server.problem =
            "Not a valid name server (HOST, HOST:PORT, [IPV6]:PORT or HOST#PORT): " + written;
        return server;
    }
    server.host = std::string(parts.host);
    if (server.host.empty()) {
        server.problem = "No host in name server: " + written;
        return server;
    }
    if (const char* problem = hostProblem(server.host)) {
        server.problem = problem + written;
        return server;
    }
    if (parts.portWritten) {
        server.port = portOf(parts.port);
        if (server.port == 0) {
            server.problem = "Not a valid port (1 to 65535) in name server: " + written;
        }
    }
    return server;
}
