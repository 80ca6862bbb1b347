// The lookup controller on its own, with plain stand-ins for the dialog's boxes, an engine
// of its own and a name server on loopback: what it asks of the boxes, what its requests
// ask on the wire (a Type selection outside the table among them), its name-server state,
// the questions it counts in flight and the full presentation it writes. The server records
// every question and answers none unless a test scripts it, so each question stays in
// flight until the test ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/lookup.h"
#include "app/sockethost.h"
#include "app/transcript.h"
#include "core/settings.h"
#include "dns/query.h"
#include "net/platform/socketaddress.h"
#include "tests/app/appdatatestsupport.h"
#include "tests/support/answer.h"
#include "tests/support/pump.h"
#include "tests/support/question.h"
#include "tests/support/recordingsinks.h"
#include "tests/support/responder.h"
#include "wire/recordtypes.h"

namespace {

// The questions a server was asked: the name and the type of each.
using Asked = std::vector<std::pair<std::string, uint16_t>>;

class FakeBoxes final : public LookupBoxes {
public:
    std::string nameText() const override { return name; }
    std::string serverText() const override { return server; }
    int16_t typeIndex() const override { return type; }
    void closeServerList() override { ++listsClosed; }
    void selectName(int count) override { selections.push_back(count); }
    void showQuestionsInFlight(int count) override { inFlightShown.push_back(count); }
    // A column of 24 characters.
    bool fitsFirstColumn(std::string_view text) const override { return text.size() < 24; }

    std::string name;
    std::string server;
    int16_t type = AllRecordsRow;
    int listsClosed = 0;
    std::vector<int> selections;
    std::vector<int> inFlightShown;
};

class LookupControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.startSockets());
        // The server is an address: its lookup ends through the message path.
        boxes.server = "127.0.0.1";
        controller.lookup();
        ASSERT_NE(controller.pendingServer(), nullptr);
        ASSERT_TRUE(resolved());
        ASSERT_NE(controller.resolvedServer(), nullptr);
    }
    void TearDown() override { host.stop(); }

    // Runs the loop until the pending name-server lookup has ended.
    bool resolved()
    {
        return pumpUntil([this] { return controller.pendingServer() == nullptr; });
    }

    // The name and the type of every question the server was asked, in order, once all
    // that was sent has reached it.
    Asked asked()
    {
        EXPECT_TRUE(pumpUntilIdle());
        Asked questions;
        for (const Responder::Datagram& question : nameServer.received) {
            questions.emplace_back(askedName(question.data), askedType(question.data));
        }
        return questions;
    }

    // Records every question and answers none, unless a test gives it a script.
    Responder nameServer;
    SocketHost host;
    QueryEngine engine{EngineLimits{}, EngineSeams{.questionPort = nameServer.port()}};
    FakeBoxes boxes;
    testsupport::RecordingView view;
    testsupport::FakeNameServerList servers{{""}};
    Transcript transcript{view};
    LookupController controller{boxes, transcript, servers, engine};
};

TEST_F(LookupControllerTest, TheResolvedServerRunsTheLookupAgainAndJoinsTheHistory)
{
    // The press and the run after the server was resolved; the name is empty, so
    // nothing is asked and nothing is written.
    EXPECT_EQ(boxes.listsClosed, 2);
    EXPECT_EQ(boxes.selections, std::vector<int>{0});
    EXPECT_EQ(transcript.text(), "");
    EXPECT_EQ(engine.inFlight(), 0);
    EXPECT_EQ(controller.lastServerText(), "127.0.0.1");
    EXPECT_EQ(servers.entries, (std::vector<std::string>{"", "127.0.0.1"}));
    EXPECT_EQ(controller.resolvedServer()->address, htonl(0x7F000001));
}

TEST_F(LookupControllerTest, EveryLookupClosesTheListAndSelectsTheWholeName)
{
    boxes.name = "example.test";
    controller.lookup();
    EXPECT_EQ(boxes.listsClosed, 3);
    EXPECT_EQ(boxes.selections, (std::vector<int>{0, 12}));
    EXPECT_EQ(asked(), (Asked{{"example.test", 255}}));
}

