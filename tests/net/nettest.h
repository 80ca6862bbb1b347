#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QObject>

#include <gtest/gtest.h>
#include <netinet/in.h>

#include "core/sinks.h"
#include "net/message.h"
#include "net/sockapi.h"

// Captures the trace lines while it exists, in place of the main dialog's sinks.
class RecordingSinks final : public OutputSinks {
public:
    RecordingSinks() { installSinks(this); }
    ~RecordingSinks() { installSinks(nullptr); }
    RecordingSinks(const RecordingSinks&) = delete;
    RecordingSinks& operator=(const RecordingSinks&) = delete;

    void traceLine(const char* text) override { traces.emplace_back(text); }
    void transcriptLine(const char* text) override { lines.emplace_back(text); }
    void offerNameServer(const char*) override {}

    // True when some trace line contains `piece`.
    bool traced(const std::string& piece) const;

    std::vector<std::string> traces;
    std::vector<std::string> lines;
};

// Stands in for the main dialog: unpacks every posted message, keeps a copy and, unless
// told otherwise, routes it as the dialog does.
class TestWindow final : public QObject {
public:
    bool event(QEvent* event) override;

    std::vector<PostedMessage> received;
    bool route = true;
};

// Runs the event loop (and the responders) until `done` holds; false when it still does
// not after a generous bound of rounds.
bool pumpUntil(const std::function<bool()>& done);
// Runs the event loop (and the responders) for a number of rounds, to show that
// something does not happen.
void pumpRounds(int rounds);

// A UDP peer on a loopback address and an ephemeral port, scripted by the test: every
// datagram it receives is recorded and handed to `script`, which may answer.
class Responder {
public:
    struct Datagram {
        std::string data;
        sockaddr_in from;
    };

    explicit Responder(const char* address = "127.0.0.1");
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    uint32_t address() const { return m_bound.sin_addr.s_addr; } // network order
    uint16_t port() const { return ntohs(m_bound.sin_port); }    // host order
    void send(const sockaddr_in& to, const std::string& data) const;
    // Takes every waiting datagram; called by the pump.
    void serve();

    std::vector<Datagram> received;
    std::function<void(const Datagram&)> script;

private:
    int m_fd = -1;
    sockaddr_in m_bound{};
};

// A socket address on loopback.
sockaddr_in loopback(uint32_t address, uint16_t port);

// Starts the sockets layer with a test window as the notification window and records
// the trace lines; restores every seam afterwards.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    RecordingSinks sinks;
    TestWindow window;
    sock::StartupData startup;
};
