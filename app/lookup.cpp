#include "app/lookup.h"

#include <cstring>
#include <new>
#include <utility>

#include "app/addressname.h"
#include "app/bytetext.h"
#include "app/history.h"
#include "app/querytypes.h"
#include "app/transcript.h"
#include "core/errcodes.h"
#include "core/settings.h"
#include "core/tracestream.h"
#include "net/platform/socketaddress.h"

ServerResolver* pendingServer = nullptr;
int16_t serverError = 0;

namespace {

LookupController* theController = nullptr;

} // namespace

void setResolvedServer(Resolver* server)
{
    Resolver* discarded = resolvedServer;
    resolvedServer = server;
    if (discarded != server) {
        delete discarded;
    }
}

LookupRequest::LookupRequest(const char* name, uint16_t typeCode)
    : QueryRequest(nameField, typeCode)
{
    const std::size_t length = ::strnlen(name, MaxNameLength);
    std::memcpy(nameField, name, length);
    nameField[length] = '\0';
}

void LookupRequest::complete(int16_t code)
{
    if (theController != nullptr) {
        // errorName gives the empty text for 0: "Complete:" directly followed by a space.
        TraceStream line;
        line << "Complete:" << errorName(code) << " " << nameField << "\r\n" << TraceStream::ends;
        theController->report(line.text);
    }
    delete this;
}

ServerResolver::ServerResolver(std::string name) : m_name(std::move(name)) {}

void ServerResolver::resolved(int16_t error)
{
    serverError = error;
    pendingServer = nullptr;
    if (error != 0) {
        if (theController != nullptr) {
            TraceStream line;
            line << "Error " << errorName(error) << " resolving " << m_name.c_str() << "\r\n"
                 << TraceStream::ends;
            theController->report(line.text);
        }
        // The question that waited for this server is not sent.
        delete this;
        return;
    }
    setResolvedServer(this);
    if (theController != nullptr) {
        theController->addToHistory(m_name);
        // Reads the boxes afresh. If the Name Server text has changed meanwhile, this
        // run discards the server just resolved (deleting this object), so nothing
        // touches it after the call.
        theController->lookup();
    }
}

LookupController::LookupController(LookupBoxes& boxes, Transcript& transcript,
                                   NameServerList& nameServers)
    : m_boxes(boxes), m_transcript(transcript), m_nameServers(nameServers)
{
    theController = this;
}

LookupController::~LookupController()
{
    setResolvedServer(nullptr);
    theController = nullptr;
}

LookupController* LookupController::current()
{
    return theController;
}

void LookupController::report(const char* message)
{
    m_transcript.append(message);
    m_transcript.show();
}

void LookupController::addToHistory(const std::string& name)
{
    ::addToHistory(m_nameServers, name);
}

void LookupController::lookup()
{
    m_nameText = m_boxes.nameText();
    // Blanks around the typed name are not part of it: the text is compared, resolved,
    // added to the history and saved without them.
    m_serverText = std::string(trimmedBlanks(m_boxes.serverText()));
    m_typeIndex = m_boxes.typeIndex();
    m_boxes.closeServerList();

    // A new Name Server text (case matters) discards the state of the old one. While a
    // lookup is pending, or with an empty box, nothing changes: an empty box keeps a
    // resolved server in use.
    if (pendingServer == nullptr && !m_serverText.empty() && m_serverText != m_lastServerText) {
        setResolvedServer(nullptr);
        serverError = 0;
        m_lastServerText = m_serverText;
    }

    if (resolvedServer == nullptr) {
        if (serverError != 0) {
            report("Name server not found");
        } else if (m_serverText.empty()) {
            report("Name server not specified");
        } else if (pendingServer != nullptr) {
            report("Still trying to find name server");
        } else {
            startServerLookup();
        }
        return;
    }

    // Every name a request can hold is selected whole.
    m_boxes.selectName(int(LookupRequest::MaxNameLength));
    if (m_nameText.empty()) {
        return;
    }

    // An address is asked for all records under its reversed name (in-addr.arpa or
    // ip6.arpa); the boxes keep what was typed and selected, and are read afresh by the
    // next lookup.
    if (isAddressText(m_nameText)) {
        m_typeIndex = AllRecordsRow;
        m_nameText = reversedAddressName(m_nameText);
    } else if (std::string reversed = ip6ArpaName(m_nameText); !reversed.empty()) {
        m_typeIndex = AllRecordsRow;
        m_nameText = std::move(reversed);
    }
    // A request holds at most MaxNameLength bytes, and a question for such a name always
    // fits the datagram (12 header bytes, at most 131 for the name, 4 for type and class),
    // so one test refuses every name that could not be asked whole.
    if (m_nameText.size() > LookupRequest::MaxNameLength) {
        TraceStream line;
        line << "Name too long: " << uint32_t(m_nameText.size()) << " bytes, at most "
             << uint16_t(LookupRequest::MaxNameLength) << TraceStream::ends;
        report(line.text);
        return;
    }
    // The Type list always has a selection; without one, the row it starts with.
    if (m_typeIndex < 0 || m_typeIndex >= QueryTypeCount) {
        m_typeIndex = AllRecordsRow;
    }
    const QueryType& type = queryTypes[m_typeIndex];

    TraceStream line;
    line << "Query:" << type.label << ":" << m_nameText.c_str() << TraceStream::ends;
    report(line.text);

    LookupRequest* request = new (std::nothrow) LookupRequest(m_nameText.c_str(), type.code);
    if (request != nullptr) {
        request->start(request->nameField);
    }
}

void LookupController::startServerLookup()
{
    // A text meant as an IPv6 address (it holds a ":") that is none, or names an
    // interface that does not exist, could only reach a wrong server: nothing is sent.
    SocketAddress parsed = noAddress();
    switch (parseIpv6Text(m_serverText, parsed)) {
    case Ipv6Text::Malformed:
        reportServerText("Not a valid IPv6 address: ");
        return;
    case Ipv6Text::UnknownZone:
        reportServerText("No such network interface in IPv6 address: ");
        return;
    case Ipv6Text::NotIpv6:
    case Ipv6Text::Valid:
        break;
    }
    ServerResolver* resolver = new (std::nothrow) ServerResolver(m_serverText);
    if (resolver == nullptr) {
        return;
    }
    // A lookup the platform refuses reports inside resolve(), which clears pendingServer
    // again and deletes the resolver: pendingServer is set only while a lookup runs.
    pendingServer = resolver;
    resolver->resolve(resolver->name().c_str(), timeoutSeconds(settings.InitialTimeout));
}

void LookupController::reportServerText(const char* what)
{
    TraceStream line;
    line << what << m_serverText.c_str() << TraceStream::ends;
    report(line.text);
}
