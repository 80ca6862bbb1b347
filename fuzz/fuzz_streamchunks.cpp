// Feeds any input, cut into any pieces, to the TCP leg of a question as what the server
// sends on the connection: the framing and reassembly of the reply as the stream socket
// reads it piece by piece, then its interpretation. A scripted name server on loopback
// answers the question over UDP with TC set; once the question has come again over TCP,
// it sends the input's bytes, each piece once Dromble has taken the piece before, and
// closes its side. Every input must end the question, leave no question and no socket
// behind, and give only lines the checking sinks let through: the trace lines, the line it
// says in flight and those of its answer.
//
// The input: its first byte tells how many bytes of piece sizes follow (each b: a piece
// of b + 1 bytes); the rest is what the server sends, and what the listed pieces leave
// goes as one last piece. The question over TCP carries the ID 0x1234.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "core/sinks.h"
#include "dns/engineseams.h"
#include "dns/query.h"
#include "fuzz/checkingsinks.h"
#include "net/platform/sockapi.h"
#include "net/sockets.h"
#include "tests/support/answer.h"
#include "tests/support/pump.h"
#include "tests/support/responder.h"
#include "tests/support/streamresponder.h"
#include "tests/support/testwindow.h"

namespace {

constexpr uint16_t UdpId = 0x4321;
constexpr uint16_t TcpId = 0x1234;

// The identifiers a question draws: UdpId first, then TcpId for its TCP leg.
int draws = 0;
uint16_t scriptedId()
{
    return draws++ == 0 ? UdpId : TcpId;
}

// Aborts with `what`: a finding of the fuzzer, or a loopback that cannot be set up.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_streamchunks: %s\n", what);
    std::abort();
}

// The question of one input, to the name server at `server`: it hands the line it says
// in flight and the lines of its answer to the checks of the sinks, and records that it
// has ended.
class ChunkRequest final : public QueryRequest {
public:
    explicit ChunkRequest(const QueryServer& server)
        : QueryRequest("stream.example", 1), m_server(server)
    {
    }
    QueryServer server() const override { return m_server; }
    void note(const char* line) override
    {
        CheckingSinks::check(line, CheckingSinks::LongestTranscriptLine, true);
    }
    void complete(QueryAnswer& answer) override
    {
        CheckingSinks::checkLines(answer.classic);
        done = true;
    }
    bool done = false;

private:
    const QueryServer m_server;
};

// What every input shares, set up by the first: the event loop, the window that routes the
// socket layer's messages and the name server's UDP side.
class Loopback {
public:
    Loopback()
    {
        sock::StartupData startup;
        if (sock::startup(sock::Version11, startup) != 0) {
            fail("the sockets interface did not start");
        }
        setNotificationWindow(&m_window);
        m_udp.script = [this](const Responder::Datagram& question) {
            m_udp.reply(question, truncatedReplyTo(question.data));
        };
    }
    ~Loopback()
    {
        setNotificationWindow(nullptr);
        sock::cleanup();
    }
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // Asks the question; over TCP the server sends `bytes` cut after each of `sizes`.
    void ask(const Bytes& bytes, const std::vector<std::size_t>& sizes)
    {
        draws = 0;
        // What the name server and the window keep of the questions before is not needed.
        m_udp.received.clear();
        m_window.received.clear();
        const std::unique_ptr<StreamResponder> stream = listenBeside(m_udp, [] {});
        if (!stream) {
            fail("no port of 127.0.0.1 was free for both UDP and TCP");
        }
        bool sent = false;
        stream->script = [&](StreamResponder::Connection& connection) {
            if (!sent && !framedQuestion(connection).empty()) {
                sent = true;
                connection.sendInPieces(bytes, sizes);
                connection.close();
            }
        };
        // The server is the name server's address and port, taken after any move.
        ChunkRequest request({m_udp.bound(), m_udp.port(), Transport::Udp});
        QueryEngine engine({}, {.queryId = scriptedId});
        engine.submit(request);
        if (!pumpUntil([&] { return request.done; })) {
            fail("the question never ended");
        }
        if (engine.inFlight() != 0 || socketRegistry.count != 0) {
            fail("a question or a socket outlived its question");
        }
    }

private:
    int m_argc = 1;
    char m_name[18] = "fuzz_streamchunks";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_application{m_argc, m_argv};
    TestWindow m_window;
    Responder m_udp{"127.0.0.1"};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loopback loopback;
    CheckingSinks sinks;
    const Bytes input(data, data + size); // an empty input may come with a null pointer
    const std::size_t listed = size == 0 ? 0 : std::min<std::size_t>(input[0], size - 1);
    std::vector<std::size_t> sizes(listed);
    for (std::size_t i = 0; i < listed; ++i) {
        sizes[i] = std::size_t(input[1 + i]) + 1;
    }
    loopback.ask(Bytes(input.begin() + long(std::min<std::size_t>(size, 1 + listed)), input.end()),
                 sizes);
    return 0;
}