TEST_F(LookupControllerTest, ATypeRowOutsideTheTableAsksForAllRecords)
{
    boxes.name = "example.test";
    for (const int16_t row : {int16_t(-1), TypeListSize, int16_t(32767)}) {
        boxes.type = row;
        controller.lookup();
    }
    EXPECT_EQ(asked(), Asked(3, {"example.test", 255}));
    ASSERT_FALSE(view.shown.empty());
    EXPECT_EQ(view.shown.back(), "Query:All records (ALL):example.test\r\n"
                                 "Query:All records (ALL):example.test\r\n"
                                 "Query:All records (ALL):example.test\r\n");
}

TEST_F(LookupControllerTest, RequestsCopyTheNameAndKeepItWhenTheBoxChanges)
{
    // One question at a time, answered: the second and the third wait while the box and
    // the lookup's own text change, and go out later under the names they were made with.
    engine.configure({1, 10});
    nameServer.script = [this](const Responder::Datagram& question) {
        nameServer.reply(question, answerTo(question.data));
    };
    boxes.type = 2; // Host Info (HINFO)
    for (const char* name : {"first.example.test", "second.example.test", "third.example.test"}) {
        boxes.name = name;
        controller.lookup();
    }
    EXPECT_EQ(engine.waiting(), 2);
    EXPECT_EQ(asked(), (Asked{{"first.example.test", 13},
                              {"second.example.test", 13},
                              {"third.example.test", 13}}));
}

TEST_F(LookupControllerTest, BlanksAroundTheServerTextAreNotPartOfIt)
{
    // The resolved server's text with blanks around it is the same server: nothing is
    // looked up again, the question goes to it at once and the history keeps one entry.
    const ServerResolver* server = controller.resolvedServer();
    boxes.server = " \t127.0.0.1 ";
    boxes.name = "example.test";
    controller.lookup();
    EXPECT_EQ(controller.resolvedServer(), server);
    EXPECT_EQ(controller.pendingServer(), nullptr);
    EXPECT_EQ(controller.lastServerText(), "127.0.0.1");
    EXPECT_EQ(asked(), (Asked{{"example.test", 255}}));

    // A new text is resolved and kept without them (with no name, nothing is asked of it).
    boxes.name.clear();
    boxes.server = "192.0.2.2  ";
    controller.lookup();
    ASSERT_NE(controller.pendingServer(), nullptr);
    EXPECT_EQ(controller.pendingServer()->name(), "192.0.2.2");
    ASSERT_TRUE(resolved());
    EXPECT_EQ(controller.lastServerText(), "192.0.2.2");
    EXPECT_EQ(servers.entries, (std::vector<std::string>{"", "127.0.0.1", "192.0.2.2"}));
}

// A name typed in the Name box and what the lookup makes of it.
struct NameCase {
    std::string typed;
    std::string line; // the one line the transcript gains
    // The name the question carries on the wire, read label by label; none: no request is
    // made.
    std::optional<std::string> asked;
};

TEST_F(LookupControllerTest, ANameTheWireCannotCarryGetsOneLineInPlaceOfTheQueryAndNoRequest)
{
    // A refused name gets its line and no "Query:" line; the names around the bounds of
    // RFC 1035 section 2.3.4 are asked, an address under its reversed name.
    const std::string label63(63, 'x');
    const std::string label64(64, 'x');
    const std::string Longest =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'd');
    const NameCase cases[] = {
        {"a..example.test", "Cannot ask for \"a..example.test\": a label is empty", {}},
        {".example.test", "Cannot ask for \".example.test\": a label is empty", {}},
        {"example.test..", "Cannot ask for \"example.test..\": a label is empty", {}},
        {label64 + ".test",
         "Cannot ask for \"" + label64 + ".test\": a label is longer than 63 characters",
         {}},
        {label63 + ".test", "Query:All records (ALL):" + label63 + ".test", label63 + ".test"},
        // As long as the wire allows: 255 bytes (three labels of 63 and one of 61), then one more.
        {Longest, "Query:All records (ALL):" + Longest, Longest},
        {Longest + "d",
         "Cannot ask for \"" + Longest + "d\": the name is longer than 255 bytes",
         {}},
        {"example.test.", "Query:All records (ALL):example.test.", "example.test"},
        {".", "Query:All records (ALL):.", ""}, // the root: no label at all
        // Blanks around a name, as a paste brings them, are not part of it.
        {" \texample.test  ", "Query:All records (ALL):example.test", "example.test"},
        {"192.0.2.1", "Query:All records (ALL):1.2.0.192.in-addr.arpa", "1.2.0.192.in-addr.arpa"},
    };
    engine.configure({uint16_t(std::size(cases)), 10}); // every question in flight at once
    std::string expected;
    Asked questions;
    for (const NameCase& c : cases) {
        boxes.name = c.typed;
        controller.lookup();
        expected += c.line + "\r\n";
        if (c.asked) {
            questions.emplace_back(*c.asked, 255);
        }
    }
    EXPECT_EQ(transcript.text(), expected);
    // Nothing is sent for a refused name: only the names asked reach the server.
    EXPECT_EQ(asked(), questions);
}

