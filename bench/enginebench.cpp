// The lookup flow without widgets: the lookup controller of the main dialog with the
// application's own sinks and transcript, whose view draws nothing, sending through the
// query engine under a QCoreApplication. After one lookup that resolves the server (an
// address) and asks once, N lookups of the A record of one name are made at once, as N
// presses of Lookup would, with MaxResolvers questions in flight; the time runs until
// the last has completed.
//
//   enginebench --server ADDRESS [--port 53] --name NAME --count N --resolvers M
//
// Prints "enginebench resolvers=M questions=N answered=A failed=F us_per_question=T" and exits 1
// unless every question completed with NOERROR.
#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/appsinks.h"
#include "app/lookup.h"
#include "app/nameserverlist.h"
#include "app/sockethost.h"
#include "bench/countingview.h"
#include "bench/eventloop.h"
#include "bench/options.h"
#include "bench/stopwatch.h"
#include "core/settings.h"
#include "core/sinks.h"
#include "dns/query.h"

namespace {

constexpr int AddressRow = 0; // "Address (A)" in the Type list
constexpr std::chrono::seconds HangGuard{300};

// The boxes as a user leaves them: one server, one name, the Address row.
class FixedBoxes final : public LookupBoxes {
public:
    FixedBoxes(std::string server, std::string name)
        : m_server(std::move(server)), m_name(std::move(name))
    {
    }
    std::string nameText() const override { return m_name; }
    std::string serverText() const override { return m_server; }
    int16_t typeIndex() const override { return AddressRow; }
    void closeServerList() override {}
    void selectName(int) override {}
    void showQuestionsInFlight(int) override {}
    bool fitsFirstColumn(std::string_view) const override { return true; }

private:
    const std::string m_server;
    const std::string m_name;
};

// The Name Server box's list, kept in memory.
class ServerHistory final : public NameServerList {
public:
    int16_t count() const override { return int16_t(m_entries.size()); }
    std::optional<std::string> entry(int16_t index) const override
    {
        if (index < 0 || index >= count()) {
            return std::nullopt;
        }
        return m_entries[std::size_t(index)];
    }
    void append(const std::string& text) override { m_entries.push_back(text); }
    void removeAt(int16_t index) override
    {
        if (index >= 0 && index < count()) {
            m_entries.erase(m_entries.begin() + index);
        }
    }
    void select(int16_t) override {}
    std::string currentText() const override { return {}; }

private:
    std::vector<std::string> m_entries{""};
};

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QuestionRun> run = parseQuestionRun(argc, argv, "resolvers");
    if (!run) {
        return 2;
    }
    // Qt reads no option of ours (it would take --name for itself).
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    // The run's engine: the settings' time-outs, the run's questions in flight and port.
    EngineLimits limits = engineLimits(settings);
    limits.inFlight = uint16_t(run->inflight);
    QueryEngine engine(limits, {.questionPort = uint16_t(run->port)});

    SocketHost host;
    if (!host.startSockets() || !host.startTick()) {
        std::fprintf(stderr, "enginebench: the sockets interface or the tick does not start\n");
        return 1;
    }

    const std::string& name = run->name;
    CountingView view(name);
    ServerHistory history;
    double perQuestion = 0;
    bool finished = false;
    long untimed = 0; // answers before the timed lookups
    {
        AppSinks sinks(view, history);
        ScopedSinks installed(sinks);
        FixedBoxes boxes(run->server, name);
        LookupController controller(boxes, sinks.transcript(), history, engine);
        const auto completed = [&view] { return view.answered() + view.failed(); };

        // The first lookup resolves the server, then asks by itself.
        controller.lookup();
        finished = runUntil([&] { return completed() == 1 && lookupsIdle(controller, engine); },
                            HangGuard) &&
                   view.answered() == 1;
        untimed = view.answered();
        const Stopwatch clock;
        for (long i = 0; finished && i < run->count; ++i) {
            controller.lookup();
        }
        finished =
            finished &&
            runUntil(
                [&] { return completed() == 1 + run->count && lookupsIdle(controller, engine); },
                HangGuard);
        perQuestion = clock.microseconds() / double(run->count);
        host.stop();
    }

    const long answered = view.answered() - untimed;
    std::printf("enginebench resolvers=%ld questions=%ld answered=%ld failed=%ld "
                "us_per_question=%.2f\n",
                run->inflight, run->count, answered, view.failed(), perQuestion);
    if (view.lost()) {
        std::fprintf(stderr, "enginebench: transcript lines went before they were shown\n");
    }
    return finished && !view.lost() && answered == run->count && view.failed() == 0 ? 0 : 1;
}
