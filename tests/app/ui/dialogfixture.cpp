#include "tests/app/ui/dialogfixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <netdb.h>
#include <strings.h>
#include <unistd.h>

#include "app/appsinks.h"
#include "app/sockethost.h"
#include "app/systemnameserver.h"
#include "dns/engineseams.h"
#include "net/platform/hostlookup.h"
#include "net/resolver.h"
#include "tests/support/pump.h"

namespace hostseam {
namespace {

std::string ownName; // written on the GUI thread before any lookup runs
std::atomic<bool> ownNameFails{false};
std::mutex slowMutex;
std::condition_variable slowChanged;
// Set by releaseSlowLookups until the next install(), so that a lookup whose worker comes
// to the wait only after the release is not held up either.
bool slowReleased = false;

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int notFound(hostent** result, int* hostError)
{
    *result = nullptr;
    *hostError = HOST_NOT_FOUND;
    return 0;
}

int lookup(const char* name, hostent* entry, char* buffer, std::size_t size, hostent** result,
           int* hostError)
{
    const std::string asked(name);
    if (strcasecmp(name, "localhost") == 0 || (asked == ownName && !ownNameFails)) {
        return gethostbyname_r("localhost", entry, buffer, size, result, hostError);
    }
    if (endsWith(asked, ".slow.test")) {
        std::unique_lock<std::mutex> lock(slowMutex);
        // The deadline only guards against a hang: the release comes at the latest when
        // the test ends.
        if (!slowChanged.wait_for(lock, std::chrono::seconds(30), [] { return slowReleased; })) {
            ADD_FAILURE() << "the slow lookup of " << asked << " was never released";
        }
    }
    return notFound(result, hostError);
}

} // namespace

void install()
{
    ownName = ownHostName();
    ownNameFails = false;
    {
        std::lock_guard<std::mutex> lock(slowMutex);
        slowReleased = false;
    }
    sock::installHostLookupSeams({lookup, nullptr});
}

void uninstall()
{
    releaseSlowLookups();
    sock::installHostLookupSeams({});
}

void releaseSlowLookups()
{
    std::lock_guard<std::mutex> lock(slowMutex);
    slowReleased = true;
    slowChanged.notify_all();
}

void failOwnHostName(bool fail)
{
    ownNameFails = fail;
}

std::string ownHostName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

} // namespace hostseam

int requestedTimerInterval = 0;

namespace {

// The lines of `text` that end in `lineEnd`, without it; a last line without one is left
// out.
std::vector<std::string> wholeLines(const std::string& text, const std::string& lineEnd)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find(lineEnd); end != std::string::npos;
         end = text.find(lineEnd, start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + lineEnd.size();
    }
    return lines;
}

// The test timer never fires by itself: the dialog's ticks come from tickTimer().
int recordTimer(QObject&, int milliseconds)
{
    requestedTimerInterval = milliseconds;
    return TestTimerId;
}

} // namespace

void DialogTest::SetUp()
{
    ASSERT_TRUE(configFolder.valid());
    ASSERT_TRUE(workFolder.valid());
    m_savedSettings = settings;
    configHome =
        std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", configFolder.path().string());
    workingDirectory = std::make_unique<testsupport::ScopedCwd>(workFolder.path());
    nameServer.script = [this](const Responder::Datagram& question) {
        nameServer.reply(question, answerTo(question.data));
    };
    hostseam::install();
    installStartupSeams({recordTimer, nullptr});
    m_resolvConf = (workFolder.path() / "resolv.conf").string();
    installSystemNameServerSeams({.resolvConfPath = m_resolvConf.c_str()});
}

void DialogTest::TearDown()
{
    dialog.reset();
    // Shutdown cancelled every lookup, and the resolved server went with the dialog: no
    // resolver is left to report to a controller that is gone.
    EXPECT_EQ(resolverRegistry.count, 0);
    hostseam::uninstall();
    installSystemNameServerSeams({});
    installStartupSeams({});
    settings = m_savedSettings;
    workingDirectory.reset();
    configHome.reset();
}

void DialogTest::writeSettingsFile(const std::string& text)
{
    testsupport::writeBytes(configFolder.path() / "Dromble.ini", text);
}

void DialogTest::writeResolvConf(const std::string& text)
{
    testsupport::writeBytes(m_resolvConf, text);
}

void DialogTest::openDialog()
{
    openDialogWith(EngineSeams{.questionPort = nameServer.port()});
}

void DialogTest::openDialogWith(const EngineSeams& seams)
{
    dialog = std::make_unique<LookupDialog>(seams);
    dialog->initialise();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The lookup of the local host's name, started by initialise, has ended.
    ASSERT_TRUE(pumpUntil([] { return resolverRegistry.count == 0; }));
}

void DialogTest::closeDialog()
{
    dialog->layout().close->click();
    dialog.reset();
}

void DialogTest::typeServer(const std::string& text)
{
    QLineEdit* edit = dialog->layout().nameServer->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(text.c_str()));
}

void DialogTest::typeName(const std::string& text)
{
    QLineEdit* edit = dialog->layout().name;
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(text.c_str()));
}

void DialogTest::pickType(int row)
{
    dialog->layout().type->setCurrentIndex(row);
}

void DialogTest::pressLookup()
{
    dialog->layout().lookup->click();
}

std::string DialogTest::transcript() const
{
    return std::string(dialog->sinks().transcript().text());
}

std::vector<std::string> DialogTest::transcriptLines() const
{
    return wholeLines(transcript(), "\r\n");
}

bool DialogTest::hasLine(const std::string& line) const
{
    for (const std::string& each : transcriptLines()) {
        if (each == line) {
            return true;
        }
    }
    return false;
}

bool DialogTest::waitForLine(const std::string& line)
{
    const bool found = pumpUntil([&] { return hasLine(line); });
    if (!found) {
        ADD_FAILURE() << "no line \"" << line << "\" in the transcript:\n" << transcript();
    }
    return found;
}

bool DialogTest::boxShowsTranscript()
{
    const QPlainTextEdit& box = *dialog->layout().results;
    const auto expected = [this] {
        return QString::fromStdString(transcript())
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    const bool shown = pumpUntil([&] { return box.toPlainText() == expected(); });
    if (!shown) {
        ADD_FAILURE() << "the results box shows:\n"
                      << box.toPlainText().toStdString() << "\nthe transcript is:\n"
                      << transcript();
    }
    return shown;
}

void DialogTest::tickTimer()
{
    QTimerEvent tick(dialog->timerId());
    QCoreApplication::sendEvent(dialog.get(), &tick);
}

std::string DialogTest::settingsFileText() const
{
    return testsupport::readBytes(configFolder.path() / "Dromble.ini");
}

std::string DialogTest::logText() const
{
    return testsupport::readBytes(workFolder.path() / "DROMBLE.LOG");
}

std::vector<std::string> DialogTest::logLines() const
{
    return wholeLines(logText(), "\n");
}

void whileModal(const std::function<void(QWidget& modal)>& inside)
{
    auto* watch = new QTimer;
    QObject::connect(watch, &QTimer::timeout, [watch, inside] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = dynamic_cast<QDialog*>(modal);
        if (box == nullptr || dynamic_cast<LookupDialog*>(modal) != nullptr) {
            return;
        }
        watch->stop();
        watch->deleteLater();
        inside(*box);
        if (box->isVisible()) {
            box->reject();
        }
    });
    watch->start(5);
}
