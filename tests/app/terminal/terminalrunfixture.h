#pragma once

// The fixture of whole terminal runs in-process: the questions go to scripted name servers
// on loopback (the engine's port seam), Dromble.ini is the test's own (XDG_CONFIG_HOME), the
// system's name server comes from a fixture file, and a host name never reaches the
// system's resolver. What the run writes to standard output goes to a file of the test's
// own folder, what it writes to standard error to a stream in memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/systemnameserver.h"
#include "app/terminal/terminalrun.h"
#include "core/settings.h"
#include "dns/engineseams.h"
#include "net/platform/hostlookup.h"
#include "tests/app/appdatatestsupport.h"
#include "tests/app/terminal/memstream.h"
#include "tests/support/answer.h"
#include "tests/support/loopback.h"
#include "tests/support/responder.h"

namespace terminaltest {

using Words = std::vector<std::string>;
using Lines = std::vector<std::string>;
using Datagram = Responder::Datagram;

// What a run wrote and how it ended.
struct Outcome {
    bool prepared = false;
    int status = -1;
    std::string out;
    std::string err;
};

// The first DNS ID that sequentialId gives after freezeClockAndIds, and the next.
inline constexpr uint16_t FirstId = 4660;
inline uint16_t nextId = FirstId;
inline uint16_t sequentialId()
{
    return nextId++;
}
// A clock that never moves: every question takes 0 ms.
inline std::chrono::steady_clock::time_point frozenClock()
{
    return {};
}
// A clock that moves only when a test sets it: the time since its start is scriptedTime.
inline std::chrono::steady_clock::duration scriptedTime{};
inline std::chrono::steady_clock::time_point scriptedClock()
{
    return std::chrono::steady_clock::time_point(std::chrono::hours(1)) + scriptedTime;
}

// The full block of an A question for `name` that answerTo answered over UDP from
// 127.0.0.1 at `port`, with the DNS ID `id`, in no time; then the empty line.
inline std::string fullAnsweredBlock(const std::string& name, uint16_t id, uint16_t port)
{
    // The header, the question (the name's labels, its root, QTYPE and QCLASS) and the
    // record (a pointer, TYPE, CLASS, TTL, RDLENGTH and four bytes).
    const std::size_t bytes = 12 + (name.size() + 2 + 4) + (2 + 2 + 2 + 4 + 2 + 4);
    return ";; status: NOERROR, id: " + std::to_string(id) +
           ", opcode: QUERY, flags: qr rd ra; QUERY: 1, ANSWER: 1, AUTHORITY: 0, ADDITIONAL: 0\n"
           ";; QUESTION SECTION:\n"
           ";" +
           name +
           ".\tIN\tA\n"
           ";; ANSWER SECTION:\n" +
           name +
           ".\t300\tIN\tA\t10.1.2.3\n"
           ";; SERVER: 127.0.0.1 port " +
           std::to_string(port) + " (UDP), " + std::to_string(bytes) + " bytes, 0.00 ms\n\n";
}

// The host-name lookup in place of the system's resolver: ns6.test is ::1, ns46.test is ::1
// and 127.0.0.1 in that order, and no other name is found.
inline int knownAddresses(const char* name, SocketAddress* out, int max, char*, std::size_t)
{
    const bool six = std::strcmp(name, "ns6.test") == 0;
    const bool both = std::strcmp(name, "ns46.test") == 0;
    if ((!six && !both) || max < 2) {
        return -1;
    }
    out[0] = addressOf("::1");
    out[1] = addressOf("127.0.0.1");
    return both ? 2 : 1;
}

// The questions go to `responder` (at the port of the seams each run's engine is given);
// Dromble.ini lies in a fresh configuration folder, the system's resolver configuration is
// a fixture file in a folder of its own, and every setting and seam is restored afterwards.
class TerminalRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.valid() && systemFolder.valid() && work.valid());
        m_saved = settings;
        settings = Settings{};
        installSystemNameServerSeams({m_resolvConf.c_str()});
        sock::installHostLookupSeams({nullptr, nullptr, knownAddresses});
        writeResolvConf("# no name server\n");
    }
    void TearDown() override
    {
        sock::installHostLookupSeams({});
        installSystemNameServerSeams({});
        settings = m_saved;
    }

    // Runs the terminal form with `words`, as the program does: prepare(), then ask()
    // when it may go on, its engine with `seams`; `progress` as when standard error is a
    // terminal. Standard output is `into` when given, else a file of the work folder, read
    // back into the outcome.
    Outcome run(const Words& words, bool progress = false, std::FILE* into = nullptr)
    {
        const std::filesystem::path outPath = work.path() / "out.txt";
        std::FILE* const out = into != nullptr ? into : std::fopen(outPath.c_str(), "wb");
        EXPECT_NE(out, nullptr) << outPath;
        MemStream err;
        Outcome outcome;
        {
            TerminalRun terminal(words, {out, err.file(), progress}, seams);
            outcome.prepared = terminal.prepare();
            if (outcome.prepared) {
                terminal.ask();
            }
            outcome.status = terminal.exitStatus();
        }
        if (into == nullptr) {
            std::fclose(out);
            outcome.out = testsupport::readBytes(outPath);
        }
        outcome.err = err.text();
        return outcome;
    }

    // Runs the terminal form with `words` in a child process whose limit of open files,
    // soft and hard, is what `limitOf` gives once the run is prepared: a limit that the
    // run cannot raise, whether the test runs as root or not. The child
    // serves the responders of the test; what it wrote comes back through files of the
    // work folder, and `files` is the limit it had.
    Outcome runWithFileLimit(const Words& words, rlim_t (*limitOf)(), rlim_t& files)
    {
        const std::filesystem::path outPath = work.path() / "child.out";
        const std::filesystem::path errPath = work.path() / "child.err";
        const std::filesystem::path limitPath = work.path() / "child.limit";
        const pid_t child = ::fork();
        if (child == 0) {
            // Opened before the limit is lowered: writing them needs no descriptor then.
            std::FILE* const report[] = {std::fopen(outPath.c_str(), "wb"),
                                         std::fopen(errPath.c_str(), "wb"),
                                         std::fopen(limitPath.c_str(), "wb")};
            MemStream err;
            int status = 100;
            {
                TerminalRun terminal(words, {report[0], err.file(), false}, seams);
                if (terminal.prepare()) {
                    const rlim_t limit = limitOf();
                    const rlimit lowered{limit, limit};
                    std::fprintf(report[2], "%llu", static_cast<unsigned long long>(limit));
                    if (::setrlimit(RLIMIT_NOFILE, &lowered) == 0) {
                        terminal.ask();
                        status = terminal.exitStatus();
                    }
                }
            }
            std::fputs(err.text().c_str(), report[1]);
            for (std::FILE* file : report) {
                std::fclose(file);
            }
            ::_exit(status);
        }
        int status = -1;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        Outcome outcome;
        outcome.prepared = true;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = testsupport::readBytes(outPath);
        outcome.err = testsupport::readBytes(errPath);
        files = std::stoull("0" + testsupport::readBytes(limitPath));
        return outcome;
    }

    std::filesystem::path iniPath() const { return config.path() / "Dromble.ini"; }
    void writeIni(const std::string& text) const { testsupport::writeBytes(iniPath(), text); }
    void writeResolvConf(const std::string& text) const
    {
        testsupport::writeBytes(m_resolvConf, text);
    }
    const std::string& resolvConf() const { return m_resolvConf; }

    // The questions of the next runs carry the DNS IDs FirstId, FirstId + 1, ... in the order
    // they are sent, and take no time.
    void freezeClockAndIds()
    {
        nextId = FirstId;
        seams.queryId = sequentialId;
        seams.now = frozenClock;
    }

    // Every question is answered at once by answerTo.
    void answerEverything(Responder& server)
    {
        server.script = [&server](const Datagram& question) {
            server.reply(question, answerTo(question.data));
        };
    }

    testsupport::TempDir config;
    testsupport::TempDir systemFolder;
    testsupport::TempDir work;
    testsupport::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
    Responder responder{"127.0.0.1"};
    // The seams of each run's engine: its questions go to the port of `responder`.
    EngineSeams seams{responder.port()};

private:
    Settings m_saved;
    std::string m_resolvConf = (systemFolder.path() / "resolv.conf").string();
};

} // namespace terminaltest
