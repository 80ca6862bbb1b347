// The socket host that both faces of the program keep: the notification window that
// routes posted messages, the one-second tick, the start of the sockets interface with its
// lines in the debug log, and the stop.
#include "app/sockethost.h"

#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include "core/errcodes.h"
#include "core/services.h"
#include "core/settings.h"
#include "net/platform/socketevents.h"
#include "net/resolver.h"
#include "net/sockets.h"
#include "tests/app/appdatatestsupport.h"
#include "tests/support/probesocket.h"
#include "tests/support/pump.h"
#include "tests/support/startfailures.h"

namespace {

// The window of a face that has one of its own, as the main dialog is: every event goes to
// its host first.
class FaceWindow final : public QObject {
public:
    bool event(QEvent* event) override { return host->handleEvent(event) || QObject::event(event); }
    SocketHost* host = nullptr;
};

// A host for a face's window and one with a window of its own: each test runs on both.
struct Hosts {
    Hosts() { face.host = &withFace; }

    FaceWindow face;
    SocketHost withFace{&face};
    SocketHost withOwn;
};

const char* windowName(const Hosts& hosts, const SocketHost* host)
{
    return host == &hosts.withFace ? "the face's window" : "the host's own window";
}

// A resolver whose end is only recorded.
class ProbeResolver final : public Resolver {
public:
    void resolved(int16_t error) override { outcomes.push_back(error); }
    std::vector<int16_t> outcomes;
};

// An active service that only notes its release.
class ProbeService final : public Service {
public:
    ProbeService() : Service(1) {}
    void release() override
    {
        released = true;
        active = 0;
    }
    bool released = false;
};

// A countdown that notes each second that passes and its expiry.
class ProbeTimer final : public Timer {
public:
    explicit ProbeTimer(int16_t seconds) : Timer(seconds) {}
    void expired() override { ++expiries; }
    int expiries = 0;
};

constexpr int SeamTimerId = 7117;
int requestedInterval = 0;
QObject* timerWindow = nullptr;

int recordTimer(QObject& window, int milliseconds)
{
    requestedInterval = milliseconds;
    timerWindow = &window;
    return SeamTimerId;
}

int refuseTimer(QObject&, int)
{
    return 0;
}

// Starts the layer and reports it as one that describes itself as "Seam sockets" with no
// status text.
int16_t startWithoutStatus(uint16_t version, sock::StartupData& data)
{
    const int16_t result = sock::startup(version, data);
    std::strcpy(data.description, "Seam sockets");
    data.systemStatus[0] = '\0';
    return result;
}

// Runs in a folder of its own, where the debug log is written while FileDebug is set.
class SocketHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.valid());
        settings.FileDebug = 1;
    }
    void TearDown() override
    {
        installStartupSeams({});
        settings = m_saved;
        // A failing test leaves nothing running for the next one.
        sock::cleanup();
        setNotificationWindow(nullptr);
    }

    std::string logText() const { return testsupport::readBytes(m_folder.path() / "DROMBLE.LOG"); }

private:
    testsupport::TempDir m_folder;
    testsupport::ScopedCwd m_cwd{m_folder.path()};
    Settings m_saved = settings;
};

TEST_F(SocketHostTest, StartingTheSocketsRegistersTheWindowAndWritesTheStartUpLines)
{
    // What the layer says of itself.
    sock::StartupData data;
    ASSERT_EQ(sock::startup(sock::Version11, data), 0);
    ASSERT_EQ(sock::cleanup(), 0);
    const std::string limits =
        "Max Sockets = " + std::to_string(data.maxSockets) + " Max UDP Datagram = 65507\n";

    Hosts hosts;
    std::string log;
    for (SocketHost* host : {&hosts.withFace, &hosts.withOwn}) {
        SCOPED_TRACE(windowName(hosts, host));
        ASSERT_TRUE(host->startSockets());
        EXPECT_TRUE(host->socketsStarted());
        EXPECT_TRUE(sock::started());
        EXPECT_EQ(notificationWindow(), &host->window());
        log += "Init\n" + std::string(data.description) + "\n" + data.systemStatus + "\n" + limits;
        EXPECT_EQ(logText(), log);
        host->stop();
        EXPECT_FALSE(host->socketsStarted());
        EXPECT_FALSE(sock::started());
        EXPECT_EQ(notificationWindow(), nullptr);
    }

    // An empty status text gives no line of its own; without FileDebug there is no line.
    SocketHost& host = hosts.withOwn;
    installStartupSeams({nullptr, startWithoutStatus});
    ASSERT_TRUE(host.startSockets());
    host.stop();
    log += "Init\nSeam sockets\n" + limits;
    EXPECT_EQ(logText(), log);
    settings.FileDebug = 0;
    ASSERT_TRUE(host.startSockets());
    host.stop();
    EXPECT_EQ(logText(), log);
}

