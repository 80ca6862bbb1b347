#include "app/startuplookup.h"

#include <cstddef>
#include <cstring>
#include <new>

#include <unistd.h>

#include "app/lookup.h"
#include "core/errcodes.h"
#include "core/settings.h"
#include "core/tracestream.h"
#include "net/resolver.h"

namespace {

constexpr std::size_t HostNameSize = 128;

// The lookup of the local host's name, which it holds: a failure reports one line, a
// success shows nothing. Always deletes itself when it ends.
class HostResolver final : public Resolver {
public:
    explicit HostResolver(LookupController& controller) : m_controller(controller)
    {
        // gethostname may leave a cut name unterminated; only a name it returned whole is
        // taken.
        char name[HostNameSize] = {};
        if (::gethostname(name, sizeof name) == 0 &&
            std::memchr(name, '\0', sizeof name) != nullptr) {
            std::memcpy(m_hostName, name, sizeof name);
        }
    }

    void resolved(int16_t error) override
    {
        if (error != 0) {
            // Unlike the other error lines, this one has no CR LF of its own.
            TraceStream line;
            line << "Error " << errorName(error) << " resolving " << m_hostName
                 << TraceStream::ends;
            m_controller.report(line.text);
        }
        delete this;
    }

    const char* hostName() const { return m_hostName; }

private:
    LookupController& m_controller;
    char m_hostName[HostNameSize] = "unknown";
};

} // namespace

void startHostLookup(LookupController& controller)
{
    HostResolver* resolver = new (std::nothrow) HostResolver(controller);
    if (resolver != nullptr) {
        resolver->resolve(resolver->hostName(), timeoutSeconds(settings.InitialTimeout));
    }
}
