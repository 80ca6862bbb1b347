// The lookup controller on its own, with plain stand-ins for the dialog's boxes: what it
// asks of the boxes, and a Type selection outside the table. No question leaves: with
// MaxResolvers 0 every request waits in the engine's list.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <QObject>

#include <string>
#include <vector>

#include "app/lookup.h"
#include "app/transcript.h"
#include "core/settings.h"
#include "dns/query.h"
#include "net/platform/sockapi.h"
#include "net/platform/socketaddress.h"
#include "net/sockets.h"
#include "tests/app/appdatatestsupport.h"

namespace {

class FakeBoxes final : public LookupBoxes {
public:
    std::string nameText() const override { return name; }
    std::string serverText() const override { return server; }
    int16_t typeIndex() const override { return type; }
    void closeServerList() override { ++listsClosed; }
    void selectName(int count) override { selections.push_back(count); }

    std::string name;
    std::string server;
    int16_t type = 15; // All records (ALL)
    int listsClosed = 0;
    std::vector<int> selections;
};

class LookupControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = settings;
        settings.MaxResolvers = 0;
        sock::StartupData data;
        ASSERT_EQ(sock::startup(sock::Version11, data), 0);
        // The server is an address; its answer is posted to a window that never sees
        // the event loop, so the lookup stays pending until the test ends it as a
        // dispatched message would.
        setNotificationWindow(&m_window);
        boxes.server = "192.0.2.1";
        controller.lookup();
        ASSERT_NE(pendingServer, nullptr);
        pendingServer->complete(0, 0);
        ASSERT_NE(resolvedServer, nullptr);
    }
    void TearDown() override
    {
        while (void* waiting = waitingRequests.removeFirst()) {
            delete static_cast<LookupRequest*>(static_cast<QueryRequest*>(waiting));
        }
        setNotificationWindow(nullptr);
        sock::cleanup();
        settings = m_saved;
    }

    // The request waiting at `index`.
    static const LookupRequest& waiting(int index)
    {
        return *static_cast<const LookupRequest*>(
            static_cast<const QueryRequest*>(waitingRequests.items[index]));
    }

    FakeBoxes boxes;
    testsupport::RecordingView view;
    testsupport::FakeNameServerList servers{{""}};
    Transcript transcript{view};
    LookupController controller{boxes, transcript, servers};

private:
    Settings m_saved;
    QObject m_window;
};

TEST_F(LookupControllerTest, TheResolvedServerRunsTheLookupAgainAndJoinsTheHistory)
{
    // The press and the run after the server was resolved; the name is empty, so
    // nothing is asked and nothing is written.
    EXPECT_EQ(boxes.listsClosed, 2);
    EXPECT_EQ(boxes.selections, std::vector<int>{129});
    EXPECT_EQ(transcript.text(), "");
    EXPECT_EQ(controller.lastServerText(), "192.0.2.1");
    EXPECT_EQ(servers.entries, (std::vector<std::string>{"", "192.0.2.1"}));
    EXPECT_EQ(resolvedServer->address, htonl(0xC0000201));
}

TEST_F(LookupControllerTest, EveryLookupClosesTheListAndSelectsTheWholeName)
{
    boxes.name = "example.test";
    controller.lookup();
    EXPECT_EQ(boxes.listsClosed, 3);
    EXPECT_EQ(boxes.selections, (std::vector<int>{129, 129}));
    ASSERT_EQ(waitingRequests.count, 1);
    EXPECT_STREQ(waiting(0).nameField, "example.test");
    EXPECT_EQ(waiting(0).name, waiting(0).nameField); // asks from its own copy
    EXPECT_EQ(waiting(0).typeCode, 255);
}

TEST_F(LookupControllerTest, ATypeRowOutsideTheTableAsksForAllRecords)
{
    boxes.name = "example.test";
    for (const int16_t row : {int16_t(-1), int16_t(16), int16_t(32767)}) {
        boxes.type = row;
        controller.lookup();
    }
    ASSERT_EQ(waitingRequests.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(waiting(i).typeCode, 255);
    }
    ASSERT_FALSE(view.shown.empty());
    EXPECT_EQ(view.shown.back(), "Query:All records (ALL):example.test\r\n"
                                 "Query:All records (ALL):example.test\r\n"
                                 "Query:All records (ALL):example.test\r\n");
}

TEST_F(LookupControllerTest, RequestsCopyTheNameAndKeepItWhenTheBoxChanges)
{
    boxes.type = 2;
    boxes.name = "first.example.test";
    controller.lookup();
    boxes.name = "second.example.test";
    controller.lookup();
    ASSERT_EQ(waitingRequests.count, 2);
    EXPECT_STREQ(waiting(0).nameField, "first.example.test");
    EXPECT_EQ(waiting(0).typeCode, 13);
    EXPECT_STREQ(waiting(1).nameField, "second.example.test");
}