TEST_F(SocketHostTest, AFailedStartLeavesNothingRegisteredAndWritesNothing)
{
    struct Case {
        const char* what;
        int16_t (*start)(uint16_t, sock::StartupData&);
        int16_t lastError; // 0: whatever the start left
    };
    const Case cases[] = {
        {"a refused start", refuseStart, 0},
        {"a start that grants another version", grantVersionOne, err::VerNotSupported},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        installStartupSeams({nullptr, each.start});
        SocketHost host;
        EXPECT_FALSE(host.startSockets());
        EXPECT_FALSE(host.socketsStarted());
        EXPECT_FALSE(sock::started());
        EXPECT_EQ(notificationWindow(), nullptr);
        if (each.lastError != 0) {
            EXPECT_EQ(sock::lastError(), each.lastError);
        }
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(SocketHostTest, PostedMessagesReachTheirObjectsThroughEitherWindow)
{
    Hosts hosts;
    EXPECT_EQ(&hosts.withFace.window(), &hosts.face);
    for (SocketHost* host : {&hosts.withFace, &hosts.withOwn}) {
        SCOPED_TRACE(windowName(hosts, host));
        ASSERT_TRUE(host->startSockets());
        // SocketMessage: a completion the socket posts to itself.
        ProbeSocket socket;
        ASSERT_EQ(socket.postEvent(ev::WComplete, err::NotSock), 1);
        // HostLookupMessage: a numeric name takes the path of a platform lookup's result.
        ProbeResolver resolver;
        resolver.resolve("127.0.0.1", 0);
        ASSERT_TRUE(
            pumpUntil([&] { return !socket.arrived.empty() && !resolver.outcomes.empty(); }));
        EXPECT_EQ(socket.arrived,
                  (std::vector<std::pair<int16_t, uint16_t>>{{err::NotSock, ev::WComplete}}));
        EXPECT_EQ(resolver.outcomes, std::vector<int16_t>{0});
        host->stop();
    }
}

TEST_F(SocketHostTest, TheTicksOfItsTimerAdvanceTheCountdownsAndNoOtherTimerDoes)
{
    installStartupSeams({recordTimer, nullptr});
    Hosts hosts;
    for (SocketHost* host : {&hosts.withFace, &hosts.withOwn}) {
        SCOPED_TRACE(windowName(hosts, host));
        EXPECT_EQ(host->tickId(), 0);
        ASSERT_TRUE(host->startTick());
        EXPECT_EQ(host->tickId(), SeamTimerId);
        EXPECT_EQ(requestedInterval, 1000);
        EXPECT_EQ(timerWindow, &host->window());

        ProbeTimer countdown(2);
        QTimerEvent tick(SeamTimerId);
        QTimerEvent other(SeamTimerId + 1);
        QCoreApplication::sendEvent(&host->window(), &tick);
        EXPECT_EQ(countdown.countdown, 1);
        QCoreApplication::sendEvent(&host->window(), &other);
        EXPECT_EQ(countdown.countdown, 1);
        QCoreApplication::sendEvent(&host->window(), &tick);
        EXPECT_EQ(countdown.countdown, 0);
        EXPECT_EQ(countdown.expiries, 1);
    }
}

TEST_F(SocketHostTest, TheTickStartsOnTheWindowsOwnTimerOrFails)
{
    SocketHost host;
    EXPECT_TRUE(host.startTick());
    EXPECT_NE(host.tickId(), 0);

    installStartupSeams({refuseTimer, nullptr});
    SocketHost refused;
    EXPECT_FALSE(refused.startTick());
    EXPECT_EQ(refused.tickId(), 0);
}

TEST_F(SocketHostTest, StopReleasesTheServicesBeforeItsHookAndStopsTheSocketsAfterIt)
{
    for (const bool start : {true, false}) {
        SCOPED_TRACE(start ? "sockets started" : "sockets never started");
        SocketHost host;
        if (start) {
            ASSERT_TRUE(host.startSockets());
        }
        ProbeService service;
        bool hookRan = false;
        host.stop([&] {
            hookRan = true;
            EXPECT_TRUE(service.released);
            EXPECT_EQ(sock::started(), start);
            EXPECT_EQ(notificationWindow(), start ? &host.window() : nullptr);
        });
        EXPECT_TRUE(hookRan);
        EXPECT_TRUE(service.released);
        EXPECT_FALSE(sock::started());
        EXPECT_EQ(notificationWindow(), nullptr);
    }
}

} // namespace
