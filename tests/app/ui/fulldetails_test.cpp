// The dialog's menus: "Full details" in the dialog's menu and the results box's, and on its
// key, saved in Dromble.ini; the full presentation it chooses against the classic lines
// (the debug log keeping the classic ones either way); record lines whose owner is too wide
// for the first column; and "Clear".
#include "tests/app/ui/dialogfixture.h"

#include <algorithm>
#include <chrono>
#include <regex>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app/appsinks.h"
#include "tests/app/ui/contextmenu.h"
#include "tests/support/pump.h"
#include "tests/support/streamresponder.h"
#include "wire/recordtypes.h"

namespace {

using Lines = std::vector<std::string>;

// A clock that stands still: every question takes no time at all.
std::chrono::steady_clock::time_point stoppedClock()
{
    return std::chrono::steady_clock::time_point{};
}

// The log's lines from the "Query:" line of `name` to its "Complete:" line, with the
// numbers that trace lines give their objects taken away. Counted from the `nth` (0: first)
// question for the name.
Lines logOfQuestion(const Lines& log, const std::string& queryLine, int nth)
{
    static const std::regex objectNumber("^[0-9]+ ");
    Lines question;
    int found = -1;
    for (const std::string& line : log) {
        if (line == queryLine) {
            ++found;
        }
        if (found == nth) {
            question.push_back(std::regex_replace(line, objectNumber, "N "));
            if (line.starts_with("Complete:")) {
                break;
            }
        }
    }
    return question;
}

class FullDetailsTest : public DialogTest {
protected:
    QAction& details() { return *dialog->detailsItem(); }
    // Right clicks: on the Type label (which has no menu of its own, so the dialog's opens)
    // and in the results box.
    QStringList chooseFromDialogMenu(Qt::Key key)
    {
        return chooseFromContextMenu(*dialog->layout().typeLabel, key);
    }
    QStringList chooseFromResultsMenu(Qt::Key key)
    {
        return chooseFromContextMenu(*dialog->layout().results->viewport(), key);
    }
    void pressDetailsKey(QWidget* box) { QTest::keyClick(box, Qt::Key_D, Qt::ControlModifier); }
    // Asks for `name` and waits for the "Complete:" line of `asked` (the name asked for it).
    bool ask(const std::string& name, const std::string& asked = {})
    {
        const std::string complete = "Complete: " + (asked.empty() ? name : asked);
        const Lines before = transcriptLines();
        typeName(name);
        pressLookup();
        const bool completed = pumpUntil([&] {
            const Lines now = transcriptLines();
            return now.size() >= before.size() + 2 && now.back().empty() &&
                   now[now.size() - 2] == complete;
        });
        if (!completed) {
            ADD_FAILURE() << "no \"" << complete << "\" in the transcript:\n" << transcript();
        }
        return completed;
    }
};

TEST_F(FullDetailsTest, BothMenusAndTheKeyChooseItAndDrombleIniKeepsIt)
{
    openDialog();
    EXPECT_FALSE(details().isChecked());
    EXPECT_EQ(settings.Details, 0);

    const QStringList dialogMenu = chooseFromDialogMenu(Qt::Key_F);
    EXPECT_EQ(dialogMenu, (QStringList{QStringLiteral("&Full details\tCtrl+D"),
                                       QStringLiteral("&About Dromble...")}));
    EXPECT_TRUE(details().isChecked());
    EXPECT_EQ(settings.Details, 1);

    // The results box's menu: its own items (Copy among them), then these.
    const QStringList resultsMenu = chooseFromResultsMenu(Qt::Key_F);
    ASSERT_GE(resultsMenu.size(), 4) << resultsMenu.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(resultsMenu.front().startsWith(QStringLiteral("&Copy")));
    EXPECT_EQ(resultsMenu.mid(resultsMenu.size() - 3),
              (QStringList{QStringLiteral("-"), QStringLiteral("&Full details\tCtrl+D"),
                           QStringLiteral("C&lear")}));
    EXPECT_FALSE(details().isChecked());
    EXPECT_EQ(settings.Details, 0);

    // The key, in the boxes that edit text too: their text stays as it is.
    typeName("example.test");
    dialog->layout().name->setCursorPosition(0);
    pressDetailsKey(dialog->layout().name);
    EXPECT_TRUE(details().isChecked());
    EXPECT_EQ(dialog->layout().name->text(), QStringLiteral("example.test"));
    typeServer("127.0.0.1");
    dialog->layout().nameServer->lineEdit()->setCursorPosition(0);
    pressDetailsKey(dialog->layout().nameServer->lineEdit());
    EXPECT_FALSE(details().isChecked());
    EXPECT_EQ(dialog->layout().nameServer->currentText(), QStringLiteral("127.0.0.1"));
    pressDetailsKey(dialog->layout().results);
    EXPECT_TRUE(details().isChecked());

    closeDialog();
    EXPECT_NE(settingsFileText().find("\nDetails=1\n"), std::string::npos) << settingsFileText();
    openDialog();
    EXPECT_TRUE(details().isChecked());
    pressDetailsKey(dialog->layout().type);
    closeDialog();
    EXPECT_NE(settingsFileText().find("\nDetails=0\n"), std::string::npos) << settingsFileText();
}

TEST_F(FullDetailsTest, ACorruptValueInDrombleIniLeavesItOff)
{
    writeSettingsFile("[Settings]\nDetails=7\n");
    openDialog();
    EXPECT_FALSE(details().isChecked());
    closeDialog();
    EXPECT_EQ(settingsFileText().rfind("[Settings]\nDetails=0\n", 0), 0u) << settingsFileText();
}

TEST_F(FullDetailsTest, ItShowsTheFullPresentationInPlaceOfTheClassicLinesButNotInTheLog)
{
    writeSettingsFile("[Settings]\nFileDebug=1\n");
    openDialogWith(EngineSeams{.questionPort = nameServer.port(), .now = stoppedClock});
    typeServer("127.0.0.1");
    pickType(0); // Address (A)
    const std::string query = "Query:Address (A):www.example.test";

    // Off: the classic lines.
    ASSERT_TRUE(ask("www.example.test"));
    EXPECT_EQ(transcriptLines(),
              (Lines{query, answerLine("www.example.test"), "Complete: www.example.test", ""}));

    // On: the block of the reply between the dialog's own first and last lines.
    pressDetailsKey(dialog->layout().name);
    ASSERT_TRUE(ask("www.example.test"));
    ASSERT_EQ(nameServer.received.size(), 2u);
    const Bytes& asked = nameServer.received[1].data;
    const std::string id = std::to_string(asked[0] << 8 | asked[1]);
    const std::string bytes = std::to_string(answerTo(asked).size());
    const std::string port = std::to_string(nameServer.port());
    EXPECT_EQ(transcriptLines(),
              (Lines{query, answerLine("www.example.test"), "Complete: www.example.test", "", query,
                     ";; status: NOERROR, id: " + id +
                         ", opcode: QUERY, flags: qr rd ra; QUERY: 1, ANSWER: 1, "
                         "AUTHORITY: 0, ADDITIONAL: 0",
                     ";; QUESTION SECTION:", ";www.example.test.\tIN\tA",
                     ";; ANSWER SECTION:", "www.example.test.\t300\tIN\tA\t10.1.2.3",
                     ";; SERVER: 127.0.0.1 port " + port + " (UDP), " + bytes + " bytes, 0.00 ms",
                     "Complete: www.example.test", ""}));
    EXPECT_TRUE(boxShowsTranscript());

    // Off again: the classic lines again.
    pressDetailsKey(dialog->layout().name);
    ASSERT_TRUE(ask("www.example.test"));
    const Lines lines = transcriptLines();
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{query, answerLine("www.example.test"), "Complete: www.example.test", ""}));

    // The debug log holds the same lines for each of the three.
    const Lines log = logLines();
    const Lines first = logOfQuestion(log, query, 0);
    ASSERT_FALSE(first.empty()) << logText();
    EXPECT_NE(std::find(first.begin(), first.end(), answerLine("www.example.test")), first.end());
    EXPECT_EQ(logOfQuestion(log, query, 1), first);
    EXPECT_EQ(logOfQuestion(log, query, 2), first);
}