TEST_F(LookupControllerTest, ARequestAsksFromItsOwnCopyOfTheName)
{
    AskedQuestion question = askedQuestion(std::string(300, 'x'), 16);
    question.qclass = 3;
    auto* request = new LookupRequest(controller, question);
    question.name.assign(300, 'y'); // the question changes; the request's copy does not
    EXPECT_EQ(std::string(request->name), std::string(300, 'x'));
    EXPECT_EQ(request->typeCode, 16);
    EXPECT_EQ(request->qclass, 3);
    // Its completion reports the name it holds (the line's own CR LF, then the
    // transcript's) and releases the request.
    QueryAnswer answer;
    request->complete(answer);
    const std::string completed = "Complete: " + std::string(300, 'x') + "\r\n\r\n";
    EXPECT_EQ(transcript.text(), completed);

    // One the engine abandons writes nothing and is released too.
    (new LookupRequest(controller, askedQuestion("example.test", 1)))->abandoned();
    EXPECT_EQ(transcript.text(), completed);
}

TEST_F(LookupControllerTest, AnIpv6AddressAsTheNameIsAskedForAllRecordsUnderItsIp6ArpaName)
{
    boxes.type = 0; // Address (A)
    boxes.name = "2001:db8::1";
    controller.lookup();
    const std::string reversed =
        "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";
    EXPECT_EQ(asked(), (Asked{{reversed, 255}}));
    ASSERT_FALSE(view.shown.empty());
    EXPECT_EQ(view.shown.back(), "Query:All records (ALL):" + reversed + "\r\n");
}

TEST_F(LookupControllerTest, AnIpv6ServerIsResolvedAndKeptAsTyped)
{
    boxes.server = "[2001:DB8::53]";
    controller.lookup();
    ASSERT_NE(controller.pendingServer(), nullptr);
    ASSERT_TRUE(resolved());
    const ServerResolver* resolvedServer = controller.resolvedServer();
    ASSERT_NE(resolvedServer, nullptr);
    const SocketAddress& server = resolvedServer->socketAddress;
    ASSERT_EQ(familyOf(server), AF_INET6);
    char text[MaxAddressText];
    EXPECT_EQ(std::string(text, writeAddressText(text, server)), "2001:db8::53");
    EXPECT_EQ(resolvedServer->address, INADDR_NONE);
    EXPECT_EQ(servers.entries, (std::vector<std::string>{"", "127.0.0.1", "[2001:DB8::53]"}));
}

