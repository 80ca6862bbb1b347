// Start-up and shutdown of the main dialog, and the program's own start: the settings
// file written at every exit, the start-up lines of the debug log, a failed start of the
// sockets interface, the timer, "Out of Timers", the program without a display and where
// it finds its dialog module.
#include "tests/app/ui/dialogfixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>

#include "app/appsinks.h"
#include "app/inifile.h"
#include "app/lookup.h"
#include "app/sockethost.h"
#include "core/errcodes.h"
#include "net/platform/sockapi.h"
#include "net/resolver.h"
#include "net/sockets.h"
#include "tests/support/pump.h"
#include "tests/support/startfailures.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The dialog starts its timer before the sockets: when the timer fails, the sockets
// interface has not started (status 4 tells it had).
int refuseTimer(QObject&, int)
{
    if (sock::started() || notificationWindow() != nullptr) {
        std::_Exit(4);
    }
    return 0;
}

using StartupTest = DialogTest;

TEST_F(StartupTest, TheSettingsFileIsWrittenAtEveryShutdown)
{
    openDialog();
    closeDialog();
    EXPECT_EQ(settingsFileText(), "[Settings]\n"
                                  "InitialTimeout=120\n"
                                  "ClientTimeout=10\n"
                                  "MaxResolvers=5\n"
                                  "MaxItemsInList=20\n"
                                  "FileDebug=0\n"
                                  "Details=0\n"
                                  "Nameserver=\n");

    // Unchanged settings are written again; the empty default takes the box's text.
    openDialog();
    typeServer("127.0.0.1");
    closeDialog();
    EXPECT_NE(settingsFileText().find("Nameserver=127.0.0.1\n"), std::string::npos)
        << settingsFileText();
}

TEST_F(StartupTest, WithoutADefaultTheBoxStartsWithTheSystemsNameServerAndSavesIt)
{
    writeResolvConf("search example.test\nnameserver 127.0.0.1\nnameserver 192.0.2.1\n");
    openDialog();
    const QComboBox* servers = dialog->layout().nameServer;
    EXPECT_EQ(servers->itemText(0), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(servers->currentText(), QStringLiteral("127.0.0.1"));
    // The first Lookup goes to it without any typing in the Name Server box.
    typeName("example.test");
    pressLookup();
    ASSERT_TRUE(waitForLine("Complete: example.test"));
    EXPECT_EQ(nameServer.received.size(), 1u);
    closeDialog();
    EXPECT_NE(settingsFileText().find("\nNameserver=127.0.0.1\n"), std::string::npos)
        << settingsFileText();

    // The next run starts with the saved default, whatever the system lists by then.
    writeResolvConf("nameserver 192.0.2.1\n");
    openDialog();
    EXPECT_EQ(dialog->layout().nameServer->itemText(0), QStringLiteral("127.0.0.1"));
}

TEST_F(StartupTest, SaveMakesTheBoxsTextTheDefaultNameServer)
{
    writeSettingsFile("[Settings]\nNameserver=ns1\n[NameServers]\nNameserver-1=ns2\n");
    openDialog();
    typeServer("ns9.example.test");
    dialog->layout().save->click();
    EXPECT_NE(settingsFileText().find("Nameserver=ns9.example.test\n"), std::string::npos)
        << settingsFileText();
    // The list keeps the default it started with; the next shutdown writes the new one.
    EXPECT_EQ(dialog->layout().nameServer->itemText(0), QStringLiteral("ns1"));
    typeServer("other.example.test");
    closeDialog();
    EXPECT_NE(settingsFileText().find("Nameserver=ns9.example.test\n"), std::string::npos)
        << settingsFileText();
}

TEST_F(StartupTest, AServerTypedWithABlankIsSavedOnceAndKnownAtTheNextRun)
{
    openDialog();
    typeServer("127.0.0.1 ");
    typeName("example.test");
    pressLookup();
    ASSERT_TRUE(waitForLine("Complete: example.test"));
    dialog->layout().save->click();
    const std::string saved = settingsFileText();
    EXPECT_NE(saved.find("\nNameserver=127.0.0.1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nNameserver-1=127.0.0.1\n"), std::string::npos) << saved;
    dialog->layout().save->click();
    EXPECT_EQ(settingsFileText(), saved);
    closeDialog();
    EXPECT_EQ(settingsFileText(), saved);

    // The next run: the same server typed the same way is the one the history holds.
    openDialog();
    typeServer("127.0.0.1 ");
    typeName("example.test");
    pressLookup();
    ASSERT_TRUE(waitForLine("Complete: example.test"));
    EXPECT_EQ(dialog->layout().nameServer->count(), 2);
    closeDialog();
    EXPECT_EQ(settingsFileText(), saved);
}

TEST_F(StartupTest, ASaveThatFailsSaysSoInTheTranscriptAndAtExitOnStandardError)
{
    // The configuration folder's parent is a regular file: no save succeeds, even for root.
    const fs::path plain = configFolder.path() / "plain";
    testsupport::writeBytes(plain, "x");
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (plain / "cfg").string());
    openDialog();
    EXPECT_EQ(transcript(), ""); // a missing file is no fault
    typeServer("ns.example.test");
    dialog->layout().save->click();
    const std::string line =
        "Settings not saved: " + (plain / "cfg" / "Dromble.ini").string() + ": Not a directory";
    EXPECT_EQ(transcriptLines(), Lines{line});
    EXPECT_TRUE(boxShowsTranscript());

    testsupport::StderrCapture standardError;
    closeDialog();
    EXPECT_EQ(standardError.text(), line + "\n");
    EXPECT_EQ(testsupport::readBytes(plain), "x");
}