TEST_F(FullDetailsTest, TheNotesOfAQuestionStandFirstInItsBlockAndTheLogHasTheClassicOnes)
{
    writeSettingsFile("[Settings]\nFileDebug=1\nDetails=1\n");
    // The answer does not fit a datagram, and comes over TCP.
    const auto stream = listenBeside(nameServer, [] {});
    ASSERT_TRUE(stream) << "no port of 127.0.0.1 was free for both UDP and TCP";
    nameServer.script = [this](const Responder::Datagram& question) {
        nameServer.reply(question, truncatedReplyTo(question.data));
    };
    stream->script = [](StreamResponder::Connection& connection) {
        if (const Bytes question = framedQuestion(connection); !question.empty()) {
            connection.send(framed(answerTo(question)));
        }
    };
    openDialog();
    typeServer("127.0.0.1");
    pickType(0); // Address (A)
    // Put in as one edit: key clicks carry ASCII only.
    dialog->layout().name->setText(QString::fromUtf8("b\xc3\xbc"
                                                     "cher.test"));
    pressLookup();
    ASSERT_TRUE(waitForLine("Complete: xn--bcher-kva.test"));

    const Lines lines = transcriptLines();
    ASSERT_GE(lines.size(), 6u) << transcript();
    EXPECT_EQ(lines[0], "Query:Address (A):b\xc3\xbc"
                        "cher.test");
    EXPECT_EQ(lines[1], "; IDN: b\xc3\xbc"
                        "cher.test is xn--bcher-kva.test");
    EXPECT_EQ(lines[2], ";; Reply truncated, asking again over TCP");
    EXPECT_EQ(lines[3].rfind(";; status: NOERROR, ", 0), 0u) << lines[3];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "xn--bcher-kva.test.\t300\tIN\tA\t10.1.2.3"),
              lines.end())
        << transcript();
    EXPECT_NE(lines[lines.size() - 3].find(" (TCP), "), std::string::npos) << transcript();

    // The log: the note as it was said, the classic record line, none of the block's.
    const Lines question = logOfQuestion(logLines(), lines[0], 0);
    EXPECT_NE(std::find(question.begin(), question.end(), "Reply truncated, asking again over TCP"),
              question.end())
        << logText();
    EXPECT_NE(std::find(question.begin(), question.end(), answerLine("xn--bcher-kva.test")),
              question.end())
        << logText();
    for (const std::string& line : question) {
        EXPECT_FALSE(line.starts_with(";")) << line;
    }
}

