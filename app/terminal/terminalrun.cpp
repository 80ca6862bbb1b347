#include "app/terminal/terminalrun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <new>
#include <utility>

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include "app/appsinks.h"
#include "app/bytetext.h"
#include "app/debuglog.h"
#include "app/inifile.h"
#include "app/lookup.h"
#include "app/question.h"
#include "app/settingsfile.h"
#include "app/sockethost.h"
#include "app/systemnameserver.h"
#include "app/terminal/commandline.h"
#include "app/terminal/filelimit.h"
#include "app/terminal/progress.h"
#include "app/terminal/questionfile.h"
#include "app/terminal/usage.h"
#include "core/errcodes.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/sinks.h"
#include "dns/query.h"
#include "net/platform/sockapi.h"
#include "net/resolver.h"
#include "wire/recordtypes.h"

namespace {

constexpr int UsageStatus = 2;

// What a question's block holds at first: room for the lines of a usual answer.
constexpr std::size_t BlockRoom = 256;

// Appends a transcript line as the terminal shows it: as the dialog shows it, with LF for
// each CR LF, the line's own (as in the "Complete:" line, which the dialog thus follows
// with an empty line) and the one that ends it.
void appendLine(std::string& block, std::string_view line)
{
    for (std::size_t feed; (feed = line.find("\r\n")) != std::string_view::npos;) {
        block.append(line.substr(0, feed)).push_back('\n');
        line.remove_prefix(feed + 2);
    }
    block.append(line).push_back('\n');
}

} // namespace

// One question of the run, with the lines it has gathered so far. Owned by the session
// for the whole run.
class TerminalQuestion final : public QueryRequest {
public:
    TerminalQuestion(TerminalSession& session, AskedQuestion asked)
        : QueryRequest(nullptr, asked.typeCode), m_session(session), m_asked(std::move(asked))
    {
        name = m_asked.name.c_str();
        qclass = m_asked.qclass;
    }

    QueryServer server() const override;
    void note(const char* line) override { say(line); }
    // Takes the reply's lines into the block, then hands the question to the session.
    void complete(QueryAnswer& answer) override;

    // Writes a transcript line of the question to the debug log and to its block.
    void say(const char* line)
    {
        writeLog(line);
        appendLine(block, line);
    }

