#include "core/sinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingSinks : public OutputSinks {
public:
    void traceLine(const char* text) override { lines.push_back("trace " + std::string(text)); }
    bool takesTraceLines() const override { return taking; }
    void transcriptLine(const char* text) override
    {
        lines.push_back("transcript " + std::string(text));
    }
    void offerNameServer(const char* name) override
    {
        lines.push_back("server " + std::string(name));
    }

    std::vector<std::string> lines;
    bool taking = true;
};

void sendOneOfEach(const char* text)
{
    traceLine(text);
    transcriptLine(text);
    offerNameServer(text);
}

TEST(Sinks, EntryPointsReachTheInstalledSinksOnly)
{
    ASSERT_EQ(installedSinks(), nullptr);
    sendOneOfEach("before"); // nowhere to go: dropped

    RecordingSinks first;
    installSinks(&first);
    EXPECT_EQ(installedSinks(), &first);
    sendOneOfEach("one");

    RecordingSinks second;
    installSinks(&second);
    sendOneOfEach("two");

    installSinks(nullptr);
    EXPECT_EQ(installedSinks(), nullptr);
    sendOneOfEach("after");

    EXPECT_EQ(first.lines, (std::vector<std::string>{"trace one", "transcript one", "server one"}));
    EXPECT_EQ(second.lines,
              (std::vector<std::string>{"trace two", "transcript two", "server two"}));
}

TEST(Sinks, AScopedInstallLastsAsLongAsItsScope)
{
    RecordingSinks sinks;
    {
        ScopedSinks installed{sinks};
        EXPECT_EQ(installedSinks(), &sinks);
        sendOneOfEach("inside");
    }
    EXPECT_EQ(installedSinks(), nullptr);
    sendOneOfEach("after");

    EXPECT_EQ(sinks.lines,
              (std::vector<std::string>{"trace inside", "transcript inside", "server inside"}));
}

TEST(Sinks, TraceLinesAreMadeOnlyWhileTheSinksTakeThem)
{
    struct Case {
        const char* what;
        bool installed;
        bool taking;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no sinks", false, true, {}},
        {"sinks that take trace lines",
         true,
         true,
         {"trace 7 made", "trace plain", "transcript line"}},
        {"sinks that decline them", true, false, {"transcript line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSinks sinks;
        sinks.taking = c.taking;
        installSinks(c.installed ? &sinks : nullptr);
        EXPECT_EQ(traceLinesTaken(), c.installed && c.taking);
        bool formatted = false;
        trace([&](TraceStream& line) {
            formatted = true;
            line << uint16_t(7) << " made";
        });
        traceLine("plain");
        transcriptLine("line");
        installSinks(nullptr);

        EXPECT_EQ(formatted, c.installed && c.taking);
        EXPECT_EQ(sinks.lines, c.lines);
    }
}

} // namespace
