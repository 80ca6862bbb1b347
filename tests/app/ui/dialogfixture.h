#pragma once

// The harness of the main dialog's tests: the real dialog on Qt's offscreen platform, its
// settings file, resolver configuration file (missing unless a test writes it) and debug
// log in temporary folders, a scripted name server on 127.0.0.1 reached through the
// question-port seam of the dialog's engine, host lookups answered by the platform layer's
// seam, and a one-second timer that never fires by itself (tests tick it).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/lookupdialog.h"
#include "core/settings.h"
#include "tests/app/appdatatestsupport.h"
#include "tests/support/answer.h"
#include "tests/support/bytes.h"
#include "tests/support/qtprinters.h"
#include "tests/support/question.h"
#include "tests/support/responder.h"

class QPushButton;
class QWidget;

// Host names as the seam answers them, on the lookup's worker thread:
// - "localhost" in any case, and the machine's own host name: the system's lookup of
//   "localhost" (/etc/hosts), so that nothing goes to a configured name server;
// - names ending in ".slow.test": no answer until releaseSlowLookups(), then
//   HOST_NOT_FOUND;
// - every other name: HOST_NOT_FOUND.
namespace hostseam {
void install();
void uninstall();
// Ends every lookup of a ".slow.test" name, waiting or still to come, until the next install().
void releaseSlowLookups();
// While set, the machine's own host name is not found either.
void failOwnHostName(bool fail);
// The machine's own host name, as the dialog looks it up at start-up.
std::string ownHostName();
} // namespace hostseam

// The interval the dialog last asked its timer for, in milliseconds.
extern int requestedTimerInterval;
// The id of the timer the tests give the dialog.
constexpr int TestTimerId = 4242;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes Dromble.ini before the dialog opens.
    void writeSettingsFile(const std::string& text);
    // Writes the resolver configuration file the dialog reads in place of /etc/resolv.conf.
    void writeResolvConf(const std::string& text);
    // Makes the dialog, its engine's questions going to the scripted name server,
    // initialises it and shows it.
    void openDialog();
    // The same with the engine's seams given whole (questionPort 0: each question goes to
    // the port of its server's text).
    void openDialogWith(const EngineSeams& seams);
    // Presses Close and destroys the dialog.
    void closeDialog();

    // Types into the boxes (the Name Server box's edit field and the Name box), replacing
    // what they held, and picks a row of the Type list.
    void typeServer(const std::string& text);
    void typeName(const std::string& text);
    void pickType(int row);
    // Presses Lookup.
    void pressLookup();

    // The transcript and what it holds as whole lines (without their CR LF).
    std::string transcript() const;
    std::vector<std::string> transcriptLines() const;
    // True once the transcript holds `line` as a whole line.
    bool hasLine(const std::string& line) const;
    // Pumps until the transcript holds `line`; false when it never does.
    bool waitForLine(const std::string& line);
    // Runs the loop until the results box shows the transcript, its CR LF line ends as the
    // box's line breaks: the box follows the transcript within a frame. False, with a test
    // failure naming both texts, when it does not.
    bool boxShowsTranscript();
    // Delivers one tick of the dialog's one-second timer.
    void tickTimer();

    std::string settingsFileText() const;
    // The debug log, and its lines (without their line ends).
    std::string logText() const;
    std::vector<std::string> logLines() const;

    testsupport::TempDir configFolder;
    testsupport::TempDir workFolder;
    std::unique_ptr<testsupport::ScopedEnv> configHome;
    std::unique_ptr<testsupport::ScopedCwd> workingDirectory;
    Responder nameServer;
    std::unique_ptr<LookupDialog> dialog;

private:
    Settings m_savedSettings;
    std::string m_resolvConf;
};

// Finds a modal box while one runs its own loop: runs `inside` on the first modal window
// that opens (other than the main dialog), then closes it unless `inside` has.
void whileModal(const std::function<void(QWidget& modal)>& inside);