    const AskedQuestion& asked() const { return m_asked; }
    std::string block; // the transcript lines so far, each ending in LF

private:
    TerminalSession& m_session;
    const AskedQuestion m_asked;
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
        appendLine(line, text);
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
          m_outIsTerminal(::isatty(::fileno(streams.out)) == 1), m_engine({}, seams)
    {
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
    void completed(TerminalQuestion& question, int16_t code);
    // The resolved name server, which every question goes to (asked only once it is).
    QueryServer server() const { return {.address = m_resolver->socketAddress}; }

private:
    // Ends the run with a usage error: one line, status 2.
    bool usageError(const std::string& what)
    {
        std::fprintf(m_streams.err, "dromble: %s\n", what.c_str());
        m_status = UsageStatus;
        return false;
    }
    // Prints a text on standard output and ends the run with status 0.
    bool print(const std::string& text)
    {
        std::fputs(text.c_str(), m_streams.out);
        std::fflush(m_streams.out);
        return false;
    }
    // Reads every file of questions after those of the command line: false, with the usage
    // error told, for a file that cannot be read.
    bool readFiles(const CommandLine& line);
    // The name server's text: @SERVER, else Nameserver, else the system's.
    std::string serverText(const CommandLine& line) const;
    bool startSockets();
    bool resolveServer(const std::string& text);
    // Lowers the questions in flight, saying so in one line, to the most the engine holds
    // at once and to what the limit of open files lets the sockets of the questions in
    // flight have, once raised as far as it can be.
    void keepInFlightWithinLimits();
    // Hands the engine questions while it has a free slot: the engine's limit is the run's
    // one admission control, and the rest of the run's questions wait here, not in the
    // engine's list.
    void refill();
    void sendNext();
    void stop();

    std::vector<std::string> m_arguments;
    TerminalStreams m_streams;
    TerminalSinks m_sinks;
    const bool m_outIsTerminal;
    // The notification window of the run and its one-second tick, as in the dialog.
    SocketHost m_host;
    QEventLoop m_loop;
    std::vector<AskedQuestion> m_asked;
    std::vector<std::string> m_problems; // the bad lines of the files
    std::deque<TerminalQuestion> m_questions;
    // After the questions, so that it goes first: a question it still held would be
    // abandoned by the engine's end.
    QueryEngine m_engine;
    EngineLimits m_limits;
    std::unique_ptr<TerminalServer> m_resolver; // the name server's lookup, kept once it is done
    // The blocks of questions already printed, emptied, for the next questions to fill.
    std::vector<std::string> m_spareBlocks;
    std::size_t m_sent = 0;
    std::size_t m_answered = 0;
    std::size_t m_failed = 0;
    std::unique_ptr<Progress> m_progress;
    bool m_refillPosted = false;  // a refill waits in the loop's queue
    bool m_inFlightGiven = false; // -j set the questions in flight
    int m_status = 0;
};

QueryServer TerminalQuestion::server() const
{
    return m_session.server();
}

void TerminalQuestion::complete(QueryAnswer& answer)
{
    for (const std::string& line : answer.classic.lines) {
        say(line.c_str());
    }
    m_session.completed(*this, answer.code);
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
    m_asked = line.questions;
    if (!readFiles(line)) {
        return false;
    }
    const std::string server = serverText(line);
    if (server.empty()) {
        return usageError("no name server: give @SERVER, set Nameserver in " +
                          Profile::settingsPath() + ", or list one in " + resolvConfPath());
    }
    if (const char* problem = serverTextProblem(server)) {
        return usageError(problem + server);
    }
    if (!startSockets() || !resolveServer(server)) {
        return false;
    }
    // The bad lines of the files are told once the run is sure to go on: a usage error
    // stays the one line of a run that sends nothing.
    for (const std::string& problem : m_problems) {
        std::fprintf(m_streams.err, "dromble: %s\n", problem.c_str());
    }
    if (!m_problems.empty()) {
        m_status = 1;
    }
    return true;
}

bool TerminalSession::readFiles(const CommandLine& line)
{
    FileQuestions read;
    read.questions = std::move(m_asked);
    for (const QuestionFile& file : line.files) {
        std::string reason;
        const std::optional<std::string> text = readQuestionFile(file.path, reason);
        if (!text) {
            return usageError("cannot read " + questionFileName(file.path) + ": " + reason);
        }
        readQuestionLines(*text, questionFileName(file.path), file.typeCode, read);
    }
    m_problems = std::move(read.problems);
    m_asked = std::move(read.questions);
    return true;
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

bool TerminalSession::resolveServer(const std::string& text)
{
    TerminalServer* server = new (std::nothrow) TerminalServer(m_loop);
    if (server == nullptr) {
        return usageError("name server not found: " + text + ": " + errorName(err::NoBufs));
    }
    server->resolve(text.c_str(), timeoutSeconds(settings.InitialTimeout));
    // A lookup the platform refuses has ended inside resolve().
    if (!server->done) {
        m_loop.exec();
    }
    if (server->outcome != 0) {
        const int16_t outcome = server->outcome;
        delete server;
        return usageError("name server not found: " + text + ": " + errorName(outcome));
    }
    m_resolver.reset(server);
    return true;
}

void TerminalSession::ask()
{
    keepInFlightWithinLimits();
    m_engine.configure(m_limits);
    m_progress = std::make_unique<Progress>(m_streams.err, m_streams.progress, m_asked.size());
    refill();
    if (m_answered < m_asked.size()) {
        m_loop.exec();
    }
    m_progress->erase();
    stop();
    // Answers that never reached the output (a full disk, a closed file) are no success.
    if (std::fflush(m_streams.out) != 0 || std::ferror(m_streams.out) != 0) {
        std::fprintf(m_streams.err, "dromble: cannot write the output: %s\n", std::strerror(errno));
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

void TerminalSession::refill()
{
    m_refillPosted = false;
    while (m_sent < m_asked.size() && m_engine.inFlight() + m_engine.waiting() < m_engine.limit()) {
        sendNext();
    }
}

void TerminalSession::sendNext()
{
    TerminalQuestion& question = m_questions.emplace_back(*this, std::move(m_asked[m_sent++]));
    // A block that has been printed serves again; a new one has room for the usual lines.
    if (!m_spareBlocks.empty()) {
        question.block = std::move(m_spareBlocks.back());
        m_spareBlocks.pop_back();
    } else {
        question.block.reserve(BlockRoom);
    }
    const char* query = queryLine(question.asked());
    writeLog(query);
    appendLine(question.block, query);
    m_engine.submit(question);
}

void TerminalSession::completed(TerminalQuestion& question, int16_t code)
{
    const char* complete = completeLine(code, question.name);
    writeLog(complete);
    // The line's own CR LF gives the empty line that follows each question's lines.
    appendLine(question.block, complete);
    if (m_outIsTerminal) {
        m_progress->erase();
    }
    std::fwrite(question.block.data(), 1, question.block.size(), m_streams.out);
    question.block.clear();
    m_spareBlocks.push_back(std::move(question.block));
    ++m_answered;
    if (code != 0) {
        ++m_failed;
        m_status = std::max(m_status, 1);
    }
    m_progress->update(m_answered, m_failed, std::chrono::steady_clock::now());
    // The next questions take the slots that completions free once the loop has taken
    // every reply that waits: a burst of questions wakes the name server once, where one
    // question after each reply would wake it every time.
    if (m_sent < m_asked.size()) {
        if (!m_refillPosted) {
            m_refillPosted = true;
            QMetaObject::invokeMethod(
                &m_host.window(), [this] { refill(); }, Qt::QueuedConnection);
        }
    } else if (m_answered == m_asked.size()) {
        m_loop.quit();
    }
}

void TerminalSession::stop()
{
    if (!m_host.socketsStarted()) {
        return;
    }
    std::fflush(m_streams.out);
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
    // Written by whole blocks: a pipe or a file takes them in large pieces.
    if (::isatty(STDOUT_FILENO) != 1) {
        static char buffer[1 << 16];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    }
    TerminalRun run(std::vector<std::string>(argv + 1, argv + argc),
                    {stdout, stderr, ::isatty(STDERR_FILENO) == 1});
    if (run.prepare()) {
        run.ask();
    }
    return run.exitStatus();
}
