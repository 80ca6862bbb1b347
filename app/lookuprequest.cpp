/*
 * Copies a question's name into the request and later reports its completion through the current
 * controller.
 */
#include "app/lookuprequest.h"

#include <cstring>

#include "app/lookup.h"
#include "core/errcodes.h"
#include "core/tracestream.h"

LookupRequest::LookupRequest(const char* name, uint16_t typeCode)
    : QueryRequest(nameField, typeCode)
{
    // Stops at 129 bytes, so the terminator still fits the 130-byte field.
    const std::size_t length = ::strnlen(name, MaxNameLength);
    std::memcpy(nameField, name, length);
    nameField[length] = '\0';
}

void LookupRequest::complete(int16_t code)
{
    if (LookupController* controller = LookupController::current()) {
        // errorName gives the empty text for 0: "Complete:" directly followed by a space.
        TraceStream line;
        line << "Complete:" << errorName(code) << " " << nameField << "\r\n" << TraceStream::ends;
        controller->report(line.text);
    }
    // Needs a request made with new; nothing may touch it afterwards.
    delete this;
}
