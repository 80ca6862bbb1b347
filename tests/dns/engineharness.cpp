#include "tests/dns/engineharness.h"

#include <cctype>
#include <set>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/sockets.h"
#include "tests/support/loopback.h"

void expectServer(const QueryServer& server, const Responder& responder, Transport transport)
{
    EXPECT_EQ(ipv4Of(server.address), responder.address());
    EXPECT_EQ(server.port, responder.port());
    EXPECT_EQ(server.transport, transport);
}

uint16_t idOf(const Bytes& datagram)
{
    return datagram.size() < 2 ? 0 : uint16_t(datagram[0] << 8 | datagram[1]);
}

std::vector<int16_t> tracedIds(const RecordingSinks& sinks, const std::string& text)
{
    std::vector<int16_t> ids;
    for (const std::string& line : sinks.traces) {
        std::size_t digits = 0;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
            ++digits;
        }
        if (digits > 0 && line.compare(digits, text.size(), text) == 0 &&
            line.size() == digits + text.size()) {
            ids.push_back(int16_t(std::stoi(line.substr(0, digits))));
        }
    }
    return ids;
}

QueryServer serverAt(const SocketAddress& address)
{
    return {address, portOf(address), Transport::Udp};
}

namespace {

std::chrono::steady_clock::time_point scriptedTime;

} // namespace

std::chrono::steady_clock::time_point scriptedNow()
{
    return scriptedTime;
}

void advanceScriptedClock(std::chrono::steady_clock::duration by)
{
    scriptedTime += by;
}

uint16_t silentPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound = loopback(htonl(INADDR_LOOPBACK), 0);
    socklen_t length = sizeof bound;
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    ::close(fd);
    return ntohs(bound.sin_port);
}

void TestRequest::complete(QueryAnswer& answer)
{
    std::vector<std::string> lines = m_notes;
    lines.insert(lines.end(), answer.classic.lines.begin(), answer.classic.lines.end());
    m_fixture.completions.push_back({this, answer.code, m_fixture.sinks.traces.size(),
                                     std::move(lines), answer.server, answer.elapsed,
                                     answer.tries});
}

void TestRequest::abandoned()
{
    m_fixture.abandoned.push_back(this);
}

void EngineTest::SetUp()
{
    sock::StartupData startup;
    ASSERT_EQ(sock::startup(sock::Version11, startup), 0);
    setNotificationWindow(&window);
    server = serverAt(responder.bound());
    engine.emplace();
}

void EngineTest::TearDown()
{
    // The engine goes while the sockets layer still runs: its questions close their sockets.
    engine.reset();
    std::set<const TestRequest*> ended(abandoned.begin(), abandoned.end());
    EXPECT_EQ(ended.size(), abandoned.size()) << "a request was abandoned twice";
    for (const TestRequest::Completion& c : completions) {
        EXPECT_TRUE(ended.insert(c.request).second) << "a request was told its end twice";
    }
    setNotificationWindow(nullptr);
    sock::cleanup();
    sock::installSockApiSeams({});
}

void EngineTest::useEngine(EngineLimits limits, EngineSeams seams)
{
    ASSERT_EQ(engine->inFlight() + engine->waiting(), 0) << "the engine replaced holds questions";
    engine.emplace(limits, seams);
}

TestRequest& EngineTest::request(const char* name, uint16_t typeCode, const QueryServer* to)
{
    m_requests.push_back(
        std::make_unique<TestRequest>(name, typeCode, to != nullptr ? *to : server, *this));
    return *m_requests.back();
}

TestRequest& EngineTest::ask(const char* name, uint16_t typeCode, const QueryServer* to)
{
    TestRequest& made = request(name, typeCode, to);
    engine->submit(made);
    return made;
}

std::vector<int16_t> EngineTest::codes() const
{
    std::vector<int16_t> result;
    for (const TestRequest::Completion& c : completions) {
        result.push_back(c.code);
    }
    return result;
}

std::vector<std::string> EngineTest::lines() const
{
    std::vector<std::string> result;
    for (const TestRequest::Completion& c : completions) {
        result.insert(result.end(), c.lines.begin(), c.lines.end());
    }
    return result;
}
