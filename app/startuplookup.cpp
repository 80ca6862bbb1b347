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
char localHostName[HostNameSize] = "unknown";

// The lookup of localHostName: a failure reports one line, a success shows nothing.
// Always deletes itself when it ends.
class HostResolver final : public Resolver {
public:
    // `hostName` must outlive the lookup (it is localHostName).
    explicit HostResolver(const char* hostName) : m_hostName(hostName) {}

    void resolved(int16_t error) override
    {
        LookupController* controller = LookupController::current();
        if (error != 0 && controller != nullptr) {
            // Unlike the other error lines, this one has no CR LF of its own.
            TraceStream line;
            line << "Error " << errorName(error) << " resolving " << m_hostName
                 << TraceStream::ends;
            controller->report(line.text);
        }
        delete this;
    }

private:
    const char* const m_hostName;
};

} // namespace

void readLocalHostName()
{
    // gethostname may leave a cut name unterminated; only a name it returned whole is taken.
    char name[HostNameSize] = {};
    if (::gethostname(name, sizeof name) == 0 && std::memchr(name, '\0', sizeof name) != nullptr) {
        std::memcpy(localHostName, name, sizeof name);
    }
}

void startHostLookup()
{
    HostResolver* resolver = new (std::nothrow) HostResolver(localHostName);
    if (resolver != nullptr) {
        resolver->resolve(localHostName, timeoutSeconds(settings.InitialTimeout));
    }
}
