#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dns/query.h"
#include "net/platform/sockapi.h"
#include "net/platform/socketaddress.h"
#include "tests/support/answer.h"
#include "tests/support/bytes.h"
#include "tests/support/pump.h"
#include "tests/support/question.h"
#include "tests/support/recordingsinks.h"
#include "tests/support/responder.h"
#include "tests/support/testwindow.h"

class EngineTest;

// The DNS ID at the start of a datagram.
uint16_t idOf(const Bytes& datagram);

// Checks that `server` is the responder's address and port, over `transport`.
void expectServer(const QueryServer& server, const Responder& responder, Transport transport);

// The ids of the sockets that wrote the trace line "<id>`text`", in the order of the lines.
std::vector<int16_t> tracedIds(const RecordingSinks& sinks, const std::string& text);

// A server to ask at `address`, at the port the address holds, over UDP.
QueryServer serverAt(const SocketAddress& address);

// A clock for the engine's `now` seam that stands still until the test moves it on.
std::chrono::steady_clock::time_point scriptedNow();
void advanceScriptedClock(std::chrono::steady_clock::duration by);

// A UDP port on 127.0.0.1 where nothing listens: bound, then closed again.
uint16_t silentPort();

// One request of a test: it goes to the server its test points at when it is sent, and
// what the engine tells it goes to the fixture's logs.
class TestRequest final : public QueryRequest {
public:
    struct Completion {
        const TestRequest* request;
        int16_t code;
        std::size_t tracesBefore; // trace lines written before complete() ran
        // What a front end prints for it: the lines said in flight, then the reply's lines.
        std::vector<std::string> lines;
        QueryServer server; // the server that answered, with its transport
        std::chrono::steady_clock::duration elapsed;
        uint16_t tries; // the times it went out over UDP
    };

    TestRequest(const char* name, uint16_t typeCode, const QueryServer& server, EngineTest& fixture)
        : QueryRequest(name, typeCode), m_server(server), m_fixture(fixture)
    {
    }
    QueryServer server() const override { return m_server; }
    void note(const char* line) override { m_notes.emplace_back(line); }
    void complete(QueryAnswer& answer) override;
    void abandoned() override;

private:
    const QueryServer& m_server;
    EngineTest& m_fixture;
    std::vector<std::string> m_notes;
};

// Starts the sockets layer with a test window, a responder on 127.0.0.1 that the requests
// point at, and an engine with the default limits and no seams; afterwards the engine
// goes (abandoning what it still holds), and no request was told its end twice.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the engine, which holds no question yet, with one of these limits and seams.
    void useEngine(EngineLimits limits, EngineSeams seams = {});

    // Creates a request for `name`, pointed at `to` (the fixture's server when null), and
    // submits it.
    TestRequest& ask(const char* name, uint16_t typeCode = 1, const QueryServer* to = nullptr);
    // Creates a request without submitting it.
    TestRequest& request(const char* name, uint16_t typeCode = 1, const QueryServer* to = nullptr);

    // The codes of the completions, in order.
    std::vector<int16_t> codes() const;
    // The lines of the completions, in order: what a front end prints.
    std::vector<std::string> lines() const;

    RecordingSinks sinks;
    TestWindow window;
    Responder responder{"127.0.0.1"};
    // Where the requests point, read when each question is sent: the responder at first.
    QueryServer server;
    std::vector<TestRequest::Completion> completions;
    std::vector<const TestRequest*> abandoned;

private:
    friend class TestRequest;

    // Declared before the engine: every request outlives it.
    std::vector<std::unique_ptr<TestRequest>> m_requests;

protected:
    std::optional<QueryEngine> engine;
};