TEST_F(StartupTest, ASettingsFileOver16MiBGivesTheDefaultsOneLineAndIsNeverReplaced)
{
    const fs::path file = configFolder.path() / "Dromble.ini";
    const std::string start = "[Settings]\nClientTimeout=3\nNameserver=ns1\n";
    writeSettingsFile(start);
    fs::resize_file(file, Profile::MaxFileSize + 1); // sparse: nothing is written
    openDialog();
    // Both halves of loading read the file; the start says so once.
    const std::string notRead =
        "Settings not read, defaults in use: " + file.string() + ": larger than 16 MiB";
    ASSERT_EQ(transcriptLines(), Lines{notRead});
    EXPECT_EQ(settings.ClientTimeout, 10);
    EXPECT_EQ(dialog->layout().nameServer->count(), 1);

    typeServer("ns.example.test");
    dialog->layout().save->click();
    const std::string notSaved =
        "Settings not saved: " + file.string() + ": it could not be read, so it is kept as it is";
    EXPECT_EQ(transcriptLines(), (Lines{notRead, notSaved}));
    testsupport::StderrCapture standardError;
    closeDialog();
    EXPECT_EQ(standardError.text(), notSaved + "\n");
    EXPECT_EQ(fs::file_size(file), Profile::MaxFileSize + 1);
    EXPECT_EQ(testsupport::readPrefix(file, start.size()), start);
}

TEST_F(StartupTest, TheSettingsAreReadAndTheListFilledBeforeTheTimerAndTheSocketsStart)
{
    writeSettingsFile("[Settings]\nInitialTimeout=7\nClientTimeout=0045\nNameserver=ns1\n"
                      "[NameServers]\nNameserver-1=ns2\nNameserver-2=ns3\n");
    openDialog();
    EXPECT_EQ(settings.InitialTimeout, 7);
    EXPECT_EQ(settings.ClientTimeout, 45);
    const QComboBox* servers = dialog->layout().nameServer;
    ASSERT_EQ(servers->count(), 3);
    EXPECT_EQ(servers->itemText(2), QStringLiteral("ns3"));
    EXPECT_EQ(servers->currentText(), QStringLiteral("ns1"));
    EXPECT_EQ(requestedTimerInterval, 1000);
    EXPECT_TRUE(sock::started());
    EXPECT_EQ(notificationWindow(), dialog.get());
}

