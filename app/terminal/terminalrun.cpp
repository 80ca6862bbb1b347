#include "app/terminal/terminalrun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <utility>

#include <netdb.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "app/appsinks.h"
#include "app/bytetext.h"
#include "app/debuglog.h"
#include "app/inifile.h"
#include "app/lookup.h"
#include "app/question.h"
#include "app/retryticker.h"
#include "app/servertext.h"
#include "app/settingsfile.h"
#include "app/sockethost.h"
#include "app/systemnameserver.h"
#include "app/terminal/answerblock.h"
#include "app/terminal/commandline.h"
#include "app/terminal/filelimit.h"
#include "app/terminal/progress.h"
#include "app/terminal/questionstream.h"
#include "app/terminal/ratepacer.h"
#include "app/terminal/reorderbuffer.h"
#include "app/terminal/runoutput.h"
#include "app/terminal/runsignals.h"
#include "app/terminal/runsummary.h"
#include "app/terminal/usage.h"
#include "core/errcodes.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/sinks.h"
#include "dns/query.h"
#include "net/platform/hostentry.h"
#include "net/platform/sockapi.h"
#include "net/resolver.h"

namespace {

constexpr int UsageStatus = 2;
// The status of a run that a signal ended: 128 and the signal's number, as a shell shows
// that of a process the signal ended.
constexpr int SignalStatusBase = 128;
// --ordered: the questions in flight and the blocks waiting for an earlier question stay
// within this many times the questions in flight, so that one slow question holds back at
// most that many blocks.
constexpr std::size_t ReorderFactor = 4;

} // namespace

// One question in flight, with the lines it says meanwhile. The session owns as many as
// were ever in flight at once, and each asks one question after another.
class TerminalQuestion final : public QueryRequest {
public:
    explicit TerminalQuestion(TerminalSession& session)
        : QueryRequest(nullptr, 0), m_session(session)
    {
    }

    // Takes the run's question number `number`, to be submitted now.
    void take(AskedQuestion asked, uint64_t number, bool recursionDesired)
    {
        m_asked = std::move(asked);
        m_number = number;
        name = m_asked.name.c_str();
        typeCode = m_asked.typeCode;
        qclass = m_asked.qclass;
        recursion = recursionDesired;
        notes.clear();
    }

    QueryServer server() const override;
    // The line goes to the debug log at once, and into the question's block at its end.
    void note(const char* line) override
    {
        writeLog(line);
        notes.emplace_back(line);
    }
    // Hands the answer to the session, which prints the question's block.
    void complete(QueryAnswer& answer) override;

    const AskedQuestion& asked() const { return m_asked; }
    // Its place among the run's questions, from 0, in the order they were read.
    uint64_t number() const { return m_number; }
    std::vector<std::string> notes; // the lines said in flight

private:
    TerminalSession& m_session;
    AskedQuestion m_asked;
    uint64_t m_number = 0;
};

// Trace lines go to the debug log. The questions write their own transcript lines; a line
// of no question has no block to stand in, and goes to the log and to standard error. No
// name server is offered to a history: the terminal keeps none.
class TerminalSinks final : public LoggingSinks {
public:
    explicit TerminalSinks(std::FILE* err) : m_err(err) {}

    void transcriptLine(const char* text) override
    {
        if (text == nullptr) {
            return;
        }
        writeLog(text);
        std::string line;
        appendTerminalLine(line, text);
        std::fputs(line.c_str(), m_err);
    }
    void offerNameServer(const char*) override {}

private:
    std::FILE* const m_err;
};

// The name server of the run, which the session keeps once resolved.
class TerminalServer final : public Resolver {
public:
    explicit TerminalServer(QEventLoop& loop) : m_loop(loop) {}

    void resolved(int16_t error) override
    {
        outcome = error;
        done = true;
        m_loop.quit();
    }

    // The first address of the entry of `family` (AF_INET for an IPv4-mapped one too); the
    // first of any family for AF_UNSPEC; noAddress() when it lists none.
    SocketAddress firstAddress(int family) const
    {
        if (family == AF_UNSPEC || familyOf(socketAddress) == family) {
            return socketAddress; // with the scope of a numeric name's zone
        }
        const hostent* entry = hostEntryIn(hostEntry);
        for (char* const* item = entry->h_addr_list; *item != nullptr; ++item) {
            if (const SocketAddress address = entryAddress(entry->h_addrtype, *item);
                familyOf(address) == family) {
                return address;
            }
        }
        return noAddress();
    }

