/*
 * Exercises the naming of event sets, the reuse of a send buffer and the life of a socket whose
 * notifications arrive as window messages. A message carries the socket's handle in wParam and
 * packs the event into the low and the error into the high 16 bits of lParam. It is routed to the
 * active socket with that handle, and the probe socket records the resulting error and event pair
 * in `arrived`. The trace lines gathered in `sinks` are the second way to observe the code, so a
 * check of the last trace has to follow its call directly.
 */
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errcodes.h"
#include "core/tracestream.h"
#include "net/platform/asyncselect.h"
#include "net/platform/sockapi.h"
#include "net/routing.h"
#include "net/sockets.h"
#include "tests/net/nettest.h"
#include "tests/support/probesocket.h"

namespace {

using SocketBaseTest = NetTest;

TEST(EventNamesTest, NamesTheSetBitsFromBitZeroUp)
{
    // Names are joined in bit order, with a separator before a name only if some text is already
    // there. So 192 gives CONVERSE with no leading bar, because bit 6 left the text empty, while
    // 1023 shows two bars around that empty name. Bits from 10 up have no name and are dropped.
    struct Case {
        uint32_t mask;
        const char* text;
    };
    const Case cases[] = {
        {33, "READ|CLOSE"},
        {34, "WRITE|CLOSE"},
        {0, ""},
        {65, "READ|"}, // the empty name of bit 6 after READ leaves a bare separator
        {64, ""},      // first, the empty name adds nothing
        {192, "CONVERSE"},
        {1023, "READ|WRITE|OOB|ACCEPT|CONNECT|CLOSE||CONVERSE|RCOMPLETE|WCOMPLETE"},
        {1024, ""},
        {0xFFFFFC00u, ""},
        {0xFFFFFFFFu, "READ|WRITE|OOB|ACCEPT|CONNECT|CLOSE||CONVERSE|RCOMPLETE|WCOMPLETE"},
        {256 | 512, "RCOMPLETE|WCOMPLETE"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(eventNames(c.mask), c.text) << c.mask;
    }
    // Ten names hold 56 characters, the empty one included, and nine separators make 65.
    EXPECT_EQ(std::string(eventNames(1023)).size(), 65u);
}

TEST(SendBufferTest, ReserveGrowsOnlyForALargerWrite)
{
    // One row is one reserve() call. The two "before" fields are written into the buffer first,
    // while the capacity carries over from the preceding row, which is why the order of the rows
    // matters.
    struct Step {
        int size;
        uint16_t lengthBefore, sentBefore;
        int result;
        int16_t error; // last error after a failure
        int16_t capacity;
        uint16_t length;
    };
    // Run in order on one buffer.
    const Step steps[] = {
        {0, 0, 0, 0, err::Inval, 0, 0},
        {-5, 0, 0, 0, err::Inval, 0, 0},
        {200, 0, 0, 1, 0, 200, 200},
        {10, 5, 0, 0, err::WouldBlock, 200, 5}, // earlier data still waiting
        {100, 0, 0, 1, 0, 200, 100},            // fits: the block is reused
        {100, 5, 5, 1, 0, 200, 100},            // everything went out
        {300, 0, 0, 1, 0, 300, 300},
        {32768, 0, 0, 0, err::MsgSize, 300, 0},
    };
    SendBuffer buffer;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.size);
        buffer.length = step.lengthBefore;
        buffer.sent = step.sentBefore;
        // Clears the error left by an earlier row, so that the value checked after a failure comes
        // from this call.
        sock::setLastError(0);
        const char* before = buffer.data;
        EXPECT_EQ(buffer.reserve(step.size), step.result);
        if (step.result == 0) {
            EXPECT_EQ(sock::lastError(), step.error);
            // A refused request must keep the old block, since the buffer's owner may still have
            // unsent data in it.
            EXPECT_EQ(buffer.data, before);
        }
        EXPECT_EQ(buffer.capacity, step.capacity);
        EXPECT_EQ(buffer.length, step.length);
    }
    // The block outlives the SendBuffer object, so the test has to free it.
    std::free(buffer.data);
}

