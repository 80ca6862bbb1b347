#include "core/sinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingSinks : public OutputSinks {
public:
    void traceLine(const char* text) override { lines.push_back("trace " + std::string(text)); }
    void transcriptLine(const char* text) override
    {
        lines.push_back("transcript " + std::string(text));
    }
    void offerNameServer(const char* name) override
    {
        lines.push_back("server " + std::string(name));
    }

    std::vector<std::string> lines;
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

} // namespace
