#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include <gtest/gtest.h>
#include <netinet/in.h>

#include "core/settings.h"
#include "dns/resolv2.h"
#include "net/sockapi.h"
#include "tests/dns/bytes.h"
#include "tests/dns/recordingsinks.h"

class Resolver;

// Stands in for the main dialog: every posted message goes to dispatch.
class EngineWindow final : public QObject {
public:
    bool event(QEvent* event) override;
};

// A name server on a loopback address, scripted by the test: every datagram it receives
// is recorded and handed to `script`, which may answer.
class Responder {
public:
    struct Datagram {
        Bytes data;
        sockaddr_in from;
    };

    // Binds `address` at `port` (0: an ephemeral port).
    explicit Responder(const char* address, uint16_t port = 0);
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    uint32_t address() const { return m_bound.sin_addr.s_addr; } // network order
    uint16_t port() const { return ntohs(m_bound.sin_port); }    // host order
    void send(const sockaddr_in& to, const Bytes& data) const;
    // Answers `question` with `reply`, to where it came from.
    void reply(const Datagram& question, const Bytes& reply) const { send(question.from, reply); }
    // Takes every waiting datagram; called by the pump.
    void serve();

    std::vector<Datagram> received;
    std::function<void(const Datagram&)> script;

private:
    int m_fd = -1;
    sockaddr_in m_bound{};
};

// The DNS ID at the start of a datagram.
uint16_t idOf(const Bytes& datagram);
// The question's name, decoded.
std::string questionName(const Bytes& question);
// The reply a server gives to `question`: its ID and question, QR and RA set, and one
// answer record `<name> A 10.1.2.3` with the owner pointing at the question's name.
Bytes answerTo(const Bytes& question);
// The transcript line of that answer record.
std::string answerLine(const std::string& name);

// One request of a test; its completions go to the fixture's log.
class TestRequest final : public QueryRequest {
public:
    struct Completion {
        const TestRequest* request;
        int16_t code;
        std::size_t tracesBefore; // trace lines written before complete() ran
    };

    TestRequest(const char* name, uint16_t typeCode, std::vector<Completion>& log,
                const RecordingSinks& sinks)
        : QueryRequest(name, typeCode), m_log(log), m_sinks(sinks)
    {
    }
    void complete(int16_t code) override;

private:
    std::vector<Completion>& m_log;
    const RecordingSinks& m_sinks;
};

// Starts the sockets layer with a test window, a responder on 127.0.0.1 reached through
// the question-port hook and a resolved server at its address; afterwards every query
// left in flight or waiting is removed and every setting and seam restored.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a request for `name` and starts it.
    TestRequest& ask(const char* name, uint16_t typeCode = 1);
    // Creates a request without starting it.
    TestRequest& request(const char* name, uint16_t typeCode = 1);
    // Replaces resolvedServer with a resolver of `address` (network order), deleting the
    // old one first as the application does; INADDR_NONE: a resolver that has none.
    void resolveServer(uint32_t address);
    // Deletes resolvedServer and leaves none.
    void discardServer();

    // Runs the event loop and serves the responders until `done` holds; false when it
    // still does not after a bounded number of rounds.
    bool pumpUntil(const std::function<bool()>& done);
    // Runs a number of rounds, to show that something does not happen.
    void pumpRounds(int rounds);

    // The query in flight at `index` of activeQueries.
    static NameQuery* query(int index);
    // Index of the first trace line that begins with the id and `text`, or npos.
    std::size_t traceIndex(int16_t id, const std::string& text) const;
    // The codes of the completions, in order.
    std::vector<int16_t> codes() const;

    RecordingSinks sinks;
    EngineWindow window;
    Responder responder{"127.0.0.1"};
    std::vector<Responder*> responders{&responder};
    std::vector<TestRequest::Completion> completions;

private:
    std::vector<std::unique_ptr<TestRequest>> m_requests;
    Settings m_savedSettings;
};
