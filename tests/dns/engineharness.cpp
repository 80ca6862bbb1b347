#include "tests/dns/engineharness.h"

#include "dns/engineseams.h"
#include "net/resolver.h"
#include "net/sockets.h"

uint16_t idOf(const Bytes& datagram)
{
    return datagram.size() < 2 ? 0 : uint16_t(datagram[0] << 8 | datagram[1]);
}

void TestRequest::complete(int16_t code)
{
    m_log.push_back({this, code, m_sinks.traces.size()});
}

void EngineTest::SetUp()
{
    m_savedSettings = settings;
    sock::StartupData startup;
    ASSERT_EQ(sock::startup(sock::Version11, startup), 0);
    setNotificationWindow(&window);
    installEngineSeams({.questionPort = responder.port()});
    resolveServer(responder.address());
}

void EngineTest::TearDown()
{
    // Waiting requests first, so that no destroyed query starts one of them.
    while (waitingRequests.removeFirst() != nullptr) {
    }
    while (activeQueries.count > 0) {
        delete query(0);
    }
    discardServer();
    setNotificationWindow(nullptr);
    sock::cleanup();
    installEngineSeams({});
    sock::installSockApiSeams({});
    settings = m_savedSettings;
}

TestRequest& EngineTest::request(const char* name, uint16_t typeCode)
{
    m_requests.push_back(std::make_unique<TestRequest>(name, typeCode, completions, sinks));
    return *m_requests.back();
}

TestRequest& EngineTest::ask(const char* name, uint16_t typeCode)
{
    TestRequest& made = request(name, typeCode);
    made.start();
    return made;
}

void EngineTest::resolveServer(uint32_t address)
{
    resolveServer(address != INADDR_NONE ? ipv4Address(address) : noAddress());
}

void EngineTest::resolveServer(const SocketAddress& address)
{
    discardServer();
    Resolver* server = new Resolver;
    server->socketAddress = address;
    server->address = familyOf(address) == AF_INET ? address.v4.sin_addr.s_addr : INADDR_NONE;
    resolvedServer = server;
}

void EngineTest::discardServer()
{
    delete resolvedServer;
    resolvedServer = nullptr;
}

NameQuery* EngineTest::query(int index)
{
    return static_cast<NameQuery*>(activeQueries.items[index]);
}

std::vector<int16_t> EngineTest::codes() const
{
    std::vector<int16_t> result;
    for (const TestRequest::Completion& c : completions) {
        result.push_back(c.code);
    }
    return result;
}
