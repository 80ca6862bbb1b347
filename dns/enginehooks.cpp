/*
 * Keeps two process-wide overrides, consulted on each call, so a setter affects later calls only;
 * zero and null select the defaults.
 */
#include "dns/enginehooks.h"

#include "dns/queryid.h"

namespace {

constexpr uint16_t DnsPort = 53; // RFC 1035 section 4.2.1

uint16_t portOverride = 0;
uint16_t (*idSource)() = nullptr;

} // namespace

void setQuestionPort(uint16_t port)
{
    portOverride = port;
}

void setQueryIdSource(uint16_t (*source)())
{
    idSource = source;
}

uint16_t questionPort()
{
    return portOverride != 0 ? portOverride : DnsPort;
}

uint16_t drawQueryId()
{
    return idSource != nullptr ? idSource() : newQueryId();
}