TEST_F(LookupControllerTest, BlanksAroundTheServerTextAreNotPartOfIt)
{
    // The resolved server's text with blanks around it is the same server: nothing is
    // looked up again and the history keeps one entry.
    const Resolver* server = resolvedServer;
    boxes.server = " \t192.0.2.1 ";
    boxes.name = "example.test";
    controller.lookup();
    EXPECT_EQ(resolvedServer, server);
    EXPECT_EQ(pendingServer, nullptr);
    EXPECT_EQ(controller.lastServerText(), "192.0.2.1");
    EXPECT_EQ(waitingRequests.count, 1);

    // A new text is resolved and kept without them.
    boxes.server = "192.0.2.2  ";
    controller.lookup();
    ASSERT_NE(pendingServer, nullptr);
    EXPECT_EQ(pendingServer->name(), "192.0.2.2");
    pendingServer->complete(0, 0);
    EXPECT_EQ(controller.lastServerText(), "192.0.2.2");
    EXPECT_EQ(servers.entries, (std::vector<std::string>{"", "192.0.2.1", "192.0.2.2"}));
}

// A name typed in the Name box and what the lookup makes of it.
struct NameCase {
    std::string typed;
    std::string line;  // the one line the transcript gains
    std::string asked; // the name of the request made; empty: none is made
};

TEST_F(LookupControllerTest, ANameTheWireCannotCarryGetsOneLineInPlaceOfTheQueryAndNoRequest)
{
    // A refused name gets its line and no "Query:" line; the names around the bounds of
    // RFC 1035 section 2.3.4 are asked, an address under its reversed name.
    const std::string label63(63, 'x');
    const std::string label64(64, 'x');
    const NameCase cases[] = {
        {"a..example.test", "Cannot ask for \"a..example.test\": a label is empty", ""},
        {".example.test", "Cannot ask for \".example.test\": a label is empty", ""},
        {"example.test..", "Cannot ask for \"example.test..\": a label is empty", ""},
        {label64 + ".test",
         "Cannot ask for \"" + label64 + ".test\": a label is longer than 63 characters", ""},
        {label63 + ".test", "Query:All records (ALL):" + label63 + ".test", label63 + ".test"},
        {"example.test.", "Query:All records (ALL):example.test.", "example.test."},
        {".", "Query:All records (ALL):.", "."},
        {"192.0.2.1", "Query:All records (ALL):1.2.0.192.in-addr.arpa", "1.2.0.192.in-addr.arpa"},
    };
    std::string expected;
    std::vector<std::string> asked;
    for (const NameCase& c : cases) {
        boxes.name = c.typed;
        controller.lookup();
        expected += c.line + "\r\n";
        if (!c.asked.empty()) {
            asked.push_back(c.asked);
        }
    }
    EXPECT_EQ(transcript.text(), expected);
    // Nothing is sent for a refused name: only the names asked wait in the engine.
    std::vector<std::string> waitingNames;
    for (int i = 0; i < waitingRequests.count; ++i) {
        waitingNames.emplace_back(waiting(i).nameField);
    }
    EXPECT_EQ(waitingNames, asked);
}

TEST(LookupRequestName, IsCutAtTheFieldSoItIsNeverOverrun)
{
    const std::string longName(300, 'x');
    auto* request = new LookupRequest(longName.c_str(), 1);
    EXPECT_EQ(std::string(request->nameField), longName.substr(0, 129));
    EXPECT_EQ(request->name, request->nameField);
    // Without a main dialog the completion writes nothing and releases the request.
    ASSERT_EQ(LookupController::current(), nullptr);
    request->complete(0);
}

TEST_F(LookupControllerTest, AnIpv6AddressAsTheNameIsAskedForAllRecordsUnderItsIp6ArpaName)
{
    boxes.type = 0; // Address (A)
    boxes.name = "2001:db8::1";
    controller.lookup();
    ASSERT_EQ(waitingRequests.count, 1);
    const std::string reversed =
        "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";
    EXPECT_EQ(waiting(0).nameField, reversed);
    EXPECT_EQ(waiting(0).typeCode, 255);
    ASSERT_FALSE(view.shown.empty());
    EXPECT_EQ(view.shown.back(), "Query:All records (ALL):" + reversed + "\r\n");
}

TEST_F(LookupControllerTest, AnIpv6ServerIsResolvedAndKeptAsTyped)
{
    boxes.server = "[2001:DB8::53]";
    controller.lookup();
    ASSERT_NE(pendingServer, nullptr);
    pendingServer->complete(0, 0);
    ASSERT_NE(resolvedServer, nullptr);
    const SocketAddress& server = resolvedServer->socketAddress;
    ASSERT_EQ(familyOf(server), AF_INET6);
    char text[MaxAddressText];
    EXPECT_EQ(std::string(text, writeAddressText(text, server)), "2001:db8::53");
    EXPECT_EQ(resolvedServer->address, INADDR_NONE);
    EXPECT_EQ(servers.entries, (std::vector<std::string>{"", "192.0.2.1", "[2001:DB8::53]"}));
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
        EXPECT_EQ(pendingServer, nullptr) << server;
        EXPECT_EQ(resolvedServer, nullptr) << server;
        EXPECT_EQ(waitingRequests.count, 0) << server;
        const std::string expected = std::string(line) + "\r\n";
        ASSERT_FALSE(view.shown.empty()) << server;
        const std::string& shown = view.shown.back();
        EXPECT_TRUE(shown.size() >= expected.size() &&
                    shown.compare(shown.size() - expected.size(), expected.size(), expected) == 0)
            << shown;
    }
}

} // namespace