TEST_F(LookupControllerTest, AServerTextMeantAsAnIpv6AddressThatIsNoneSendsNothing)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1:2:3:4:5:6:7:8:9", "Not a valid IPv6 address: 1:2:3:4:5:6:7:8:9"},
        {"2001::db8::1", "Not a valid IPv6 address: 2001::db8::1"},
        {"[2001:db8::g]", "Not a valid IPv6 address: [2001:db8::g]"},
        {"fe80::1%nosuchif0", "No such network interface in IPv6 address: fe80::1%nosuchif0"},
    };
    boxes.name = "example.test";
    for (const auto& [server, line] : cases) {
        boxes.server = server;
        controller.lookup();
        EXPECT_EQ(controller.pendingServer(), nullptr) << server;
        EXPECT_EQ(controller.resolvedServer(), nullptr) << server;
        EXPECT_EQ(engine.inFlight(), 0) << server;
        const std::string expected = std::string(line) + "\r\n";
        ASSERT_FALSE(view.shown.empty()) << server;
        const std::string& shown = view.shown.back();
        EXPECT_TRUE(shown.size() >= expected.size() &&
                    shown.compare(shown.size() - expected.size(), expected.size(), expected) == 0)
            << shown;
    }
    EXPECT_EQ(asked(), Asked{});
}

} // namespace

namespace {

TEST_F(LookupControllerTest, TheBoxesAreToldHowManyQuestionsAreInFlightUntilNoneIs)
{
    // One slot: the second and the third question wait for it, and count as well.
    engine.configure({1, 10});
    nameServer.script = [this](const Responder::Datagram& question) {
        nameServer.reply(question, answerTo(question.data));
    };
    boxes.name = "example.test";
    for (int asked = 0; asked < 3; ++asked) {
        controller.lookup();
    }
    EXPECT_EQ(controller.questionsInFlight(), 3);
    EXPECT_EQ(boxes.inFlightShown, (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(pumpUntil([this] { return controller.questionsInFlight() == 0; }));
    EXPECT_EQ(boxes.inFlightShown, (std::vector<int>{1, 2, 3, 2, 1, 0}));
}

TEST_F(LookupControllerTest, AServerTextWithAPortSendsItsQuestionsToThatPort)
{
    // An engine without the port seam: each question goes to its server's own port.
    QueryEngine serversOwnPorts;
    LookupController own{boxes, transcript, servers, serversOwnPorts};
    Responder v6Server("::1");
    const std::string port = std::to_string(nameServer.port());
    const std::string v6 = "[::1]:" + std::to_string(v6Server.port());
    boxes.name = "example.test";
    for (const std::string& text : {"127.0.0.1:" + port, "127.0.0.1#" + port, v6}) {
        SCOPED_TRACE(text);
        boxes.server = text;
        own.lookup(); // resolves the host, then asks by itself
        ASSERT_TRUE(pumpUntil([&] { return own.pendingServer() == nullptr; }));
        ASSERT_NE(own.resolvedServer(), nullptr);
        EXPECT_EQ(own.lastServerText(), text);
    }
    EXPECT_EQ(asked(), Asked(2, {"example.test", 255}));
    ASSERT_TRUE(pumpUntil([&] { return v6Server.received.size() == 1; }));
    EXPECT_EQ(askedName(v6Server.received[0].data), "example.test");
    // The history keeps each text as typed, its port too.
    EXPECT_EQ(servers.entries, (std::vector<std::string>{"", "127.0.0.1", "127.0.0.1:" + port,
                                                         "127.0.0.1#" + port, v6}));

    // Without a port, questions go to port 53.
    boxes.name.clear();
    boxes.server = "127.0.0.1";
    own.lookup();
    ASSERT_TRUE(pumpUntil([&] { return own.pendingServer() == nullptr; }));
    ASSERT_NE(own.resolvedServer(), nullptr);
    EXPECT_EQ(own.resolvedServer()->port(), 53);
}

TEST_F(LookupControllerTest, ABrokenServerTextGetsItsLineAndIsNotLookedUp)
{
    boxes.name = "example.test";
    boxes.server = "127.0.0.1:99999";
    controller.lookup();
    EXPECT_EQ(controller.pendingServer(), nullptr);
    EXPECT_EQ(controller.resolvedServer(), nullptr);
    ASSERT_FALSE(view.shown.empty());
    EXPECT_EQ(view.shown.back(),
              "Not a valid port (1 to 65535) in name server: 127.0.0.1:99999\r\n");
    EXPECT_EQ(asked(), Asked{});
}

// The full presentation is chosen for the whole test.
class FullDetailsTest : public LookupControllerTest {
protected:
    void SetUp() override
    {
        settings.Details = 1;
        LookupControllerTest::SetUp();
    }
    void TearDown() override
    {
        LookupControllerTest::TearDown();
        settings = m_saved;
    }

private:
    Settings m_saved = settings;
};

TEST_F(FullDetailsTest, AnOwnerWiderThanTheFirstColumnGoesOnALineOfItsOwn)
{
    const std::string reversed =
        "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";
    nameServer.script = [&](const Responder::Datagram& question) {
        nameServer.reply(
            question,
            serverReplyTo(question.data)
                .answer(addressRecord()) // example.test. (13 characters) fits
                .answer(DnsRecord(DnsName(reversed), 12, DnsRdata().name("host.example.test")))
                .answer(DnsRecord(DnsName("abcdefghijklmnopqrstuvw"), 1,
                                  DnsRdata().ipv4("192.0.2.1"))) // 24 characters with its dot
                .wire());
    };
    boxes.name = "example.test";
    controller.lookup();
    ASSERT_TRUE(pumpUntil([this] { return controller.questionsInFlight() == 0; }));

    const std::string text(transcript.text());
    const std::string records = "example.test.\t300\tIN\tA\t10.1.2.3\r\n" + reversed +
                                ".\r\n"
                                "\t300\tIN\tPTR\thost.example.test.\r\n"
                                "abcdefghijklmnopqrstuvw.\r\n"
                                "\t300\tIN\tA\t192.0.2.1\r\n";
    EXPECT_NE(text.find(";; ANSWER SECTION:\r\n" + records + ";; SERVER: "), std::string::npos)
        << text;
    // The frame of the question stays as it is.
    EXPECT_TRUE(text.starts_with("Query:All records (ALL):example.test\r\n;; status: NOERROR"))
        << text;
    EXPECT_TRUE(text.ends_with(" ms\r\nComplete: example.test\r\n\r\n")) << text;
}

} // namespace

namespace {

// The engine's clock for TriesTest: it stands still until the test moves it on.
std::chrono::steady_clock::time_point triesNow;

std::chrono::steady_clock::time_point triesClock()
{
    return triesNow;
}

// The dialog's lookups with Tries=2: pooled questions whose tries the controller's ticker
// times by the engine's clock.
class TriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.startSockets());
        boxes.server = "127.0.0.1";
        controller.lookup();
        ASSERT_TRUE(pumpUntil([this] { return controller.pendingServer() == nullptr; }));
    }
    void TearDown() override { host.stop(); }