TEST_F(FullDetailsTest, AnOwnerTooWideForTheFirstColumnStandsOnALineOfItsOwn)
{
    writeSettingsFile("[Settings]\nDetails=1\n");
    nameServer.script = [this](const Responder::Datagram& question) {
        nameServer.reply(
            question,
            serverReplyTo(question.data)
                .answer(DnsRecord(DnsName::pointer(12), 12, DnsRdata().name("host.example.test")))
                .additional(DnsRecord(DnsName("example.test"), 1, DnsRdata().ipv4("192.0.2.1")))
                .wire());
    };
    openDialog();
    typeServer("127.0.0.1");
    const std::string reversed =
        "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";
    ASSERT_TRUE(ask("2001:db8::1", reversed));
    ASSERT_TRUE(boxShowsTranscript());

    // The record's columns stand at the same tab stops as those of the short owner below.
    const std::string shown = dialog->layout().results->toPlainText().toStdString();
    EXPECT_NE(shown.find(";; ANSWER SECTION:\n" + reversed +
                         ".\n"
                         "\t300\tIN\tPTR\thost.example.test.\n"
                         ";; ADDITIONAL SECTION:\n"
                         "example.test.\t300\tIN\tA\t192.0.2.1\n"),
              std::string::npos)
        << shown;
    // The question's line is a comment, and stays whole.
    EXPECT_NE(shown.find(";" + reversed + ".\tIN\tANY\n"), std::string::npos) << shown;
}

TEST_F(FullDetailsTest, ItsLastLineJudgesTheReplyByAllItHolds)
{
    // A URI record (type 256), which the classic lines do not show: the classic walk stops
    // at it, the full presentation shows it and counts it as the answer.
    nameServer.script = [this](const Responder::Datagram& question) {
        nameServer.reply(question, serverReplyTo(question.data)
                                       .answer(DnsRecord(DnsName::pointer(12), 256,
                                                         DnsRdata().u16(10).u16(1).raw(
                                                             {'h', 't', 't', 'p', ':', '/', '/'})))
                                       .wire());
    };
    openDialog();
    typeServer("127.0.0.1");
    pickType(typeRowOfWord("URI"));
    typeName("www.example.test");
    pressLookup();
    EXPECT_TRUE(waitForLine("Complete:TRY_AGAIN www.example.test"));

    pressDetailsKey(dialog->layout().name);
    ASSERT_TRUE(ask("www.example.test"));
    const Lines lines = transcriptLines();
    EXPECT_EQ(lines.end()[-4], "www.example.test.\t300\tIN\tURI\t10 1 \"http://\"");
    EXPECT_EQ(lines.end()[-2], "Complete: www.example.test");
}

TEST_F(FullDetailsTest, ClearEmptiesTheTranscriptAndTheBox)
{
    openDialog();
    typeServer("127.0.0.1");
    ASSERT_TRUE(ask("one.example.test"));
    ASSERT_TRUE(boxShowsTranscript());

    chooseFromResultsMenu(Qt::Key_L);
    EXPECT_EQ(transcript(), "");
    EXPECT_TRUE(boxShowsTranscript());
    EXPECT_EQ(dialog->layout().results->toPlainText(), QString());

    // The next question starts the transcript afresh.
    ASSERT_TRUE(ask("two.example.test"));
    EXPECT_EQ(transcriptLines().front(), "Query:All records (ALL):two.example.test");
    EXPECT_TRUE(boxShowsTranscript());
}

} // namespace
