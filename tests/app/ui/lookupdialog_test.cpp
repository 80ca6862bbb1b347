// The lookup through the real main dialog: typing into its boxes, pressing its buttons,
// with a scripted name server on loopback and host lookups from the platform layer's
// seam. Time-outs are driven by the dialog's timer, ticked by the tests.
#include "tests/app/ui/dialogfixture.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/appsinks.h"
#include "app/lookup.h"
#include "app/ui/controlids.h"
#include "dns/query.h"
#include "tests/app/ui/boxwithid.h"
#include "tests/support/pump.h"
#include "wire/recordtypes.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int AddressRow = 0;
constexpr int MailExchangeRow = 7;
constexpr int NameServerRow = 8;
constexpr int CaaRow = 14;

// The text of the About box's static text 1011.
QString aboutTextOf(const QWidget& about)
{
    const QLabel* label = boxWithId<QLabel>(about, ControlId::AboutText);
    return label != nullptr ? label->text() : QString();
}

// The reply of a name server that answers every question with one NS record: the
// question's name NS ns.example.test.
Bytes nameServerAnswerTo(const Bytes& question)
{
    return serverReplyTo(question)
        .answer(DnsRecord(DnsName::pointer(12), 2, DnsRdata().name("ns.example.test")))
        .wire();
}

class LookupDialogTest : public DialogTest {
protected:
    // Opens the dialog with 127.0.0.1 (the scripted server) in the Name Server box.
    void openWithServer(const std::string& server = "127.0.0.1")
    {
        openDialog();
        typeServer(server);
    }