TEST(SendBufferTest, NoMemoryLeavesTheBufferAsItWas)
{
    SendBuffer buffer;
    ASSERT_EQ(buffer.reserve(50), 1);
    // The first reserve left the length at 50 with nothing sent. Without this reset the next call
    // would stop at WouldBlock and not get as far as the allocation.
    buffer.length = 0;
    char* const block = buffer.data;
    // Makes the allocation fail. The request for 51 bytes is one more than the capacity, so the
    // existing block can't be reused and the allocator has to be asked.
    installSocketSeams({[](std::size_t) -> void* { return nullptr; }});
    EXPECT_EQ(buffer.reserve(51), 0);
    // Puts the default seams back before the checks, so that later tests allocate normally.
    installSocketSeams({});
    EXPECT_EQ(sock::lastError(), err::NoBufs);
    EXPECT_EQ(buffer.data, block);
    EXPECT_EQ(buffer.capacity, 50);
    EXPECT_EQ(buffer.length, 0);
    std::free(buffer.data);
}

TEST_F(SocketBaseTest, SelectKeepsConverseButHandsOnlyThePlatformEvents)
{
    ProbeSocket socket;
    // Write is 2, Close 32 and Converse 128, which add up to the 162 seen in `selected` and in the
    // trace. The number in brackets at the end of the trace is the time-out in seconds.
    ASSERT_EQ(socket.select(ev::Write | ev::Close | ev::Converse, 10), 1);
    EXPECT_EQ(socket.selected, 162);
    EXPECT_EQ(socket.countdown, 10);
    EXPECT_EQ(socket.active, 1);
    EXPECT_TRUE(sock::isSelected(socket.handle));
    const std::string id = std::to_string(socket.id);
    EXPECT_EQ(sinks.lastTrace(), id + " SocketBase::select 162=WRITE|CLOSE|CONVERSE(10)");

    // A second select replaces the first one entirely: the mask becomes 33, not 162 combined with
    // 33, and the running countdown of 10 is cleared.
    ASSERT_EQ(socket.select(33, 0), 1);
    EXPECT_EQ(socket.countdown, 0) << "0 seconds arm no time-out";
    EXPECT_EQ(socket.selected, 33);

    socket.deselect();
    EXPECT_EQ(socket.selected, 0);
    EXPECT_EQ(socket.active, 1) << "deselect keeps the socket active";
    EXPECT_FALSE(sock::isSelected(socket.handle));
}

TEST_F(SocketBaseTest, FailedSelectLeavesNothingSelected)
{
    ProbeSocket socket;
    const int16_t open = socket.handle;
    // Closes the handle behind the socket's back, so that the select below is refused with
    // NotSock.
    ASSERT_EQ(sock::closeSocket(open), 0);
    // A value other than zero, so that the zero found after the failure proves that select cleared
    // it.
    socket.countdown = 7;
    EXPECT_EQ(socket.select(33, 10), 0);
    EXPECT_EQ(socket.selected, 0);
    EXPECT_EQ(socket.countdown, 0);
    EXPECT_EQ(socket.active, 0) << "a failed select does not make the socket active";
    EXPECT_EQ(sock::lastError(), err::NotSock);
    EXPECT_EQ(sinks.lastTrace(), std::to_string(socket.id) + " select failed 10038=ENOTSOCK");
    // The handle was closed above, so the probe must not still hold it when it is destroyed.
    socket.handle = sock::InvalidSocket;
}

TEST_F(SocketBaseTest, ReleaseWithoutASocketOnlyTraces)
{
    sock::cleanup(); // socket() fails while the layer is stopped
    ProbeSocket socket;
    ASSERT_EQ(socket.handle, sock::InvalidSocket);
    // The layer has to run again before a bystander socket can be opened. The probe keeps its
    // invalid handle, as it was constructed while the layer was stopped.
    ASSERT_EQ(sock::startup(sock::Version11, startup), 0);
    const int16_t unrelated = sock::openSocket(SOCK_DGRAM);
    // Drops the lines traced during construction, so that the release line must be the only one
    // left.
    sinks.traces.clear();
    socket.release();
    EXPECT_EQ(sinks.traces,
              std::vector<std::string>{std::to_string(socket.id) + " SocketBase::release"});
    // Releasing an invalid handle must not close some other socket.
    EXPECT_TRUE(sock::isOpen(unrelated));
}

TEST_F(SocketBaseTest, PostedEventArrivesThroughTheQueueEvenWithoutASelect)
{
    ProbeSocket socket;
    ASSERT_EQ(socket.active, 0);
    EXPECT_EQ(socket.postEvent(ev::WComplete, err::NotSock), 1);
    EXPECT_EQ(sinks.lastTrace(), "postEvent(WCOMPLETE,ENOTSOCK)");
    EXPECT_TRUE(socket.arrived.empty()) << "never inside postEvent";
    // Delivery happens only when the queue is pumped, so a caller of postEvent can finish its own
    // work before the event comes back to it.
    ASSERT_TRUE(pumpUntil([&] { return !socket.arrived.empty(); }));
    EXPECT_EQ(socket.arrived[0], (std::pair<int16_t, uint16_t>{err::NotSock, ev::WComplete}));
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].wParam, uint16_t(socket.handle));
    // The error sits in the upper half and the event in the lower, the same packing as for a
    // notification from the platform.
    EXPECT_EQ(window.received[0].lParam, uint32_t(err::NotSock) << 16 | ev::WComplete);
}