    bool done = false;
    int16_t outcome = 0;

private:
    QEventLoop& m_loop;
};

class TerminalSession {
public:
    TerminalSession(std::vector<std::string> arguments, TerminalStreams streams,
                    const EngineSeams& seams)
        : m_arguments(std::move(arguments)), m_streams(streams), m_sinks(streams.err),
          m_output(::fileno(streams.out)), m_outIsTerminal(::isatty(::fileno(streams.out)) == 1),
          m_clock(seams.now != nullptr ? seams.now : std::chrono::steady_clock::now)
    {
        m_engine.emplace(EngineLimits{}, seams);
        m_ticker.follow(&*m_engine);
        m_paceTimer.setSingleShot(true);
        m_paceTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_paceTimer, &QTimer::timeout, &m_paceTimer, [this] { refill(); });
        installSinks(&m_sinks);
    }

    ~TerminalSession()
    {
        stop();
        installSinks(nullptr);
    }

    bool prepare();
    void ask();
    int exitStatus() const { return m_status; }
    void completed(TerminalQuestion& question, const QueryAnswer& answer);
    // The resolved name server, which every question goes to (asked only once it is).
    const QueryServer& server() const { return m_server; }

private:
    // Ends the run with a usage error: one line, status 2.
    bool usageError(const std::string& what)
    {
        std::fprintf(m_streams.err, "dromble: %s\n", what.c_str());
        m_status = UsageStatus;
        return false;
    }
    // Prints a text on standard output and ends the run.
    bool print(const std::string& text)
    {
        m_output.pending() = text;
        m_output.flush();
        tellOutputFailure();
        return false;
    }
    // Opens every file of questions, to be read after the command line's questions as
    // slots free: false, with the usage error told, for a file that cannot be read.
    bool openFiles(const CommandLine& line);
    // The run's next question, read from the command line, then from each file in turn,
    // the bad lines told as they are read; false once all are read, or while the file read
    // has nothing to read yet.
    bool nextQuestion(AskedQuestion& asked);
    // Refills once `descriptor` has something to read.
    void waitForInput(int descriptor);
    // A bad line of a file, or a file that could not be read on: one line on standard error,
    // and status 1.
    void tellProblem(const std::string& problem);
    // True once every question has been read and has completed.
    bool finished() const { return m_allRead && m_answered == m_sent; }
    // The questions read so far: all of the command line's, and the files' lines read.
    std::size_t questionsRead() const { return m_sent + (m_lineQuestions.size() - m_lineRead); }
    // The name server's text: @SERVER, else Nameserver, else the system's.
    std::string serverText(const CommandLine& line) const;
    bool startSockets();
    // Resolves the server's host and keeps its first address of `family`.
    bool resolveServer(const std::string& host, ServerFamily family);
    // Lowers the questions in flight, saying so in one line, to the most the engine holds
    // at once and to what the limit of open files lets the sockets of the questions in
    // flight have, once raised as far as it can be.
    void keepInFlightWithinLimits();
    // Hands the engine questions while it has a free slot: the engine's limit is the run's
    // one admission control, and the rest of the run's questions wait unread, not in the
    // engine's list. --ordered and --rate may let fewer start; once --rate lets more, its
    // timer refills again.
    void refill();
    // Submits `asked` in a question whose slot is free.
    void send(AskedQuestion asked);
    // The most questions that may start now beside the engine's free slots.
    std::size_t startable() const;
    // Writes the blocks gathered; a failure ends the run.
    void writeOutput();
    // Ends the run before its last question: the loop stops, and no block is added.
    void endEarly()
    {
        m_ending = true;
        m_loop.quit();
    }
    // A signal that stops the run arrived.
    void interrupt(int signal)
    {
        if (m_interruptedBy == 0) {
            m_interruptedBy = signal;
            endEarly();
        }
    }
    // Tells why the output could not be written, and sets the status that says so: none for
    // a pipe that nobody reads any more, whose status is that of a process SIGPIPE ends.
    void tellOutputFailure();
    void stop();

    std::vector<std::string> m_arguments;
    TerminalStreams m_streams;
    TerminalSinks m_sinks;
    RunOutput m_output;
    const bool m_outIsTerminal;
    const SigpipeIgnored m_sigpipeIgnored;
    // The notification window of the run and its one-second tick, as in the dialog.
    SocketHost m_host;
    QEventLoop m_loop;
    std::vector<AskedQuestion> m_lineQuestions; // those of the command line
    std::size_t m_lineRead = 0;                 // of m_lineQuestions
    std::deque<QuestionStream> m_files;         // those not read to their end yet
    // Watches the first file while it has nothing to read yet (a pipe whose writer is
    // slow): the run reads on once it has.
    std::unique_ptr<QSocketNotifier> m_inputReady;
    bool m_allRead = false; // every question of the run has been read
    // The questions in flight and those free for the next ones.
    std::deque<TerminalQuestion> m_questions;
    std::vector<TerminalQuestion*> m_freeQuestions;
    // After the questions, so that it goes first: a question it still held would be
    // abandoned by the engine's end. A run that ends early ends it first, so that no
    // question it holds completes when the sockets stop.
    std::optional<QueryEngine> m_engine;
    RetryTicker m_ticker; // drives the tries of the engine's pooled questions
    EngineLimits m_limits;
    std::chrono::steady_clock::time_point (*const m_clock)(); // the engine's clock
    std::optional<ReorderBuffer> m_reorder;                   // --ordered
    std::optional<RatePacer> m_pacer;                         // --rate
    QTimer m_paceTimer; // refills once --rate lets the next question start
    RunSummary m_summary;
    bool m_ordered = false;                     // --ordered
    uint32_t m_rate = 0;                        // --rate; 0: none
    bool m_summaryWanted = false;               // --stats, or standard error is a terminal
    std::unique_ptr<TerminalServer> m_resolver; // the name server's lookup, kept once it is done
    QueryServer m_server;
    Presentation m_presentation = Presentation::Full;
    bool m_recursion = true;
    std::size_t m_sent = 0; // the questions read, each sent once read
    std::size_t m_answered = 0;
    std::size_t m_failed = 0;
    std::unique_ptr<Progress> m_progress;
    bool m_refillPosted = false;  // a refill waits in the loop's queue
    bool m_writePosted = false;   // a write of the gathered blocks waits in the loop's queue
    bool m_inFlightGiven = false; // -j set the questions in flight
    bool m_ending = false;        // a signal or the output ended the run early
    int m_interruptedBy = 0;      // the signal that stopped the run; 0: none
    int m_status = 0;
};