    // How many whole lines of the transcript are `line`.
    std::size_t linesEqualTo(const std::string& line) const
    {
        const Lines lines = transcriptLines();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // Asks for `name` and waits for its "Complete:" line with the empty error name.
    bool askAndComplete(const std::string& name)
    {
        typeName(name);
        pressLookup();
        return waitForLine("Complete: " + name);
    }
};

TEST_F(LookupDialogTest, AWholeLookupWritesTheQueryTheRecordsAndTheCompletion)
{
    openWithServer();
    pickType(AddressRow);
    typeName("www.example.test");
    // Enter in the Name box presses the default button, Lookup.
    QTest::keyClick(dialog->layout().name, Qt::Key_Return);
    ASSERT_TRUE(waitForLine("Complete: www.example.test"));

    EXPECT_EQ(transcriptLines(),
              (Lines{"Query:Address (A):www.example.test", answerLine("www.example.test"),
                     "Complete: www.example.test", ""}));
    ASSERT_EQ(nameServer.received.size(), 1u);
    EXPECT_EQ(askedName(nameServer.received[0].data), "www.example.test");
    EXPECT_EQ(askedType(nameServer.received[0].data), 1);
    // The box shows the transcript, and the name is selected so typing replaces it.
    EXPECT_TRUE(boxShowsTranscript());
    EXPECT_EQ(dialog->layout().name->selectedText(), QStringLiteral("www.example.test"));
    // The resolved server joined the history behind the empty default entry.
    EXPECT_EQ(dialog->layout().nameServer->count(), 2);
    EXPECT_EQ(dialog->layout().nameServer->itemText(1), QStringLiteral("127.0.0.1"));
}

TEST_F(LookupDialogTest, ARowOfTheTypesOfTodayAsksItsTypeUnderItsLabel)
{
    openWithServer();
    pickType(CaaRow);
    ASSERT_TRUE(askAndComplete("example.test"));
    EXPECT_EQ(transcriptLines().front(), "Query:CA Authorization (CAA):example.test");
    ASSERT_EQ(nameServer.received.size(), 1u);
    EXPECT_EQ(askedType(nameServer.received[0].data), 257);
}

TEST_F(LookupDialogTest, AHostNameServerIsResolvedFirstAndTheQuestionFollowsByItself)
{
    openWithServer("localhost");
    pickType(MailExchangeRow);
    typeName("example.test");
    pressLookup();
    // Nothing is written until the name server's address is known.
    EXPECT_EQ(transcript(), "");
    EXPECT_NE(dialog->controller().pendingServer(), nullptr);

    ASSERT_TRUE(waitForLine("Complete: example.test"));
    EXPECT_EQ(transcriptLines().front(), "Query:Mail Exchange (MX):example.test");
    ASSERT_EQ(nameServer.received.size(), 1u);
    EXPECT_EQ(askedType(nameServer.received[0].data), 15);
    ASSERT_NE(dialog->controller().resolvedServer(), nullptr);
    EXPECT_EQ(dialog->controller().resolvedServer()->name(), "localhost");
    EXPECT_EQ(dialog->controller().lastServerText(), "localhost");
}

TEST_F(LookupDialogTest, WhileTheServerIsResolvedLookupSaysStillTryingAndSendsNothing)
{
    openWithServer("ns.slow.test");
    typeName("example.test");
    pressLookup();
    pressLookup();
    EXPECT_EQ(transcriptLines(), (Lines{"Still trying to find name server"}));

    // A changed text is not looked at while the lookup runs.
    typeServer("127.0.0.1");
    pressLookup();
    EXPECT_EQ(transcriptLines(),
              (Lines{"Still trying to find name server", "Still trying to find name server"}));
    pumpUntilIdle();
    EXPECT_TRUE(nameServer.received.empty());

    // Its failure is reported; the question that waited for it is not sent.
    hostseam::releaseSlowLookups();
    ASSERT_TRUE(waitForLine("Error HOST_NOT_FOUND resolving ns.slow.test"));
    pumpUntilIdle();
    EXPECT_TRUE(nameServer.received.empty());
    EXPECT_EQ(dialog->controller().pendingServer(), nullptr);

    // The text typed meanwhile takes effect at the first lookup after the report: a new
    // name-server lookup, which sends the question.
    pressLookup();
    ASSERT_TRUE(waitForLine("Complete: example.test"));
    EXPECT_EQ(nameServer.received.size(), 1u);
    EXPECT_EQ(dialog->controller().lastServerText(), "127.0.0.1");
}

TEST_F(LookupDialogTest, ATextChangedWhileResolvingDiscardsTheServerJustResolved)
{
    openWithServer("localhost");
    typeName("example.test");
    pressLookup();
    // Before "localhost" is resolved, the user puts another server into the box. The run
    // after the success reads it, discards the server just resolved (from inside that
    // server's own hook) and resolves the new text, which then sends the question.
    typeServer("127.0.0.1");
    ASSERT_TRUE(waitForLine("Complete: example.test"));
    ASSERT_NE(dialog->controller().resolvedServer(), nullptr);
    EXPECT_EQ(dialog->controller().resolvedServer()->name(), "127.0.0.1");
    EXPECT_EQ(transcriptLines().front(), "Query:All records (ALL):example.test");
    EXPECT_EQ(nameServer.received.size(), 1u);
    // Both resolved names joined the history.
    EXPECT_EQ(dialog->layout().nameServer->count(), 3);
}

TEST_F(LookupDialogTest, NameServersOfRepliesJoinAFirstRunsHistoryOnce)
{
    // A first run: the default server at position 0 of the list is empty.
    openWithServer();
    nameServer.script = [this](const Responder::Datagram& question) {
        nameServer.reply(question, nameServerAnswerTo(question.data));
    };
    pickType(NameServerRow);
    typeName("example.test");
    for (std::size_t asked = 1; asked <= 3; ++asked) {
        pressLookup();
        ASSERT_TRUE(pumpUntil([&] { return linesEqualTo("Complete: example.test") == asked; }))
            << transcript();
    }
    EXPECT_EQ(linesEqualTo("example.test\tNS\tns.example.test"), 3u) << transcript();
    const QComboBox* servers = dialog->layout().nameServer;
    ASSERT_EQ(servers->count(), 3);
    EXPECT_EQ(servers->itemText(0), QString());
    EXPECT_EQ(servers->itemText(1), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(servers->itemText(2), QStringLiteral("ns.example.test"));
}

TEST_F(LookupDialogTest, BlanksAroundTheTypedServerAreNotPartOfIt)
{
    openWithServer(" 127.0.0.1 ");
    ASSERT_TRUE(askAndComplete("one.example.test"));
    EXPECT_EQ(dialog->controller().lastServerText(), "127.0.0.1");
    const ServerResolver* server = dialog->controller().resolvedServer();
    ASSERT_NE(server, nullptr);

    // Typed again without the blanks, it is the same server, and the history holds it once.
    typeServer("127.0.0.1");
    ASSERT_TRUE(askAndComplete("two.example.test"));
    EXPECT_EQ(dialog->controller().resolvedServer(), server);
    const QComboBox* servers = dialog->layout().nameServer;
    ASSERT_EQ(servers->count(), 2);
    EXPECT_EQ(servers->itemText(1), QStringLiteral("127.0.0.1"));
}

TEST_F(LookupDialogTest, AFailedServerIsNotFoundUntilTheTextChanges)
{
    openWithServer("ns.missing.test");
    typeName("example.test");
    pressLookup();
    ASSERT_TRUE(waitForLine("Error HOST_NOT_FOUND resolving ns.missing.test"));
    // The error line carries its own CR LF: an empty line follows.
    EXPECT_EQ(transcriptLines(), (Lines{"Error HOST_NOT_FOUND resolving ns.missing.test", ""}));
    EXPECT_EQ(dialog->controller().serverError(), 11001);

    // No retry of the same text, and an empty box keeps the failure.
    pressLookup();
    typeServer("");
    pressLookup();
    EXPECT_EQ(transcriptLines(), (Lines{"Error HOST_NOT_FOUND resolving ns.missing.test", "",
                                        "Name server not found", "Name server not found"}));

    // Another text starts a new name-server lookup, which goes on to the question.
    typeServer("127.0.0.1");
    pressLookup();
    ASSERT_TRUE(waitForLine("Complete: example.test"));
    EXPECT_EQ(nameServer.received.size(), 1u);
    EXPECT_EQ(dialog->controller().serverError(), 0);
}

TEST_F(LookupDialogTest, ChangingOnlyTheCaseOfTheServerTextResolvesItAgain)
{
    openWithServer("localhost");
    ASSERT_TRUE(askAndComplete("one.example.test"));

    typeServer("LOCALHOST");
    typeName("two.example.test");
    pressLookup();
    // The old server is discarded at once; the new one is being looked up.
    const LookupController& controller = dialog->controller();
    EXPECT_EQ(controller.resolvedServer(), nullptr);
    ASSERT_NE(controller.pendingServer(), nullptr);
    EXPECT_EQ(controller.pendingServer()->name(), "LOCALHOST");
    ASSERT_TRUE(waitForLine("Complete: two.example.test"));
    ASSERT_NE(controller.resolvedServer(), nullptr);
    EXPECT_EQ(controller.resolvedServer()->name(), "LOCALHOST");
    EXPECT_EQ(nameServer.received.size(), 2u);
}

TEST_F(LookupDialogTest, AnEmptyServerBoxKeepsTheResolvedServer)
{
    openWithServer();
    ASSERT_TRUE(askAndComplete("one.example.test"));
    const ServerResolver* server = dialog->controller().resolvedServer();
    ASSERT_NE(server, nullptr);

    typeServer("");
    ASSERT_TRUE(askAndComplete("two.example.test"));
    EXPECT_EQ(dialog->controller().resolvedServer(), server);
    ASSERT_EQ(nameServer.received.size(), 2u);
    EXPECT_EQ(askedName(nameServer.received[1].data), "two.example.test");
}

TEST_F(LookupDialogTest, WithoutAServerTextNothingCanBeAsked)
{
    openDialog();
    typeName("example.test");
    pressLookup();
    EXPECT_EQ(transcriptLines(), (Lines{"Name server not specified"}));
    EXPECT_EQ(dialog->controller().pendingServer(), nullptr);
}

TEST_F(LookupDialogTest, AnEmptyNameSelectsTheNameBoxAndWritesNothing)
{
    openWithServer();
    ASSERT_TRUE(askAndComplete("example.test"));
    const std::string before = transcript();
    dialog->layout().name->clear();
    // Lookup follows the empty box; the command itself still does nothing.
    EXPECT_FALSE(dialog->layout().lookup->isEnabled());
    dialog->controller().lookup();
    pumpUntilIdle();
    EXPECT_EQ(transcript(), before);
    EXPECT_EQ(nameServer.received.size(), 1u);
}

TEST_F(LookupDialogTest, AnAddressIsAskedForAllRecordsUnderItsReversedName)
{
    openWithServer();
    pickType(AddressRow);
    typeName("192.0.2.10");
    pressLookup();
    ASSERT_TRUE(waitForLine("Complete: 10.2.0.192.in-addr.arpa"));
    EXPECT_EQ(transcriptLines().front(), "Query:All records (ALL):10.2.0.192.in-addr.arpa");
    ASSERT_EQ(nameServer.received.size(), 1u);
    EXPECT_EQ(askedName(nameServer.received[0].data), "10.2.0.192.in-addr.arpa");
    EXPECT_EQ(askedType(nameServer.received[0].data), 255);
    // The boxes keep what was typed and chosen.
    EXPECT_EQ(dialog->layout().name->text(), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(dialog->layout().type->currentIndex(), AddressRow);
}

TEST_F(LookupDialogTest, TextsThatAreNoAddressesAreAskedAsTypedWithTheChosenType)
{
    openWithServer();
    pickType(AddressRow);
    for (const char* typed : {"255.255.255.255", "192.168.100.200.", "3com.example.test"}) {
        SCOPED_TRACE(typed);
        const std::size_t asked = nameServer.received.size();
        ASSERT_TRUE(askAndComplete(typed));
        EXPECT_TRUE(hasLine(std::string("Query:Address (A):") + typed));
        ASSERT_EQ(nameServer.received.size(), asked + 1);
        // The name's trailing dot ends it; the labels are the same.
        std::string expected(typed);
        if (expected.back() == '.') {
            expected.pop_back();
        }
        EXPECT_EQ(askedName(nameServer.received.back().data), expected);
        EXPECT_EQ(askedType(nameServer.received.back().data), 1);
    }
}

TEST_F(LookupDialogTest, ANameAsLongAsTheWireAllowsIsAskedAndOneByteMoreIsRefused)
{
    openWithServer();
    // 253 characters, 255 bytes on the wire (RFC 1035 section 3.1), fit whole.
    const std::string fits = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                             std::string(63, 'c') + "." + std::string(61, 'd');
    ASSERT_TRUE(askAndComplete(fits));
    EXPECT_EQ(askedName(nameServer.received.back().data), fits);

    typeName(fits + "d");
    pressLookup();
    EXPECT_EQ(transcriptLines().back(),
              "Cannot ask for \"" + fits + "d\": the name is longer than 255 bytes");
    pumpUntilIdle();
    EXPECT_EQ(nameServer.received.size(), 1u);
}

TEST_F(LookupDialogTest, TheNameBoxTakesANameWhoseEscapesMakeItFourTimesAsLong)
{
    openWithServer();
    // Every byte written as \DDD: 1003 characters for the 255 bytes of the longest name.
    const auto escaped = [](std::size_t bytes) {
        std::string text;
        for (std::size_t i = 0; i < bytes; ++i) {
            text += "\\097";
        }
        return text;
    };
    const std::string typed =
        escaped(63) + "." + escaped(63) + "." + escaped(63) + "." + escaped(61);
    typeName(typed);
    EXPECT_EQ(dialog->layout().name->text().toStdString(), typed);
    pressLookup();
    ASSERT_TRUE(pumpUntil([&] { return nameServer.received.size() == 1; })) << transcript();
    EXPECT_EQ(askedName(nameServer.received[0].data),
              std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(63, 'a') + "." +
                  std::string(61, 'a'));
}

TEST_F(LookupDialogTest, LookupIsEnabledWhileTheNameBoxHoldsText)
{
    openDialog();
    QPushButton* lookup = dialog->layout().lookup;
    EXPECT_TRUE(lookup->isEnabled()); // at start-up, with the Name box empty
    QTest::keyClicks(dialog->layout().name, "a");
    EXPECT_TRUE(lookup->isEnabled());
    QTest::keyClick(dialog->layout().name, Qt::Key_Backspace);
    EXPECT_FALSE(lookup->isEnabled());
    QTest::keyClicks(dialog->layout().name, "b");
    EXPECT_TRUE(lookup->isEnabled());
}

TEST_F(LookupDialogTest, TheTypeListShowsTheTableWithAllRecordsSelected)
{
    openDialog();
    const QComboBox* type = dialog->layout().type;
    // The rows of old keep their places; the types of today follow; All records stays last.
    const char* labels[] = {"Address (A)",          "Canonical (CNAME)",  "Host Info (HINFO)",
                            "Mail Box (MB)",        "Mail Group (MG)",    "Mail Info (MINFO)",
                            "Mail Rename (MR)",     "Mail Exchange (MX)", "Name Server (NS)",
                            "IPv6 Address (AAAA)",  "Pointer (PTR)",      "Text (TXT)",
                            "Zone Authority (SOA)", "Service (SRV)",      "CA Authorization (CAA)"};
    ASSERT_EQ(type->count(), TypeListSize);
    for (int row = 0; row < int(std::size(labels)); ++row) {
        EXPECT_EQ(type->itemText(row), QString::fromLatin1(labels[row]));
    }
    for (int row = int(std::size(labels)); row < TypeListSize; ++row) {
        EXPECT_EQ(type->itemText(row),
                  QString::fromLatin1(typeListEntry(int16_t(row)).typeListLabel));
    }
    EXPECT_GE(type->findText(QStringLiteral("Delegation Signer (DS)")), int(std::size(labels)));
    EXPECT_EQ(type->itemText(TypeListSize - 1), QStringLiteral("All records (ALL)"));
    EXPECT_EQ(type->currentIndex(), AllRecordsRow);
}

TEST_F(LookupDialogTest, TypingAMnemonicOnTheTypeListAsksForItsType)
{
    openWithServer();
    QComboBox* type = dialog->layout().type;
    type->setFocus();
    // The list's own search would stop at the first label that starts with a "D".
    QTest::keyClicks(type, QStringLiteral("ds"));
    EXPECT_EQ(type->currentText(), QStringLiteral("Delegation Signer (DS)"));
    ASSERT_TRUE(askAndComplete("example.test"));
    EXPECT_EQ(transcriptLines().front(), "Query:Delegation Signer (DS):example.test");
    ASSERT_EQ(nameServer.received.size(), 1u);
    EXPECT_EQ(askedType(nameServer.received[0].data), 43);
}

TEST_F(LookupDialogTest, TheCaptionTellsHowManyQuestionsAreInFlight)
{
    writeSettingsFile("[Settings]\nClientTimeout=1\n");
    openWithServer();
    ASSERT_TRUE(askAndComplete("settled.example.test")); // the server is resolved
    // The caption follows within a frame.
    const auto captionIs = [&](const char* caption) {
        return pumpUntil([&] { return dialog->windowTitle() == QString::fromUtf8(caption); });
    };
    EXPECT_TRUE(captionIs("Dromble"));

    nameServer.script = nullptr; // a server that never answers
    typeName("one.example.test");
    pressLookup();
    EXPECT_TRUE(captionIs("Dromble - 1 question in flight"));
    for (const char* name : {"two.example.test", "three.example.test"}) {
        typeName(name);
        pressLookup();
    }
    EXPECT_TRUE(captionIs("Dromble - 3 questions in flight"));
    ASSERT_TRUE(pumpUntil([&] { return nameServer.received.size() == 4; }));

    // Each times out; the caption is the classic one again once none is left.
    tickTimer();
    tickTimer();
    ASSERT_TRUE(waitForLine("Complete:TIMEOUT three.example.test"));
    EXPECT_TRUE(hasLine("Complete:TIMEOUT one.example.test"));
    EXPECT_TRUE(captionIs("Dromble"));
}

TEST_F(LookupDialogTest, AServerWithAPortIsAskedThereAndKeptAsTyped)
{
    // No port seam: each question goes to the port written with its server.
    openDialogWith({});
    const std::string port = std::to_string(nameServer.port());
    // Addresses, not a host name: what a name resolves to first differs from machine to
    // machine (localhost may give ::1 first, where the test's server does not listen).
    for (const std::string& server : {"127.0.0.1:" + port, "127.0.0.1#" + port}) {
        SCOPED_TRACE(server);
        typeServer(server);
        const std::size_t asked = nameServer.received.size();
        ASSERT_TRUE(askAndComplete("example.test"));
        EXPECT_EQ(nameServer.received.size(), asked + 1);
        EXPECT_EQ(dialog->controller().lastServerText(), server);
    }
    const QComboBox* servers = dialog->layout().nameServer;
    ASSERT_EQ(servers->count(), 3);
    EXPECT_EQ(servers->itemText(1).toStdString(), "127.0.0.1:" + port);
    EXPECT_EQ(servers->itemText(2).toStdString(), "127.0.0.1#" + port);
}

TEST_F(LookupDialogTest, TheResultsBoxFollowsTheWindowWhichStopsAtTheHiddenFrame)
{
    openDialog();
    QPlainTextEdit* results = dialog->layout().results;
    const QRect start = results->geometry();
    const QSize client = dialog->size();
    dialog->resize(client.width() + 100, client.height() + 40);
    EXPECT_EQ(results->geometry(), QRect(start.topLeft(), start.size() + QSize(100, 40)));

    // No smaller than the hidden frame's far corner.
    dialog->resize(10, 10);
    const QRect mark = dialog->layout().minimumMark->geometry();
    EXPECT_EQ(dialog->size(), QSize(mark.x() + mark.width(), mark.y() + mark.height()));
}

TEST_F(LookupDialogTest, ResultsKeepArrivingWhileTheAboutBoxIsOpen)
{
    openWithServer();
    typeName("example.test");
    bool completedInside = false;
    std::string aboutText;
    whileModal([&](QWidget& about) {
        // The question goes out and its reply is shown while the box runs its own loop.
        pressLookup();
        completedInside = waitForLine("Complete: example.test");
        aboutText = aboutTextOf(about).toStdString();
    });
    dialog->layout().about->click();
    EXPECT_TRUE(completedInside);
    EXPECT_EQ(aboutText.rfind(" Dromble version " DROMBLE_VERSION " (16bit)\n\n", 0), 0u)
        << aboutText;
}

TEST_F(LookupDialogTest, TheMenuItemOpensTheSameAboutBox)
{
    openDialog();
    QAction* item = nullptr;
    for (QAction* action : dialog->actions()) {
        if (action->text() == QStringLiteral("&About Dromble...")) {
            item = action;
        }
    }
    ASSERT_NE(item, nullptr);
    QString caption;
    QString text;
    whileModal([&](QWidget& about) {
        caption = about.windowTitle();
        text = aboutTextOf(about);
    });
    item->trigger();
    EXPECT_EQ(caption, QStringLiteral("About Dromble"));
    EXPECT_TRUE(text.startsWith(QStringLiteral(" Dromble version " DROMBLE_VERSION " (16bit)\n\n")))
        << text.toStdString();
}

TEST_F(LookupDialogTest, AQuestionThatWaitedNeverReadsADiscardedServer)
{
    // The debug log tells when the first question's read has begun.
    writeSettingsFile("[Settings]\nMaxResolvers=1\nClientTimeout=2\nFileDebug=1\n");
    openWithServer();
    nameServer.script = nullptr; // a server that never answers
    typeName("first.example.test");
    pressLookup(); // resolves the server, then sends the question by itself
    ASSERT_TRUE(pumpUntil([&] { return nameServer.received.size() == 1; }));
    typeName("second.example.test");
    pressLookup(); // waits for the only slot
    // Sent, and waiting for its reply.
    ASSERT_TRUE(pumpUntil([&] {
        return logText().find(" DatagramSocket::read(2)\n") != std::string::npos;
    })) << logText();
    EXPECT_EQ(nameServer.received.size(), 1u);
    EXPECT_EQ(dialog->engine().inFlight(), 1);
    EXPECT_EQ(dialog->engine().waiting(), 1);

    // Another server: the resolved one is deleted while the second question waits.
    typeServer("ns.slow.test");
    pressLookup();
    EXPECT_EQ(dialog->controller().resolvedServer(), nullptr);

    // The first question times out; the second then finds no server to go to.
    tickTimer();
    tickTimer();
    ASSERT_TRUE(waitForLine("Complete:TIMEOUT first.example.test"));
    ASSERT_TRUE(waitForLine("Complete:EDESTADDRREQ second.example.test")) << transcript();
    EXPECT_EQ(nameServer.received.size(), 1u);
}

} // namespace
