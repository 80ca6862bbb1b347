#include "tests/dns/engineharness.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dns/codec.h"
#include "dns/enginehooks.h"
#include "net/message.h"
#include "net/resolver.h"
#include "net/sockets.h"

namespace {

// A round takes about a millisecond, so this bound is generous on a loaded machine.
constexpr int PumpBound = 5000;

} // namespace

bool EngineWindow::event(QEvent* event)
{
    PostedMessage message;
    if (!unpackMessage(event, message)) {
        return QObject::event(event);
    }
    routeMessage(message);
    return true;
}

Responder::Responder(const char* address, uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_bound.sin_family = AF_INET;
    m_bound.sin_addr.s_addr = inet_addr(address);
    m_bound.sin_port = htons(port);
    socklen_t length = sizeof m_bound;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&m_bound), sizeof m_bound) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_bound), &length) != 0) {
        ADD_FAILURE() << "responder on " << address << ": " << std::strerror(errno);
    }
}

Responder::~Responder()
{
    ::close(m_fd);
}

void Responder::send(const sockaddr_in& to, const Bytes& data) const
{
    const ssize_t sent = ::sendto(m_fd, data.data(), data.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    EXPECT_EQ(sent, ssize_t(data.size())) << std::strerror(errno);
}

void Responder::serve()
{
    for (;;) {
        uint8_t buffer[2048];
        Datagram datagram{};
        socklen_t length = sizeof datagram.from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&datagram.from), &length);
        if (got < 0) {
            return;
        }
        datagram.data.assign(buffer, buffer + got);
        received.push_back(datagram);
        if (script) {
            script(received.back());
        }
    }
}

uint16_t idOf(const Bytes& datagram)
{
    return datagram.size() < 2 ? 0 : uint16_t(datagram[0] << 8 | datagram[1]);
}

std::string questionName(const Bytes& question)
{
    char name[NameTextSize] = {};
    const auto buffer = datagram(question);
    decodeName(name, buffer.data(), uint16_t(std::min<size_t>(question.size(), DatagramSize)),
               HeaderSize);
    return name;
}

Bytes answerTo(const Bytes& question)
{
    Bytes reply = question;
    if (reply.size() < HeaderSize) {
        ADD_FAILURE() << "question of " << reply.size() << " bytes";
        return reply;
    }
    reply[2] |= 0x80; // [2] QR
    reply[3] = 0x80;  // [3] RA, RCODE 0
    reply[7] = 0x01;  // [6:8) ANCOUNT 1
    const Bytes record = {
        0xc0, 0x0c,             // owner: pointer to the question's name at 12
        0x00, 0x01,             // TYPE A
        0x00, 0x01,             // CLASS IN
        0x00, 0x00, 0x01, 0x2c, // TTL 300
        0x00, 0x04,             // RDLENGTH
        0x0a, 0x01, 0x02, 0x03, // RDATA 10.1.2.3
    };
    reply.insert(reply.end(), record.begin(), record.end());
    return reply;
}

std::string answerLine(const std::string& name)
{
    return name + "\tA\t10.1.2.3";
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
    setQuestionPort(responder.port());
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
    setQuestionPort(0);
    setQueryIdSource(nullptr);
    sock::systemSendTo = ::sendto;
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
    discardServer();
    Resolver* server = new Resolver;
    server->address = address;
    resolvedServer = server;
}

void EngineTest::discardServer()
{
    delete resolvedServer;
    resolvedServer = nullptr;
}

bool EngineTest::pumpUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < PumpBound; ++round) {
        if (done()) {
            return true;
        }
        pumpRounds(1);
    }
    return done();
}

void EngineTest::pumpRounds(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (Responder* each : responders) {
            each->serve();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

NameQuery* EngineTest::query(int index)
{
    return static_cast<NameQuery*>(activeQueries.items[index]);
}

std::size_t EngineTest::traceIndex(int16_t id, const std::string& text) const
{
    const std::string prefix = std::to_string(id) + text;
    for (std::size_t i = 0; i < sinks.traces.size(); ++i) {
        if (sinks.traces[i].rfind(prefix, 0) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

std::vector<int16_t> EngineTest::codes() const
{
    std::vector<int16_t> result;
    for (const TestRequest::Completion& c : completions) {
        result.push_back(c.code);
    }
    return result;
}
