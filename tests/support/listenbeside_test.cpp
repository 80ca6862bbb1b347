// A name server's pair of peers at one port: when the UDP responder's port is held for
// TCP elsewhere, the pair moves to a port free for both and the caller hears of it.
#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/responder.h"
#include "tests/support/streamresponder.h"

namespace {

TEST(ListenBeside, MovesTheResponderOffAPortHeldForTcp)
{
    Responder udp("127.0.0.1");
    const uint16_t held = udp.port();
    // Holds the port for TCP; where it cannot, another socket of this machine holds it.
    StreamResponder holder("127.0.0.1", held);
    int moves = 0;
    const auto stream = listenBeside(udp, [&] { ++moves; });
    ASSERT_TRUE(stream);
    EXPECT_GE(moves, 1);
    EXPECT_NE(udp.port(), held);
    EXPECT_EQ(stream->port(), udp.port());
    EXPECT_TRUE(sameEndpoint(stream->bound(), udp.bound()));
}

} // namespace