TEST_F(StartupTest, TheLogOfAStartBeginsWithTheSocketsLinesThenTheHostLookup)
{
    writeSettingsFile("[Settings]\nFileDebug=1\n");
    openDialog();
    const std::string host = hostseam::ownHostName();
    ASSERT_TRUE(
        pumpUntil([&] { return logText().find(" Resolver::Destroy") != std::string::npos; }));

    const Lines log = logLines();
    ASSERT_GE(log.size(), 6u) << logText();
    sock::StartupData data;
    ASSERT_EQ(sock::startup(sock::Version11, data), 0);
    EXPECT_EQ(log[0], "Init");
    EXPECT_EQ(log[1], data.description);
    EXPECT_EQ(log[2], data.systemStatus);
    EXPECT_EQ(log[3],
              "Max Sockets = " + std::to_string(data.maxSockets) + " Max UDP Datagram = 65507");
    // The host lookup's own lines follow: its resolver, the name, the time-out.
    EXPECT_NE(log[4].find(" Resolver::Construct"), std::string::npos) << log[4];
    EXPECT_NE(log[5].find(" Resolver::resolve " + host + " (120)"), std::string::npos) << log[5];
    // A successful host lookup shows nothing.
    EXPECT_EQ(dialog->sinks().transcript().text(), "");
}

TEST_F(StartupTest, AFailedHostLookupWritesOneLineWithoutAnEmptyOne)
{
    hostseam::failOwnHostName(true);
    openDialog();
    const std::string line = "Error HOST_NOT_FOUND resolving " + hostseam::ownHostName();
    ASSERT_TRUE(waitForLine(line));
    EXPECT_EQ(transcriptLines(), Lines{line});
}

TEST_F(StartupTest, EveryTickOfTheTimerAdvancesTheTimeOuts)
{
    writeSettingsFile("[Settings]\nInitialTimeout=3\n");
    openDialog();
    typeServer("ns.slow.test");
    typeName("example.test");
    pressLookup();
    tickTimer();
    tickTimer();
    // Events of another timer of the window are not the one-second tick.
    for (int i = 0; i < 3; ++i) {
        QTimerEvent other(TestTimerId + 1);
        QCoreApplication::sendEvent(dialog.get(), &other);
    }
    pumpUntilIdle();
    EXPECT_EQ(transcript(), "");
    tickTimer();
    ASSERT_EQ(transcriptLines(), (Lines{"Error TIMEOUT resolving ns.slow.test", ""}));
    pressLookup();
    EXPECT_EQ(transcriptLines().back(), "Name server not found");
}

TEST_F(StartupTest, AFailedSocketsStartLeavesTheDialogUsable)
{
    writeSettingsFile("[Settings]\nFileDebug=1\n");
    installStartupSeams({nullptr, refuseStart});
    openDialog();
    EXPECT_FALSE(sock::started());
    EXPECT_EQ(notificationWindow(), nullptr);
    // No start-up lines and no host lookup.
    EXPECT_EQ(logText(), "");

    typeServer("localhost");
    typeName("example.test");
    pressLookup();
    // The platform refuses the lookup at once: Failed, not Resolving.
    ASSERT_EQ(transcriptLines(), (Lines{"Error NOTINITIALISED resolving localhost", ""}));
    EXPECT_EQ(dialog->controller().pendingServer(), nullptr);
    pressLookup();
    EXPECT_EQ(transcriptLines().back(), "Name server not found");
    typeServer("ns.other.test");
    pressLookup();
    EXPECT_EQ(transcriptLines().back(), "");
    EXPECT_TRUE(hasLine("Error NOTINITIALISED resolving ns.other.test"));
    pumpUntilIdle();
    EXPECT_TRUE(nameServer.received.empty());
    closeDialog();
    EXPECT_NE(settingsFileText().find("FileDebug=1\n"), std::string::npos);
}

TEST_F(StartupTest, AStartThatGrantsAnotherVersionCountsAsFailed)
{
    installStartupSeams({nullptr, grantVersionOne});
    openDialog();
    EXPECT_FALSE(sock::started());
    EXPECT_EQ(notificationWindow(), nullptr);
}