QueryServer TerminalQuestion::server() const
{
    return m_session.server();
}

void TerminalQuestion::complete(QueryAnswer& answer)
{
    m_session.completed(*this, answer);
}

bool TerminalSession::prepare()
{
    const CommandLine line = parseCommandLine(m_arguments);
    if (!line.error.empty()) {
        return usageError(line.error);
    }
    if (line.action == CommandLine::Action::Help) {
        return print(usageText());
    }
    if (line.action == CommandLine::Action::Version) {
        return print(versionText());
    }
    // A settings file that cannot be read leaves the defaults in use, as in the dialog.
    if (const std::optional<std::string> failure = loadSettings()) {
        std::fprintf(m_streams.err, "dromble: %s\n", failure->c_str());
    }
    m_limits = engineLimits(settings);
    if (line.inFlight != 0) {
        m_limits.inFlight = line.inFlight;
        m_inFlightGiven = true;
    }
    // A limit of 0 would start no question at all: one at a time, then.
    if (m_limits.inFlight == 0) {
        m_limits.inFlight = 1;
    }
    if (line.seconds != 0) {
        m_limits.seconds = int16_t(line.seconds);
    }
    // The terminal asks again for want of a reply, three times by default, through the
    // engine's pool of sockets.
    m_limits.tries = line.tries != 0       ? line.tries
                     : settings.Tries != 0 ? settings.Tries
                                           : DefaultTerminalTries;
    m_limits.pooled = true;
    m_ordered = line.ordered;
    m_rate = line.rate;
    m_summaryWanted = line.stats || m_streams.progress;
    m_presentation = line.presentation;
    m_recursion = line.recursion;
    m_lineQuestions = line.questions;
    if (!openFiles(line)) {
        return false;
    }
    const std::string text = serverText(line);
    if (text.empty()) {
        return usageError("no name server: give @SERVER, set Nameserver in " +
                          Profile::settingsPath() + ", or list one in " + resolvConfPath());
    }
    const ServerText server = parseServerText(text);
    if (!server.problem.empty()) {
        return usageError(server.problem);
    }
    m_server.port = server.port != 0 ? server.port : line.port != 0 ? line.port : DnsPort;
    m_server.transport = line.transport;
    // The lines of the files are read once the run is sure to go on: a usage error stays
    // the one line of a run that sends nothing.
    return startSockets() && resolveServer(server.host, line.family);
}

