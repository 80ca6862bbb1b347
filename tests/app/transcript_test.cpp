#include "app/transcript.h"

#include "appdatatestsupport.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using testsupport::RecordingView;

namespace {

constexpr std::size_t Capacity = Transcript::Capacity;

// A transcript filled with these lines, each given as its length; line i is made of the
// letter 'a' + i, so which lines survive is visible in the text.
struct Filled {
    RecordingView view;
    Transcript transcript{view};
    std::vector<std::string> lines;

    explicit Filled(const std::vector<std::size_t>& lengths)
    {
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            lines.emplace_back(lengths[i], static_cast<char>('a' + i));
            transcript.append(lines.back().c_str());
        }
    }
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

} // namespace

TEST(Transcript, StartsEmptyAndEndsEveryLineWithCrLf)
{
    RecordingView view;
    Transcript transcript(view);
    EXPECT_EQ(transcript.text(), "");
    transcript.append("Query:A:example.org");
    transcript.append("");
    transcript.append("Complete:NOERROR example.org");
    EXPECT_EQ(transcript.text(), "Query:A:example.org\r\n\r\nComplete:NOERROR example.org\r\n");
    EXPECT_TRUE(view.shown.empty()) << "append alone must not show the transcript";
}

TEST(Transcript, ShowPutsTheWholeTextIntoTheView)
{
    RecordingView view;
    Transcript transcript(view);
    transcript.show();
    transcript.append("one");
    transcript.append("two");
    transcript.show();
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(view.shown[0], "");
    EXPECT_EQ(view.shown[1], "one\r\ntwo\r\n");
}

TEST(Transcript, ShowTellsTheViewHowManyBytesLeftTheFrontSinceTheLastShow)
{
    Filled filled({4998, 4998}); // 5000 bytes each with their CR LF: the transcript is full
    filled.transcript.show();
    filled.transcript.append("one");   // drops the first line
    filled.transcript.append("two");   // fits
    filled.transcript.append("three"); // fits
    filled.transcript.show();
    filled.transcript.show();
    const std::string added(9985, 'n'); // drops the second line and "one"
    filled.transcript.append(added.c_str());
    filled.transcript.show();
    EXPECT_EQ(filled.view.droppedCounts, (std::vector<std::size_t>{0, 5000, 0, 5005}));
    ASSERT_FALSE(filled.view.shown.empty());
    EXPECT_TRUE(filled.view.shown.back() == "two\r\nthree\r\n" + added + "\r\n");
}

// Each case fills the transcript with lines of the given lengths, then appends one more;
// `kept` is the index of the first earlier line that must survive.
struct TrimCase {
    const char* name;
    std::vector<std::size_t> before;
    std::size_t added;
    std::size_t kept;
};

void PrintTo(const TrimCase& c, std::ostream* out)
{
    *out << c.name << ": " << c.before.size() << " lines, then one of " << c.added;
}

class TranscriptTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TranscriptTrim, DropsOnlyTheOldestWholeLinesNeeded)
{
    const TrimCase& c = GetParam();
    Filled filled(c.before);
    const std::string added(c.added, 'Z');
    filled.transcript.append(added.c_str());

    std::vector<std::string> expected(filled.lines.begin() + static_cast<std::ptrdiff_t>(c.kept),
                                      filled.lines.end());
    expected.push_back(added);
    EXPECT_EQ(filled.transcript.text(), joined(expected));
    EXPECT_LE(filled.transcript.text().size(), Capacity);
}

// Lines of 998 characters take 1000 with their CR LF.
INSTANTIATE_TEST_SUITE_P(
    LineLengths, TranscriptTrim,
    ::testing::Values(
        TrimCase{"FitsExactly", {998, 998, 998, 998, 998, 998, 998, 998, 998}, 998, 0},
        TrimCase{"OneOverDropsTheFirstLine", {998, 998, 998, 998, 998, 998, 998, 998, 998}, 999, 1},
        TrimCase{"SeveralLinesDropped", {998, 998, 998, 998, 998, 998, 998, 998, 998}, 3500, 3},
        TrimCase{"EmptyLinesCountTheirCrLf", {0, 0, 0, 9990}, 4, 2},
        TrimCase{"LongestLineReplacesEverything", {10, 20, 30}, Capacity - 2, 3}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return info.param.name; });

TEST(Transcript, LineWithItsOwnCrLfIsFollowedByAnEmptyLineThatDropsAlone)
{
    RecordingView view;
    Transcript transcript(view);
    transcript.append("first\r\n"); // "first\r\n" and an empty line
    const std::string filler(Capacity - 9 - 2 - 2, 'f');
    transcript.append(filler.c_str());
    ASSERT_EQ(transcript.text().size(), Capacity - 2);

    // One character over: only "first\r\n" goes, the empty line stays.
    transcript.append("x");
    EXPECT_EQ(transcript.text(), "\r\n" + filler + "\r\nx\r\n");
    // One over again: the empty line goes on its own.
    transcript.append("yyyyy");
    EXPECT_EQ(transcript.text(), filler + "\r\nx\r\nyyyyy\r\n");
}

