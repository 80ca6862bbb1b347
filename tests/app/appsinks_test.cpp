/*
 * Sends trace lines, transcript lines and offered server names through the free entry points and
 * checks where an installed AppSinks object puts them. Trace lines go to the log file while
 * settings.FileDebug is on; transcript lines go to an in-memory text too, which does not depend on
 * that setting; offered names go to the server list. ScopedSinks connects the object for one
 * scope.
 */
#include "app/appsinks.h"

#include "appdatatestsupport.h"
#include "core/settings.h"
#include "core/sinks.h"
#include "net/datagramsocket.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::FakeNameServerList;
using testsupport::RecordingView;

namespace {

// The dialog's sinks over plain stand-ins, in a fresh current directory with the debug log
// on; nothing is installed until a test does so.
class AppSinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.valid());
        settings.FileDebug = 1;
    }
    void TearDown() override { settings = m_saved; }

    std::string log() const { return testsupport::readBytes(m_dir.path() / "DROMBLE.LOG"); }

    // Declaration order matters: m_cwd needs the path of m_dir, and m_sinks needs m_view and
    // m_list. Destruction runs backwards, so m_cwd goes before m_dir.
    testsupport::TempDir m_dir;
    testsupport::ScopedCwd m_cwd{m_dir.path()};
    // Copied during construction, before SetUp changes FileDebug, so TearDown restores the earlier
    // values.
    Settings m_saved = settings;
    RecordingView m_view;
    FakeNameServerList m_list{{"dflt"}};
    AppSinks m_sinks{m_view, m_list};
};

} // namespace

TEST_F(AppSinksTest, EntryPointsReachTheirSinks)
{
    ScopedSinks installed{m_sinks};
    traceLine("3 SocketBase::select READ");
    transcriptLine("example.org\tA\t192.0.2.1");
    offerNameServer("ns1.example.org");
    offerNameServer("NS1.EXAMPLE.ORG");

    EXPECT_EQ(log(), "3 SocketBase::select READ\nexample.org\tA\t192.0.2.1\n");
    EXPECT_EQ(m_sinks.transcript().text(), "example.org\tA\t192.0.2.1\r\n");
    EXPECT_TRUE(m_view.shown.empty()) << "a transcript line appears only on the next show";
    EXPECT_EQ(m_list.entries, (std::vector<std::string>{"dflt", "ns1.example.org"}));
}

TEST_F(AppSinksTest, WithTheLogOnEveryTraceLineOfTheSocketLayerIsKept)
{
    ScopedSinks installed{m_sinks};
    EXPECT_TRUE(traceLinesTaken());
    int16_t id = 0;
    {
        DatagramSocket socket; // the sockets interface is stopped: it gets no descriptor
        // Copied out because the expected text is built after the socket's destructor has added
        // its own lines.
        id = socket.id;
    }
    const std::string n = std::to_string(id);
    EXPECT_EQ(log(), n + " SocketBase::Construct\n" + n + " DatagramSocket::Construct\n" + n +
                         " SocketBase::release\n" + n + " SocketBase::Destroy\n");
}

TEST_F(AppSinksTest, WithTheLogOffNoTraceLineIsMade)
{
    settings.FileDebug = 0;
    ScopedSinks installed{m_sinks};
    EXPECT_FALSE(traceLinesTaken());
    bool formatted = false;
    // The callable would set the flag if it ran, so a false flag proves that no text is put
    // together for an unwanted line.
    trace([&](TraceStream&) { formatted = true; });
    {
        DatagramSocket socket;
    }
    transcriptLine("kept");

    EXPECT_FALSE(formatted);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "DROMBLE.LOG"));
    EXPECT_EQ(m_sinks.transcript().text(), "kept\r\n") << "transcript lines still arrive";
    // Changed while the sinks stay installed: the setting is looked up again, not remembered from
    // installation.
    settings.FileDebug = 1;
    EXPECT_TRUE(traceLinesTaken()) << "taken again once the log writes";
}

TEST_F(AppSinksTest, NothingHappensWhileNoSinksAreInstalled)
{
    {
        ScopedSinks installed{m_sinks}; // gone again with its scope
    }
    traceLine("trace");
    transcriptLine("line");
    offerNameServer("ns.example");

    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "DROMBLE.LOG"));
    EXPECT_EQ(m_sinks.transcript().text(), "");
    EXPECT_EQ(m_list.entries, (std::vector<std::string>{"dflt"}));
}

TEST_F(AppSinksTest, MissingTextsAreNoLines)
{
    ScopedSinks installed{m_sinks};
    traceLine(nullptr);
    transcriptLine(nullptr);
    offerNameServer(nullptr);

    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "DROMBLE.LOG"));
    EXPECT_EQ(m_sinks.transcript().text(), "");
    EXPECT_EQ(m_list.entries, (std::vector<std::string>{"dflt"}));
}