bool TerminalSession::openFiles(const CommandLine& line)
{
    const AddressQuestion addresses = line.presentation == Presentation::Classic
                                          ? AddressQuestion::Dialog
                                          : AddressQuestion::Typed;
    for (const QuestionFile& file : line.files) {
        std::string reason;
        std::optional<QuestionStream> stream =
            openQuestionStream(file.path, {file.typeCode, file.qclass, addresses}, reason);
        if (!stream) {
            return usageError("cannot read " + questionFileName(file.path) + ": " + reason);
        }
        m_files.push_back(std::move(*stream));
    }
    return true;
}

bool TerminalSession::nextQuestion(AskedQuestion& asked)
{
    if (m_lineRead < m_lineQuestions.size()) {
        asked = std::move(m_lineQuestions[m_lineRead++]);
        return true;
    }
    while (!m_files.empty()) {
        std::string problem;
        const QuestionStream::Step step = m_files.front().next(asked, problem);
        // The notifier stands only while the run waits for the file: a refill that found
        // its lines first takes its place.
        if (step != QuestionStream::Step::Waiting && m_inputReady) {
            m_inputReady->setEnabled(false);
        }
        switch (step) {
        case QuestionStream::Step::Question:
            return true;
        case QuestionStream::Step::Problem:
            tellProblem(problem);
            break;
        case QuestionStream::Step::End:
            m_inputReady.reset(); // before the descriptor it watches closes
            m_files.pop_front();  // its descriptor and its buffer go
            break;
        case QuestionStream::Step::Waiting:
            waitForInput(m_files.front().descriptor());
            return false;
        }
    }
    m_allRead = true;
    m_progress->setTotal(m_sent);
    // The count with its total, at once when every question has already completed: the
    // last completion could not say it was the last.
    m_progress->update(m_answered, m_failed, std::chrono::steady_clock::now());
    return false;
}

void TerminalSession::waitForInput(int descriptor)
{
    if (!m_inputReady || m_inputReady->socket() != descriptor) {
        m_inputReady = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(m_inputReady.get(), &QSocketNotifier::activated, m_inputReady.get(),
                         [this] {
                             m_inputReady->setEnabled(false);
                             refill();
                         });
    }
    m_inputReady->setEnabled(true);
}

void TerminalSession::tellProblem(const std::string& problem)
{
    m_progress->erase();
    std::fprintf(m_streams.err, "dromble: %s\n", problem.c_str());
    m_status = std::max(m_status, 1);
}

std::string TerminalSession::serverText(const CommandLine& line) const
{
    if (line.server) {
        return std::string(trimmedBlanks(*line.server));
    }
    if (const std::string_view saved = trimmedBlanks(savedNameServer()); !saved.empty()) {
        return std::string(saved);
    }
    return systemNameServer();
}

bool TerminalSession::startSockets()
{
    if (!m_host.startSockets()) {
        std::fprintf(m_streams.err, "dromble: cannot start the sockets interface: %s\n",
                     errorName(sock::lastError()));
        m_status = 1;
        return false;
    }
    // Without the tick no time-out could end a question that gets no answer.
    if (!m_host.startTick()) {
        std::fputs("dromble: Out of Timers\n", m_streams.err);
        m_status = 1;
        return false;
    }
    return true;
}

bool TerminalSession::resolveServer(const std::string& host, ServerFamily family)
{
    TerminalServer* server = new (std::nothrow) TerminalServer(m_loop);
    if (server == nullptr) {
        return usageError("name server not found: " + host + ": " + errorName(err::NoBufs));
    }
    server->resolve(host.c_str(), timeoutSeconds(settings.InitialTimeout));
    // A lookup the platform refuses has ended inside resolve().
    if (!server->done) {
        m_loop.exec();
    }
    m_resolver.reset(server);
    if (server->outcome != 0) {
        return usageError("name server not found: " + host + ": " + errorName(server->outcome));
    }
    // The system's lookup gives the addresses of both families; -4 and -6 pick among them.
    const int wanted = family == ServerFamily::Ipv4   ? AF_INET
                       : family == ServerFamily::Ipv6 ? AF_INET6
                                                      : AF_UNSPEC;
    m_server.address = server->firstAddress(wanted);
    if (familyOf(m_server.address) == AF_UNSPEC && wanted != AF_UNSPEC) {
        return usageError(std::string("the name server has no ") +
                          (wanted == AF_INET ? "IPv4 address (-4): " : "IPv6 address (-6): ") +
                          host);
    }
    return true;
}