TEST_F(SocketBaseTest, MessageForNoActiveSocketIsIgnored)
{
    ProbeSocket idle;     // never active
    ProbeSocket selected; // active
    ASSERT_EQ(selected.select(ev::Read, 0), 1);
    // The first handle belongs to a real socket that was never made active, the second to neither
    // probe. Both messages must be dropped without reaching the active socket.
    for (uint16_t handle : {uint16_t(idle.handle), uint16_t(selected.handle + 1000)}) {
        routeMessage({SocketMessage, handle, ev::Read});
    }
    routeMessage({HostLookupMessage, uint16_t(selected.handle), ev::Read}); // other registry
    EXPECT_TRUE(idle.arrived.empty());
    EXPECT_TRUE(selected.arrived.empty());
    // The same kind of message with the right handle does arrive, which shows that the silence
    // above was not caused by a broken route.
    routeMessage({SocketMessage, uint16_t(selected.handle), makeLParam(ev::Read, 10054)});
    EXPECT_EQ(selected.arrived,
              (std::vector<std::pair<int16_t, uint16_t>>{{int16_t(10054), ev::Read}}));
}

// A bulk run opens more sockets than a signed 16-bit id can count. Every socket's trace
// lines start with its id, positive (signed decimal) however many came before it, and a
// notification reaches the socket of its handle even when another live socket, made
// 32767 sockets earlier, has the same id.
TEST_F(SocketBaseTest, SeventyThousandSocketsKeepTheirIdsAndTheirNotifications)
{
    // Stays alive and active through the whole run, so that later sockets can come to share its
    // id.
    ProbeSocket longLived;
    ASSERT_EQ(longLived.select(ev::Read, 0), 1);
    int twins = 0;
    for (int i = 0; i < 70000; ++i) {
        sinks.traces.clear();
        // Declared outside the inner block because the Destroy line is checked after the socket is
        // gone.
        int16_t id = 0;
        {
            ProbeSocket socket;
            id = socket.id;
            ASSERT_GT(id, 0) << "socket " << i;
            ASSERT_FALSE(sinks.traces.empty());
            ASSERT_EQ(sinks.traces.front(), std::to_string(id) + " SocketBase::Construct")
                << "socket " << i;
            // Ids repeat after 32767 sockets, so the twin is met about every 32767 passes. Both
            // are active now, and only the handle can tell them apart.
            if (id == longLived.id) {
                ++twins;
                ASSERT_EQ(socket.select(ev::Read, 0), 1);
                routeMessage(
                    {SocketMessage, uint16_t(socket.handle), makeLParam(ev::Read, err::ConnReset)});
                EXPECT_EQ(socket.arrived,
                          (std::vector<std::pair<int16_t, uint16_t>>{{err::ConnReset, ev::Read}}));
            }
        }
        ASSERT_EQ(sinks.lastTrace(), std::to_string(id) + " SocketBase::Destroy") << "socket " << i;
    }
    // 70000 passes hold two full rounds of 32767, or 65534, so the id must have come round at
    // least twice.
    EXPECT_GE(twins, 2);
    EXPECT_TRUE(longLived.arrived.empty()) << "a notification went to the socket's twin";
    routeMessage({SocketMessage, uint16_t(longLived.handle), makeLParam(ev::Read, err::NetDown)});
    EXPECT_EQ(longLived.arrived,
              (std::vector<std::pair<int16_t, uint16_t>>{{err::NetDown, ev::Read}}));
}

