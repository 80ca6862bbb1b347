#include "app/lookup.h"

#include <cstring>
#include <new>
#include <utility>

#include "app/bytetext.h"
#include "app/debuglog.h"
#include "app/history.h"
#include "app/question.h"
#include "app/servertext.h"
#include "app/transcript.h"
#include "core/errcodes.h"
#include "core/settings.h"
#include "core/sinks.h"
#include "core/tracestream.h"
#include "dns/answertext.h"
#include "net/platform/socketaddress.h"
#include "wire/recordtypes.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";

} // namespace

LookupRequest::LookupRequest(LookupController& controller, const AskedQuestion& question)
    : QueryRequest(nullptr, question.typeCode), nameField(question.name), m_controller(controller),
      m_full(settings.Details != 0)
{
    name = nameField.c_str();
    qclass = question.qclass;
    // A converted name is told first in the full presentation.
    if (std::string idna = idnaNoteLine(question); !idna.empty()) {
        m_notes.push_back(std::move(idna));
    }
    m_controller.countQuestion(+1);
}

QueryServer LookupRequest::server() const
{
    QueryServer server;
    if (const ServerResolver* resolved = m_controller.resolvedServer()) {
        server.address = resolved->socketAddress;
        server.port = resolved->port();
    }
    return server;
}

void LookupRequest::note(const char* line)
{
    m_notes.emplace_back(line);
    if (m_full) {
        writeLog(line);
    } else {
        transcriptLine(line);
    }
}

void LookupRequest::complete(QueryAnswer& answer)
{
    for (const std::string& line : answer.classic.lines) {
        // The debug log keeps the classic lines whatever the transcript shows.
        if (m_full) {
            writeLog(line.c_str());
        } else {
            transcriptLine(line.c_str());
        }
    }
    for (const std::string& name : answer.classic.nameServers) {
        offerNameServer(name.c_str());
    }
    if (!m_full) {
        m_controller.report(completeLine(answer.code, name).c_str());
    } else {
        writeLog(completeLine(answer.code, name).c_str());
        // The frame's last line says what the full presentation makes of the reply (a CH
        // TXT answer is an answer), then the empty line that follows every question.
        std::string block;
        const int16_t code = appendFullPresentation(block, answer, m_notes, LineEnd);
        block += completeLine(code, name);
        block += LineEnd;
        m_controller.appendFullBlock(block);
    }
    m_controller.countQuestion(-1);
    delete this;
}

void LookupRequest::abandoned()
{
    delete this;
}

ServerResolver::ServerResolver(LookupController& controller, std::string name, uint16_t port)
    : m_controller(controller), m_name(std::move(name)), m_port(port != 0 ? port : DnsPort)
{
}

void ServerResolver::resolved(int16_t error)
{
    m_controller.m_serverError = error;
    m_controller.m_pendingServer = nullptr;
    if (error != 0) {
        TraceStream line;
        line << "Error " << errorName(error) << " resolving " << m_name.c_str() << "\r\n"
             << TraceStream::ends;
        m_controller.report(line.text);
        // The question that waited for this server is not sent.
        delete this;
        return;
    }
    m_controller.setResolvedServer(this);
    m_controller.addToHistory(m_name);
    // Reads the boxes afresh. If the Name Server text has changed meanwhile, this run
    // discards the server just resolved (deleting this object), so nothing touches it
    // after the call.
    m_controller.lookup();
}

LookupController::LookupController(LookupBoxes& boxes, Transcript& transcript,
                                   NameServerList& nameServers, QueryEngine& engine)
    : m_boxes(boxes), m_transcript(transcript), m_nameServers(nameServers), m_engine(engine)
{
    m_retries.follow(&m_engine);
}

LookupController::~LookupController()
{
    setResolvedServer(nullptr);
}

void LookupController::setResolvedServer(ServerResolver* server)
{
    ServerResolver* discarded = m_resolvedServer;
    m_resolvedServer = server;
    if (discarded != server) {
        delete discarded;
    }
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
    if (m_pendingServer == nullptr && !m_serverText.empty() && m_serverText != m_lastServerText) {
        setResolvedServer(nullptr);
        m_serverError = 0;
        m_lastServerText = m_serverText;
    }

    if (m_resolvedServer == nullptr) {
        if (m_serverError != 0) {
            report("Name server not found");
        } else if (m_serverText.empty()) {
            report("Name server not specified");
        } else if (m_pendingServer != nullptr) {
            report("Still trying to find name server");
        } else {
            startServerLookup();
        }
        return;
    }

    // The name is selected whole, so that typing replaces it.
    m_boxes.selectName(int(m_nameText.size()));
    if (m_nameText.empty()) {
        return;
    }

    // An address is asked for all records under its reversed name; the boxes keep what
    // was typed and selected, and are read afresh by the next lookup. The Type list always
    // has a selection; without one, the row it starts with.
    if (m_typeIndex < 0 || m_typeIndex >= TypeListSize) {
        m_typeIndex = AllRecordsRow;
    }
    const AskedQuestion question = askedQuestion(m_nameText, typeListEntry(m_typeIndex).code);
    m_nameText = question.name;
    if (m_nameText.empty()) {
        return; // blanks only: nothing to ask
    }
    // A name the wire cannot carry (RFC 1035: labels of 1 to 63 bytes, 255 bytes in all)
    // gets one line, and no request.
    if (!question.refusal.empty()) {
        report(question.refusal.c_str());
        return;
    }
    report(queryLine(question).c_str());

    LookupRequest* request = new (std::nothrow) LookupRequest(*this, question);
    if (request != nullptr) {
        m_engine.submit(*request);
        m_retries.kick();
    }
}

void LookupController::countQuestion(int change)
{
    m_questionsInFlight += change;
    m_boxes.showQuestionsInFlight(m_questionsInFlight);
}

void LookupController::appendFullBlock(std::string_view block)
{
    while (!block.empty()) {
        const std::size_t end = block.find(LineEnd);
        std::string_view line = block.substr(0, end);
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + LineEnd.size());
        // Comment lines start with ";" (an owner's ";" is escaped); a record line's owner
        // ends at its first tab, as escapes leave no tab inside a field.
        const std::size_t tab = line.find('\t');
        if (!line.starts_with(';') && tab != std::string_view::npos &&
            !m_boxes.fitsFirstColumn(line.substr(0, tab))) {
            m_transcript.appendUnlogged(line.substr(0, tab));
            line.remove_prefix(tab); // the tab stays, before the next column
        }
        m_transcript.appendUnlogged(line);
    }
    m_transcript.show();
}

void LookupController::startServerLookup()
{
    const ServerText parsed = parseServerText(m_serverText);
    if (!parsed.problem.empty()) {
        report(parsed.problem.c_str());
        return;
    }
    ServerResolver* resolver = new (std::nothrow) ServerResolver(*this, m_serverText, parsed.port);
    if (resolver == nullptr) {
        return;
    }
    // A lookup the platform refuses reports inside resolve(), which clears the pending
    // server again and deletes the resolver: it is set only while a lookup runs.
    m_pendingServer = resolver;
    resolver->resolve(parsed.host.c_str(), timeoutSeconds(settings.InitialTimeout));
}
