// The floor under every other figure: the least work a program can do for one question
// over UDP. Each question is an A question for one name, built here by hand, on a socket
// of its own (open, send, wait for the reply with poll, receive, close), with a fixed
// number in flight at once. No Qt and nothing of Dromble.
//
//   udpfloor --server ADDRESS [--port 53] --name NAME --count N --inflight K
//
// Prints "udpfloor inflight=K questions=N answered=A us_per_question=T" and exits 1
// unless every question was answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/options.h"
#include "bench/stopwatch.h"

namespace {

using Clock = std::chrono::steady_clock;
// Only a guard against a lost datagram: a reply on loopback comes within microseconds.
constexpr std::chrono::seconds ReplyGuard{5};

// The question: header (ID, RD, one question), the name's labels, QTYPE A, QCLASS IN.
std::optional<std::vector<uint8_t>> aQuestion(const std::string& name)
{
    std::vector<uint8_t> wire = {0, 0, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    std::size_t start = 0;
    while (start < name.size()) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        const std::size_t length = dot - start;
        if (length == 0 || length > 63) {
            return std::nullopt;
        }
        wire.push_back(uint8_t(length));
        wire.insert(wire.end(), name.begin() + long(start), name.begin() + long(dot));
        start = dot + 1;
    }
    wire.insert(wire.end(), {0, 0, 1, 0, 1});
    return wire;
}

struct InFlight {
    int fd = -1;
    uint16_t id = 0;
    Clock::time_point deadline;
};

class Floor {
public:
    Floor(const sockaddr_in& server, std::vector<uint8_t> question)
        : m_server(server), m_question(std::move(question))
    {
    }

    // Asks `count` questions, `inflight` at once; returns how many were answered.
    long run(long count, long inflight)
    {
        long started = 0;
        std::vector<InFlight> flights;
        std::vector<pollfd> waits;
        while (started < count || !flights.empty()) {
            while (started < count && long(flights.size()) < inflight) {
                flights.push_back(send(uint16_t(started)));
                ++started;
            }
            waits.clear();
            for (const InFlight& flight : flights) {
                waits.push_back({flight.fd, POLLIN, 0});
            }
            const auto now = Clock::now();
            auto first = std::min_element(flights.begin(), flights.end(), [](auto& a, auto& b) {
                             return a.deadline < b.deadline;
                         })->deadline;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - now);
            ::poll(waits.data(), waits.size(), int(std::max<long>(0, wait.count())));
            // Walks from the back, so that removing a finished flight moves none not yet seen.
            for (std::size_t i = flights.size(); i-- > 0;) {
                const bool ready = (waits[i].revents & (POLLIN | POLLERR)) != 0;
                if (!ready && Clock::now() < flights[i].deadline) {
                    continue;
                }
                if (ready && answered(flights[i])) {
                    ++m_answered;
                }
                if (flights[i].fd >= 0) {
                    ::close(flights[i].fd);
                }
                flights.erase(flights.begin() + long(i));
            }
        }
        return m_answered;
    }

private:
    // Opens a socket and sends the question with `id`; a socket that cannot be opened or
    // a failed send shows as no answer at once.
    InFlight send(uint16_t id)
    {
        InFlight flight{::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0), id,
                        Clock::now() + ReplyGuard};
        m_question[0] = uint8_t(id >> 8);
        m_question[1] = uint8_t(id);
        if (flight.fd < 0 ||
            ::sendto(flight.fd, m_question.data(), m_question.size(), 0,
                     reinterpret_cast<const sockaddr*>(&m_server), sizeof m_server) < 0) {
            flight.deadline = Clock::now();
        }
        return flight;
    }

    // True when the datagram waiting is a whole reply to the question: its ID, QR set, TC
    // clear, RCODE 0 (NOERROR) and at least one answer record.
    static bool answered(const InFlight& flight)
    {
        uint8_t reply[512];
        const ssize_t length = ::recv(flight.fd, reply, sizeof reply, 0);
        return length >= 12 && reply[0] == uint8_t(flight.id >> 8) &&
               reply[1] == uint8_t(flight.id) && (reply[2] & 0x80) != 0 && (reply[2] & 0x02) == 0 &&
               (reply[3] & 0x0f) == 0 && (reply[6] != 0 || reply[7] != 0);
    }

    sockaddr_in m_server;
    std::vector<uint8_t> m_question;
    long m_answered = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QuestionRun> run = parseQuestionRun(argc, argv, "inflight");
    if (!run) {
        return 2;
    }
    const std::optional<std::vector<uint8_t>> question = aQuestion(run->name);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    if (!question || ::inet_pton(AF_INET, run->server.c_str(), &server.sin_addr) != 1) {
        std::fprintf(stderr, "udpfloor: needs --server (an IPv4 address), --name and --count\n");
        return 2;
    }
    server.sin_port = htons(uint16_t(run->port));
    // A socket per question in flight beside the standard streams: as many files as the
    // system lets this process open.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    Floor floor(server, *question);
    const Stopwatch clock;
    const long answered = floor.run(run->count, run->inflight);
    const double perQuestion = clock.microseconds() / double(run->count);
    std::printf("udpfloor inflight=%ld questions=%ld answered=%ld us_per_question=%.2f\n",
                run->inflight, run->count, answered, perQuestion);
    return answered == run->count ? 0 : 1;
}
