#pragma once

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
