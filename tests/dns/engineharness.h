#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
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

class Resolver;

// The DNS ID at the start of a datagram.
uint16_t idOf(const Bytes& datagram);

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
// the engine's question-port seam and a resolved server at its address; afterwards every
// query left in flight or waiting is removed and every setting and seam restored.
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
    // The same for an address of either family (port 0); noAddress(): none.
    void resolveServer(const SocketAddress& address);
    // Deletes resolvedServer and leaves none.
    void discardServer();

    // The query in flight at `index` of activeQueries.
    static NameQuery* query(int index);
    // The codes of the completions, in order.
    std::vector<int16_t> codes() const;

    RecordingSinks sinks;
    TestWindow window;
    Responder responder{"127.0.0.1"};
    std::vector<TestRequest::Completion> completions;

private:
    std::vector<std::unique_ptr<TestRequest>> m_requests;
    Settings m_savedSettings;
};
