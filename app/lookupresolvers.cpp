#include "app/lookupresolvers.h"

#include <cstring>
#include <new>
#include <utility>

#include <unistd.h>

#include "app/lookup.h"
#include "core/errcodes.h"
#include "core/settings.h"
#include "core/tracestream.h"
#include "dns/resolv2.h"

ServerResolver* pendingServer = nullptr;
int16_t serverError = 0;
char localHostName[HostNameSize] = "unknown";

void setResolvedServer(Resolver* server)
{
    Resolver* discarded = resolvedServer;
    resolvedServer = server;
    if (discarded != server) {
        delete discarded;
    }
}

ServerResolver::ServerResolver(std::string name) : m_name(std::move(name)) {}

void ServerResolver::resolved(int16_t error)
{
    serverError = error;
    pendingServer = nullptr;
    LookupController* controller = LookupController::current();
    if (error != 0) {
        if (controller != nullptr) {
            TraceStream line;
            line << "Error " << errorName(error) << " resolving " << m_name.c_str() << "\r\n"
                 << TraceStream::ends;
            controller->report(line.text);
        }
        // The question that waited for this server is not sent.
        delete this;
        return;
    }
    setResolvedServer(this);
    if (controller != nullptr) {
        controller->addToHistory(m_name);
        // Reads the boxes afresh. If the Name Server text has changed meanwhile, this
        // run discards the server just resolved (deleting this object), so nothing
        // touches it after the call.
        controller->lookup();
    }
}

HostResolver::HostResolver(const char* hostName) : m_hostName(hostName) {}

void HostResolver::resolved(int16_t error)
{
    LookupController* controller = LookupController::current();
    if (error != 0 && controller != nullptr) {
        TraceStream line;
        line << "Error " << errorName(error) << " resolving " << m_hostName << TraceStream::ends;
        controller->report(line.text);
    }
    delete this;
}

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
