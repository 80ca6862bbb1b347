#include "app/socketsstart.h"

#include "app/debuglog.h"
#include "core/errcodes.h"
#include "core/tracestream.h"

bool acceptSocketsStart(int16_t result, const sock::StartupData& data)
{
    if (result != 0) {
        return false;
    }
    if (data.version != sock::Version11) {
        sock::cleanup();
        sock::setLastError(err::VerNotSupported);
        return false;
    }
    return true;
}

void logSocketsStartup(const sock::StartupData& data)
{
    if (!logWrites()) {
        return; // no line to make
    }
    writeLog("Init");
    if (data.description[0] != '\0') {
        writeLog(data.description);
    }
    if (data.systemStatus[0] != '\0') {
        writeLog(data.systemStatus);
    }
    TraceStream line;
    line << "Max Sockets = " << data.maxSockets << " Max UDP Datagram = " << data.maxUdpDatagram
         << TraceStream::ends;
    writeLog(line.text);
}