TEST_F(StartupTest, ClosingWhileTheServerIsResolvedWritesCancelledBeforeSaving)
{
    writeSettingsFile("");
    openDialog();
    typeServer("ns.slow.test");
    typeName("example.test");
    pressLookup();
    ASSERT_NE(dialog->controller().pendingServer(), nullptr);

    // Watch the results box: when the line appears, the settings file is still as written.
    bool savedBeforeLine = true;
    QObject::connect(dialog->layout().results, &QPlainTextEdit::textChanged, [&] {
        if (dialog->layout().results->toPlainText().contains(QStringLiteral("CANCELLED"))) {
            savedBeforeLine = !settingsFileText().empty();
        }
    });
    const std::string cancelled = "Error CANCELLED resolving ns.slow.test";
    dialog->layout().close->click();
    EXPECT_FALSE(savedBeforeLine);
    EXPECT_EQ(transcriptLines(), (Lines{cancelled, ""}));
    EXPECT_FALSE(settingsFileText().empty());
    EXPECT_EQ(dialog->controller().pendingServer(), nullptr);
    EXPECT_FALSE(sock::started());
}

TEST_F(StartupTest, EscapeEndsTheDialogAndShutsItDown)
{
    openDialog();
    QTest::keyClick(dialog->layout().name, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(sock::started());
    EXPECT_FALSE(settingsFileText().empty());
}

TEST_F(StartupTest, TheSinksAndTheResolvedServerGoWithTheDialog)
{
    writeSettingsFile("[Settings]\nFileDebug=1\n");
    openDialog();
    typeServer("127.0.0.1");
    typeName("example.test");
    pressLookup();
    ASSERT_TRUE(waitForLine("Complete: example.test"));
    const ServerResolver* resolved = dialog->controller().resolvedServer();
    ASSERT_NE(resolved, nullptr);
    const int16_t server = resolved->id;
    EXPECT_EQ(resolverRegistry.count, 1); // the resolved server only
    EXPECT_EQ(installedSinks(), &dialog->sinks());
    closeDialog();
    EXPECT_EQ(resolverRegistry.count, 0);
    EXPECT_EQ(installedSinks(), nullptr);
    // The server went while the sinks were still installed: its last line is in the log.
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), std::to_string(server) + " Resolver::Destroy");
}

// True when `box` is "Out of Timers": the text, an exclamation icon, the application's
// title as caption and OK as its only button.
bool isOutOfTimers(const QMessageBox& box)
{
    const QList<QAbstractButton*> buttons = box.buttons();
    return box.text() == QStringLiteral("Out of Timers") &&
           box.windowTitle() == QStringLiteral("Dromble") && box.icon() == QMessageBox::Warning &&
           buttons.size() == 1 && box.standardButton(buttons.front()) == QMessageBox::Ok;
}

TEST_F(StartupTest, WithoutATimerTheUserIsToldAndTheProgramEndsWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            installStartupSeams({refuseTimer, nullptr});
            // Status 2 tells the message box was not the expected one, or OK did not close
            // it; the line on standard error tells it was shown and closed with OK.
            whileModal([](QWidget& box) {
                auto* message = dynamic_cast<QMessageBox*>(&box);
                if (message == nullptr || !isOutOfTimers(*message)) {
                    std::_Exit(2);
                }
                QTest::mouseClick(message->button(QMessageBox::Ok), Qt::LeftButton);
                if (message->isVisible()) {
                    std::_Exit(2);
                }
                std::fputs("Out of Timers closed with OK\n", stderr);
            });
            LookupDialog lookupDialog;
            lookupDialog.initialise();
            std::_Exit(3); // initialise returned
        },
        testing::ExitedWithCode(1), "Out of Timers closed with OK");
    // Nothing was saved.
    EXPECT_EQ(settingsFileText(), "");
}

// Runs `program` (the built one unless given) with only `environment`, in `folder` when
// one is given, and returns its exit code and the text of its standard error.
std::pair<int, std::string> runProgram(const QStringList& environment,
                                       const QString& program = QStringLiteral(DROMBLE_PROGRAM),
                                       const QString& folder = {})
{
    QProcess process;
    QProcessEnvironment variables;
    for (const QString& each : environment) {
        variables.insert(each.section(QLatin1Char('='), 0, 0), each.section(QLatin1Char('='), 1));
    }
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(folder);
    process.start(program, {});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {-1, "did not end"};
    }
    return {process.exitCode(), process.readAllStandardError().toStdString()};
}

