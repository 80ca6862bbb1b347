#include "bench/dialogdriver.h"

#include <cstdio>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/appsinks.h"
#include "app/ui/lookupdialog.h"
#include "bench/eventloop.h"
#include "bench/firstpaint.h"
#include "dns/engineseams.h"
#include "net/resolver.h"

namespace {

constexpr int AddressRow = 0; // "Address (A)" in the Type list
constexpr std::chrono::seconds HangGuard{300};
// Far longer than the frame within which the box follows the transcript.
constexpr std::chrono::seconds BoxGuard{10};

// The server is the default name server, as a user's settings name it: the dialog starts
// with it and never reads the system's resolver configuration for one.
std::string settingsText(const std::string& server, long resolvers)
{
    return "[Settings]\r\nNameserver=" + server + "\r\nMaxResolvers=" + std::to_string(resolvers) +
           "\r\n";
}

// The transcript as the box shows it: each CR LF a line break.
std::string asShown(std::string_view transcript)
{
    std::string text;
    text.reserve(transcript.size());
    for (std::size_t i = 0; i < transcript.size(); ++i) {
        if (transcript[i] == '\r' && i + 1 < transcript.size() && transcript[i + 1] == '\n') {
            continue;
        }
        text.push_back(transcript[i]);
    }
    return text;
}

} // namespace

DialogDriver::DialogDriver(const std::string& server, long port, const std::string& name,
                           long resolvers)
    : m_config(settingsText(server, resolvers)), m_name(name), m_answerStart(name + "\tA\t")
{
    m_dialog = std::make_unique<LookupDialog>(EngineSeams{.questionPort = uint16_t(port)});
    // The dialog has installed its own sinks: every line goes on to them through these.
    m_dialogSinks = &m_dialog->sinks();
    installSinks(this);
}

DialogDriver::~DialogDriver()
{
    m_dialog->layout().close->click();
    m_dialog.reset();
}

bool DialogDriver::open()
{
    if (!m_config.valid()) {
        std::fprintf(stderr, "the settings folder could not be made\n");
        return false;
    }
    m_dialog->initialise();
    if (!showAndWaitForFirstPaint(*m_dialog)) {
        std::fprintf(stderr, "the dialog was never drawn\n");
        return false;
    }
    return true;
}

bool DialogDriver::prepare()
{
    m_dialog->layout().type->setCurrentIndex(AddressRow);
    m_dialog->layout().name->setText(QString::fromStdString(m_name));
    if (!runUntil([] { return resolverRegistry.count == 0; }, HangGuard)) {
        std::fprintf(stderr, "the lookup of the local host's name never ended\n");
        return false;
    }
    return true;
}

void DialogDriver::pressLookup()
{
    m_dialog->layout().lookup->click();
}

bool DialogDriver::finishQuestions(const std::function<bool()>& also)
{
    return runUntil(
        [&] { return lookupsIdle(m_dialog->controller(), m_dialog->engine()) && also(); },
        HangGuard);
}

std::string_view DialogDriver::transcript() const
{
    return m_dialog->sinks().transcript().text();
}

bool DialogDriver::boxShowsTranscript()
{
    const QPlainTextEdit& box = *m_dialog->layout().results;
    const std::string expected = asShown(transcript());
    // The box changes at most once a frame: the loop waits for the change that is due.
    if (runUntil([&] { return box.toPlainText().toStdString() == expected; }, BoxGuard)) {
        return true;
    }
    std::fprintf(stderr, "the results box shows:\n%s\n-- the transcript is:\n%s\n",
                 box.toPlainText().toStdString().c_str(), expected.c_str());
    return false;
}

void DialogDriver::traceLine(const char* text)
{
    m_dialogSinks->traceLine(text);
}

bool DialogDriver::takesTraceLines() const
{
    return m_dialogSinks->takesTraceLines();
}

void DialogDriver::transcriptLine(const char* text)
{
    if (text != nullptr &&
        std::string_view(text).substr(0, m_answerStart.size()) == m_answerStart) {
        ++m_answered;
    }
    m_dialogSinks->transcriptLine(text);
}

void DialogDriver::offerNameServer(const char* name)
{
    m_dialogSinks->offerNameServer(name);
}
