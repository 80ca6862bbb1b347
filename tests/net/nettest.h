#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "net/platform/sockapi.h"
#include "tests/support/loopback.h"
#include "tests/support/pump.h"
#include "tests/support/recordingsinks.h"
#include "tests/support/responder.h"
#include "tests/support/testwindow.h"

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

// A TCP port on 127.0.0.1 where nothing listens, for as long as this exists: a socket
// holds it bound without listening, so a connection to it is refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    uint16_t port() const { return m_port; } // host order

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