const std::string noDisplayLine =
    "dromble: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set; to look names "
    "up in a terminal, give them as arguments (dromble --help)\n";

TEST(Program, WithoutADisplayItSaysSoInOneLine)
{
    const auto [status, error] = runProgram({});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error, noDisplayLine);
}

TEST(Program, WhenTheDisplayCannotBeOpenedItSaysSoInOneLine)
{
    // A display on a socket that does not exist: the toolkit gives up on its platform.
    const auto [status, error] =
        runProgram({QStringLiteral("DISPLAY=unix:/nonexistent/dromble:0")});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error.rfind("dromble: cannot open a display: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
}

// The program and its module take their libraries from the system only: broken copies in
// the current folder are never looked at.
TEST(Program, TakesNoLibraryFromTheCurrentFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* library : {"libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6"}) {
        std::ofstream(fs::path(folder.path().toStdString()) / library) << "not a library\n";
    }
    const auto [status, error] = runProgram({}, QStringLiteral(DROMBLE_PROGRAM), folder.path());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error, noDisplayLine);
}

// The dialog is a module the program loads only without arguments: beside the program
// (the build tree), else at the installed place relative to the program's folder, and
// nowhere else. The program is copied to bin/ of a folder of its own; the module's display
// check (no display is given) shows that the module was loaded and run.
TEST(Program, FindsItsDialogModuleBesideItElseAtTheInstalledPlaceOnly)
{
    // Broken: a file that is no module; Other: a module without the dialog's entry.
    enum Module { None, Built, Broken, Other };
    // What the run shows: the module's display check, or the failure to load the module
    // beside the program or the one at the installed place.
    enum Outcome { Loaded, BesideFails, InstalledFails };
    struct Case {
        const char* what;
        Module beside;
        Module installed;
        Outcome outcome;
    };
    const Case cases[] = {
        {"the module beside the program", Built, None, Loaded},
        {"the module at the installed place", None, Built, Loaded},
        {"both: the one beside the program", Built, Broken, Loaded},
        {"no module anywhere the program looks", None, None, InstalledFails},
        {"a broken module beside the program, a good one installed", Broken, Built, BesideFails},
        {"a broken module at the installed place", None, Broken, InstalledFails},
        {"a module without the entry beside the program", Other, Built, BesideFails},
        {"a module without the entry at the installed place", None, Other, InstalledFails},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // The program reports the installed place from its own folder, links resolved.
        const fs::path top = fs::canonical(root.path().toStdString());
        const fs::path bin = top / "bin";
        const fs::path program = bin / "dromble";
        const fs::path modulePath = fs::path(DROMBLE_DIALOG_MODULE);
        const fs::path beside = bin / modulePath.filename();
        const fs::path installed = (bin / DROMBLE_DIALOG_MODULE_INSTALLED).lexically_normal();
        // A folder that holds the module, the current one and the loader's path of the
        // run: neither may be searched.
        const fs::path elsewhere = top / "elsewhere";
        for (const fs::path& folder : {bin, installed.parent_path(), elsewhere}) {
            fs::create_directories(folder);
        }
        fs::copy_file(DROMBLE_PROGRAM, program);
        fs::copy_file(modulePath, elsewhere / modulePath.filename());
        const auto place = [&](Module module, const fs::path& path) {
            if (module == Built) {
                fs::copy_file(modulePath, path);
            } else if (module == Broken) {
                std::ofstream(path) << "not a module\n";
            } else if (module == Other) {
                fs::copy_file(DROMBLE_OTHER_MODULE, path);
            }
        };
        place(each.beside, beside);
        place(each.installed, installed);

        const auto [status, error] =
            runProgram({QStringLiteral("LD_LIBRARY_PATH=") + QString::fromStdString(elsewhere)},
                       QString::fromStdString(program), QString::fromStdString(elsewhere));
        EXPECT_EQ(status, 1);
        if (each.outcome == Loaded) {
            EXPECT_EQ(error, noDisplayLine);
            continue;
        }
        const fs::path failed = each.outcome == BesideFails ? beside : installed;
        EXPECT_EQ(error.rfind("dromble: cannot open the dialog: " + failed.string() + ": ", 0), 0u)
            << error;
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    }
}

} // namespace