    // The lines that go to the transcript through the sinks, as in the dialog.
    RecordingSinks sinks;
    Responder nameServer;
    SocketHost host;
    QueryEngine engine{EngineLimits{5, 10, 2, true},
                       EngineSeams{.questionPort = nameServer.port(), .now = triesClock}};
    FakeBoxes boxes;
    testsupport::RecordingView view;
    testsupport::FakeNameServerList servers{{""}};
    Transcript transcript{view};
    LookupController controller{boxes, transcript, servers, engine};
};

TEST_F(TriesTest, AQuestionWithoutAReplyGoesAgainAndTheTranscriptSaysSo)
{
    // The first try is lost; the second is answered.
    nameServer.script = [this](const Responder::Datagram& question) {
        if (nameServer.received.size() == 2) {
            nameServer.reply(question, answerTo(question.data));
        }
    };
    boxes.name = "www.example.test";
    boxes.type = 0;
    controller.lookup();
    ASSERT_TRUE(pumpUntil([this] { return nameServer.received.size() == 1; }));
    triesNow += std::chrono::milliseconds(400);
    // The controller's ticker sees the time at its next tick.
    ASSERT_TRUE(pumpUntil([this] { return controller.questionsInFlight() == 0; }));
    EXPECT_EQ(sinks.lines,
              (std::vector<std::string>{"No reply in 400 ms, asking again (try 2 of 2)",
                                        answerLine("www.example.test")}));
    EXPECT_EQ(transcript.text(),
              "Query:Address (A):www.example.test\r\nComplete: www.example.test\r\n\r\n");
}

} // namespace