void TerminalSession::ask()
{
    keepInFlightWithinLimits();
    m_engine->configure(m_limits);
    if (m_ordered) {
        m_reorder.emplace(ReorderFactor * m_limits.inFlight);
    }
    if (m_rate != 0) {
        m_pacer.emplace(m_rate, m_clock());
    }
    // While a file is read, the number of questions is known only once it has ended.
    m_progress = std::make_unique<Progress>(
        m_streams.err, m_streams.progress,
        m_files.empty() ? std::optional<std::size_t>(m_lineQuestions.size()) : std::nullopt);
    const auto started = std::chrono::steady_clock::now();
    {
        const StopSignals stopSignals([this](int signal) { interrupt(signal); });
        refill();
        if (!m_ending && !finished()) {
            m_loop.exec();
        }
        m_paceTimer.stop();
        if (m_reorder) {
            // Blocks that wait for a question that never completed still go, in order.
            m_reorder->drain(m_output.pending());
        }
        writeOutput();
        m_summary.dropped(m_engine->droppedReplies());
        // The questions still in flight are abandoned: none of them completes any more.
        m_ticker.follow(nullptr);
        m_engine.reset();
    }
    m_progress->erase();
    stop();
    if (m_summaryWanted && questionsRead() > 1) {
        std::fprintf(m_streams.err, "dromble: %s\n",
                     m_summary.line(std::chrono::steady_clock::now() - started).c_str());
    }
    if (m_interruptedBy != 0) {
        std::fprintf(m_streams.err, "dromble: interrupted: %zu of %zu answered\n", m_answered,
                     questionsRead());
        m_status = SignalStatusBase + m_interruptedBy;
    }
    tellOutputFailure();
}

void TerminalSession::tellOutputFailure()
{
    if (m_output.failure() == EPIPE) {
        m_status = SignalStatusBase + SIGPIPE;
    } else if (m_output.failure() != 0) {
        std::fprintf(m_streams.err, "dromble: cannot write the output: %s\n",
                     std::strerror(m_output.failure()));
        m_status = std::max(m_status, 1);
    }
}

void TerminalSession::keepInFlightWithinLimits()
{
    // Beyond the engine's ceiling, questions would wait inside the engine, and those past
    // its waiting list would fail: the run keeps its own questions until a slot is free.
    const uint16_t wanted = m_limits.inFlight;
    uint16_t questions = std::min(wanted, MaxQueries);
    std::string reason = "the most the engine keeps in flight";
    const InFlightFit fit = fitInFlight(questions);
    if (fit.questions < questions) {
        questions = fit.questions;
        reason = "the process may open " + std::to_string(fit.files) + " files (ulimit -n)";
    }
    if (questions == wanted) {
        return;
    }
    std::fprintf(m_streams.err, "dromble: at most %u question%s in flight, not the %u of %s: %s\n",
                 unsigned(questions), questions == 1 ? "" : "s", unsigned(wanted),
                 m_inFlightGiven ? "-j" : "MaxResolvers", reason.c_str());
    m_limits.inFlight = questions;
}

std::size_t TerminalSession::startable() const
{
    const std::size_t busy = std::size_t(m_engine->inFlight()) + m_engine->waiting();
    std::size_t free = m_engine->limit() > busy ? m_engine->limit() - busy : 0;
    if (m_reorder) {
        free = std::min(free, m_reorder->room(m_sent));
    }
    return free;
}

void TerminalSession::refill()
{
    m_refillPosted = false;
    if (m_ending || !m_engine || m_allRead) {
        return;
    }
    const std::size_t free = startable();
    const std::size_t granted = m_pacer ? m_pacer->take(m_clock(), free) : free;
    AskedQuestion asked;
    std::size_t started = 0;
    for (; started < granted && !m_ending && nextQuestion(asked); ++started) {
        send(std::move(asked));
    }
    if (m_pacer && started < granted) {
        m_pacer->giveBack(granted - started);
    }
    m_ticker.kick();
    if (finished()) {
        m_loop.quit();
    } else if (granted < free && !m_allRead && !m_ending &&
               !(m_inputReady && m_inputReady->isEnabled())) {
        // The pace holds the next question back until its time.
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(m_pacer->nextAt() - m_clock());
        m_paceTimer.start(std::max(wait, std::chrono::milliseconds(1)));
    }
}