TEST(Transcript, LineLongerThanTheTranscriptEmptiesItAndKeepsItsStart)
{
    RecordingView view;
    Transcript transcript(view);
    transcript.append("old line");
    std::string huge(Capacity + 5000, 'h');
    huge[0] = 'S';
    transcript.append(huge.c_str());
    EXPECT_EQ(transcript.text(), huge.substr(0, Capacity - 2) + "\r\n");

    // A length that would wrap a 16-bit sum must not slip past the limit either.
    const std::string wraps(65534, 'w');
    transcript.append(wraps.c_str());
    EXPECT_EQ(transcript.text(), wraps.substr(0, Capacity - 2) + "\r\n");
}

TEST(Transcript, CutLineDoesNotEndInsideACharacter)
{
    RecordingView view;
    Transcript transcript(view);
    // A two-byte character straddles the last place: it goes whole.
    std::string line(Capacity - 3, 'x');
    line += "\xC3\xA9tail";
    transcript.append(line.c_str());
    EXPECT_EQ(transcript.text(), std::string(Capacity - 3, 'x') + "\r\n");
}

// Lines of many lengths, some with their own CR LF: after every append the transcript
// fits, ends with the new line, is a tail of everything appended that starts at a line,
// and keeping the one line before that tail would not have fitted.
TEST(Transcript, EveryAppendKeepsTheLongestTailOfWholeLinesThatFits)
{
    RecordingView view;
    Transcript transcript(view);
    std::string all;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int i = 0; i < 2000; ++i) {
        std::string line(next() % 1500, static_cast<char>('a' + i % 26));
        if (next() % 7 == 0 && !line.empty()) {
            line.insert(line.size() / 2, "\r\n");
        }
        transcript.append(line.c_str());
        all += line + "\r\n";

        const std::string_view text = transcript.text();
        ASSERT_LE(text.size(), Capacity);
        ASSERT_TRUE(text.ends_with(line + "\r\n"));
        ASSERT_EQ(all.compare(all.size() - text.size(), text.size(), text), 0);
        const std::size_t start = all.size() - text.size();
        if (start > 0) {
            ASSERT_EQ(all[start - 1], '\n') << "a line was cut at append " << i;
            const std::size_t previous = all.rfind('\n', start - 2);
            const std::size_t previousStart = previous == std::string::npos ? 0 : previous + 1;
            ASSERT_GT(all.size() - previousStart, Capacity) << "too much dropped at append " << i;
        }
    }
}

TEST(Transcript, LogReceivesEveryLineEvenThoseDroppedOrCut)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.valid());
    testsupport::ScopedCwd cwd(dir.path());
    const Settings saved = settings;
    settings.FileDebug = 1;

    RecordingView view;
    Transcript transcript(view);
    std::string expectedLog;
    for (int i = 0; i < 30; ++i) {
        const std::string line(700, static_cast<char>('a' + i % 26));
        transcript.append(line.c_str());
        expectedLog += line + "\n";
    }
    const std::string huge(Capacity + 10, 'H');
    transcript.append(huge.c_str());
    expectedLog += huge + "\n";
    settings = saved;

    EXPECT_EQ(testsupport::readBytes(dir.path() / "DROMBLE.LOG"), expectedLog);
    EXPECT_EQ(transcript.text().size(), Capacity);
}

TEST(Transcript, AnUnloggedLineIsShownLikeAnyOtherAndLeavesTheLogAlone)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.valid());
    testsupport::ScopedCwd cwd(dir.path());
    const Settings saved = settings;
    settings.FileDebug = 1;

    RecordingView view;
    Transcript transcript(view);
    transcript.append("logged");
    transcript.appendUnlogged("shown only");
    transcript.append("logged too");
    settings = saved;

    EXPECT_EQ(testsupport::readBytes(dir.path() / "DROMBLE.LOG"), "logged\nlogged too\n");
    EXPECT_EQ(transcript.text(), "logged\r\nshown only\r\nlogged too\r\n");
}

TEST(Transcript, ClearEmptiesItAndTheNextShowDropsAllTheViewHeld)
{
    Filled filled({10, 20});
    filled.transcript.show();
    filled.transcript.append("not shown yet");
    filled.transcript.clear();
    EXPECT_EQ(filled.transcript.text(), "");
    filled.transcript.show();
    // The view held 34 bytes; the line appended since never reached it.
    EXPECT_EQ(filled.view.droppedCounts, (std::vector<std::size_t>{0, 34 + 15}));
    EXPECT_EQ(filled.view.shown.back(), "");

    // It fills again from the start, the whole capacity free.
    const std::string full(Capacity - 2, 'f');
    filled.transcript.append(full.c_str());
    EXPECT_EQ(filled.transcript.text(), full + "\r\n");
}
