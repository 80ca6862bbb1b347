#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "net/platform/sockapi.h"
#include "tests/support/loopback.h"
#include "tests/support/pump.h"
#include "tests/support/recordingsinks.h"
#include "tests/support/responder.h"
#include "tests/support/testwindow.h"

// What a completion hook of a socket reported: its error and its length.
struct Outcome {
    int16_t error;
    int length;
    bool operator==(const Outcome&) const = default;
};

using Outcomes = std::vector<Outcome>;

inline std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "(" << o.error << ", " << o.length << ")";
}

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

// A test that runs on the loopback address of each family, "127.0.0.1" and "::1" (its
// parameter); on a machine without an IPv6 loopback address, that of "::1" is skipped.
class FamilyTest : public NetTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override;
};
// The parameters of a FamilyTest, named Ipv4 and Ipv6.
#define INSTANTIATE_FAMILY_TEST(fixture)                                                           \
    INSTANTIATE_TEST_SUITE_P(Loopback, fixture, ::testing::Values("127.0.0.1", "::1"),             \
                             [](const ::testing::TestParamInfo<const char*>& info) {               \
                                 return std::string(info.index == 0 ? "Ipv4" : "Ipv6");            \
                             })

// A TCP port on a loopback address (127.0.0.1 unless told) where nothing listens, for as
// long as this exists: a socket holds it bound without listening, so a connection to it
// is refused.
class ClosedPort {
public:
    explicit ClosedPort(const char* address = "127.0.0.1");
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    uint16_t port() const { return m_port; } // host order

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// The process may open no more descriptors for as long as this exists: the soft limit of
// its open files is lowered to its lowest free descriptor, so the next socket() fails with
// EMFILE, whether the process runs as root or not. Restored afterwards.
class NoFreeDescriptor {
public:
    NoFreeDescriptor();
    ~NoFreeDescriptor();
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    rlimit m_old{};
};