void TerminalSession::send(AskedQuestion asked)
{
    TerminalQuestion* question = nullptr;
    if (m_freeQuestions.empty()) {
        question = &m_questions.emplace_back(*this);
    } else {
        question = m_freeQuestions.back();
        m_freeQuestions.pop_back();
    }
    question->take(std::move(asked), m_sent++, m_recursion);
    writeLog(queryLine(question->asked()).c_str());
    m_summary.sent();
    m_engine->submit(*question);
}

void TerminalSession::completed(TerminalQuestion& question, const QueryAnswer& answer)
{
    for (const std::string& line : answer.classic.lines) {
        writeLog(line.c_str());
    }
    writeLog(completeLine(answer.code, question.name).c_str());
    if (m_ending) {
        return;
    }
    // The classic lines judge a reply as they always did; the other presentations by all it
    // holds, so that records of another class or of a type the classic lines do not show
    // (CH TXT, URI) are answers.
    int16_t code = 0;
    if (m_reorder) {
        std::string block;
        code = appendAnswerBlock(block, m_presentation, question.asked(), answer, question.notes);
        m_reorder->put(question.number(), std::move(block), m_output.pending());
    } else {
        code = appendAnswerBlock(m_output.pending(), m_presentation, question.asked(), answer,
                                 question.notes);
    }
    // The question is done with: it serves the next one.
    question.notes.clear();
    m_freeQuestions.push_back(&question);
    m_summary.count(answer, code);
    ++m_answered;
    if (code != 0) {
        ++m_failed;
        m_status = std::max(m_status, 1);
    }
    // With --ordered, the block may wait for an earlier question's.
    const bool blocksReady = !m_output.pending().empty();
    if (blocksReady && m_outIsTerminal) {
        // A terminal shows each block at once, where the progress count stood.
        m_progress->erase();
        writeOutput();
    } else if (blocksReady && !m_writePosted) {
        // Every block that completes in this turn of the loop goes out with this one, in one
        // write, once the loop has taken every reply that waits; posted before the refill,
        // the write comes before the next questions are sent.
        m_writePosted = true;
        QMetaObject::invokeMethod(
            &m_host.window(),
            [this] {
                m_writePosted = false;
                writeOutput();
            },
            Qt::QueuedConnection);
    }
    if (m_ending) {
        return;
    }
    m_progress->update(m_answered, m_failed, std::chrono::steady_clock::now());
    // The next questions take the slots that completions free once the loop has taken
    // every reply that waits: a burst of questions wakes the name server once, where one
    // question after each reply would wake it every time.
    if (!m_allRead) {
        if (!m_refillPosted) {
            m_refillPosted = true;
            QMetaObject::invokeMethod(
                &m_host.window(), [this] { refill(); }, Qt::QueuedConnection);
        }
    } else if (finished()) {
        m_loop.quit();
    }
}

void TerminalSession::writeOutput()
{
    if (!m_output.pending().empty() && !m_output.flush()) {
        endEarly();
    }
}

void TerminalSession::stop()
{
    if (!m_host.socketsStarted()) {
        return;
    }
    m_ticker.follow(nullptr);
    m_engine.reset();
    m_host.stop();
    m_resolver.reset();
}

TerminalRun::TerminalRun(std::vector<std::string> arguments, TerminalStreams streams,
                         const EngineSeams& seams)
    : m_session(std::make_unique<TerminalSession>(std::move(arguments), streams, seams))
{
}

TerminalRun::~TerminalRun() = default;

bool TerminalRun::prepare()
{
    return m_session->prepare();
}

void TerminalRun::ask()
{
    m_session->ask();
}

int TerminalRun::exitStatus() const
{
    return m_session->exitStatus();
}

void chooseTerminalEventLoop()
{
    qputenv("QT_NO_GLIB", "1");
}

int runTerminal(int argc, char** argv)
{
    chooseTerminalEventLoop();
    QCoreApplication application(argc, argv);
    TerminalRun run(std::vector<std::string>(argv + 1, argv + argc),
                    {stdout, stderr, ::isatty(STDERR_FILENO) == 1});
    if (run.prepare()) {
        run.ask();
    }
    return run.exitStatus();
}