// The filter, from a socket selected for `selected` with a 5-second time-out running.
TEST_F(SocketBaseTest, CompleteFilterTurnsEventsIntoThePendingOperation)
{
    // `selected` is the mask in force before the call, with 0 meaning that select is not called at
    // all. `stillNotified` tells whether the platform still has a selection for the handle
    // afterwards.
    struct Case {
        const char* what;
        uint16_t selected;
        int error;
        unsigned event;
        int errorAfter;
        unsigned eventAfter;
        bool stillNotified;
        int16_t countdownAfter;
    };
    // An event is cut down to the selected bits, so READ|WRITE under 33 leaves READ; the two
    // COMPLETE events pass without being selected. An error without an event, or a CLOSE, ends the
    // selection and becomes WRITE if that was selected, otherwise READ: 162 gives WRITE, 33 gives
    // READ. CLOSE without an error is reported as NotConn. Whenever an error comes out, the
    // countdown is stopped.
    const Case cases[] = {
        {"READ while WRITE|CLOSE is selected", 34, 0, ev::Read, 0, 0, true, 5},
        {"time-out while reading", 33, err::Timeout, 0, err::Timeout, ev::Read, false, 0},
        {"time-out while sending with CONVERSE", 162, err::Timeout, 0, err::Timeout, ev::Write,
         false, 0},
        {"error without an event", 34, err::NetDown, 0, err::NetDown, ev::Write, false, 0},
        {"peer closed", 33, 0, ev::Close, err::NotConn, ev::Read, false, 0},
        {"peer closed with its own error", 33, err::ConnReset, ev::Close, err::ConnReset, ev::Read,
         false, 0},
        {"RCOMPLETE while nothing is selected", 0, 0, ev::RComplete, 0, ev::RComplete, false, 5},
        {"WCOMPLETE with an error", 0, err::Inval, ev::WComplete, err::Inval, ev::WComplete, false,
         0},
        {"an error with a selected event", 33, err::ConnReset, ev::Read, err::ConnReset, ev::Read,
         true, 0},
        {"an error with an event no longer selected", 33, err::ConnReset, ev::Write, err::ConnReset,
         0, true, 0},
        {"several bits at once", 33, 0, ev::Read | ev::Write, 0, ev::Read, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeSocket socket;
        if (c.selected != 0) {
            ASSERT_EQ(socket.select(c.selected, 5), 1);
        }
        // Gives the rows that skip select a running countdown too.
        socket.countdown = 5;
        int error = c.error;
        unsigned event = c.event;
        // The qualified name runs the base filter itself, even if the probe overrides it. Both
        // arguments are changed in place, and nothing is delivered to `arrived`.
        socket.SocketBase::complete(error, event);
        EXPECT_EQ(error, c.errorAfter);
        EXPECT_EQ(event, c.eventAfter);
        EXPECT_EQ(sock::isSelected(socket.handle), c.stillNotified);
        EXPECT_EQ(socket.countdown, c.countdownAfter);
        EXPECT_EQ(socket.selected, c.selected) << "the filter leaves `selected` alone";
        EXPECT_TRUE(socket.arrived.empty());
    }
}

TEST_F(SocketBaseTest, WhileNoSinkTakesTraceLinesNoneIsFormatted)
{
    sinks.takingTraces = false;
    // The check below relies on a later eventNames call replacing the text behind this pointer, so
    // an unchanged OOB means there was no such call.
    const char* names = eventNames(ev::Oob);
    const TraceStream before;
    {
        ProbeSocket socket;
        ASSERT_EQ(socket.select(33, 5), 1);
        int error = err::Timeout;
        unsigned event = 0;
        socket.SocketBase::complete(error, event);
        EXPECT_EQ(event, ev::Read) << "the socket works as ever";
        EXPECT_EQ(socket.postEvent(ev::RComplete, err::Timeout), 1);
    }
    // Taken after the inner block, so that the socket's destruction is covered as well.
    const TraceStream after;
    EXPECT_TRUE(sinks.traces.empty());
    EXPECT_STREQ(names, "OOB") << "no event set was named";
    // The next stream takes the ring buffer after the one taken before: none was in between.
    constexpr std::ptrdiff_t ring = TraceStream::RingSize * TraceStream::BufferSize;
    // Adding the ring size before the remainder handles the wrap: from the last buffer to the
    // first the difference is one buffer minus the ring, which comes out as one buffer. A single
    // stream in between would give two.
    EXPECT_EQ((after.text - before.text + ring) % ring, TraceStream::BufferSize);
}

TEST_F(SocketBaseTest, CompleteFilterTracesWhatCameIn)
{
    ProbeSocket socket;
    ASSERT_EQ(socket.select(33, 5), 1);
    int error = err::Timeout;
    unsigned event = 0;
    socket.SocketBase::complete(error, event);
    // The trace shows event 0 as it came in, although the filter turns it into READ for the
    // caller. The double blank after the 0 is where the names of the event set would stand, and
    // the set 0 has none.
    EXPECT_EQ(sinks.lastTrace(), std::to_string(socket.id) +
                                     " SocketBase::complete error = TIMEOUT event = 0  flags = "
                                     "33 READ|CLOSE");
}

} // namespace
