#include "app/lookup.h"

#include <cstring>
#include <new>
#include <utility>

#include "app/bytetext.h"
#include "app/history.h"
#include "app/question.h"
#include "app/transcript.h"
#include "core/errcodes.h"
#include "core/settings.h"
#include "core/tracestream.h"
#include "net/platform/socketaddress.h"
#include "wire/recordtypes.h"

static_assert(LookupRequest::MaxNameLength == MaxAskedNameLength);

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
        theController->report(completeLine(code, nameField));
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

    // An address is asked for all records under its reversed name; the boxes keep what
    // was typed and selected, and are read afresh by the next lookup. The Type list always
    // has a selection; without one, the row it starts with.
    AskedQuestion question = askedQuestion(std::move(m_nameText), m_typeIndex);
    m_nameText = std::move(question.name);
    m_typeIndex = question.typeRow;
    // A request holds at most MaxNameLength bytes, so one test refuses every name that
    // could not be asked whole.
    if (m_nameText.size() > LookupRequest::MaxNameLength) {
        TraceStream line;
        line << "Name too long: " << uint32_t(m_nameText.size()) << " bytes, at most "
             << uint16_t(LookupRequest::MaxNameLength) << TraceStream::ends;
        report(line.text);
        return;
    }
    // A name the wire cannot carry is refused like one too long: one line, no request.
    if (const std::string refusal = unaskableNameLine(m_nameText); !refusal.empty()) {
        report(refusal.c_str());
        return;
    }
    report(queryLine({m_nameText, m_typeIndex}));

    LookupRequest* request =
        new (std::nothrow) LookupRequest(m_nameText.c_str(), typeListEntry(m_typeIndex).code);
    if (request != nullptr) {
        request->start(request->nameField);
    }
}

const char* serverTextProblem(const std::string& text)
{
    SocketAddress parsed = noAddress();
    switch (parseIpv6Text(text, parsed)) {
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

void LookupController::startServerLookup()
{
    if (const char* problem = serverTextProblem(m_serverText)) {
        reportServerText(problem);
        return;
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
