// The Name Server box as the name-server list: changing the list leaves the text the user
// sees in the box's edit field alone. The results box as the transcript's view: it holds
// exactly the transcript once the event loop has had its turn, changed by edits of the
// dropped front and the new end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include "app/transcript.h"
#include "app/ui/boxadapters.h"
#include "app/ui/dialogunits.h"
#include "app/ui/resultsbox.h"
#include "tests/support/pump.h"
#include "tests/support/qtprinters.h"

namespace {

class NameServerBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.setEditable(true);
        box.setInsertPolicy(QComboBox::NoInsert);
    }

    QComboBox box;
    ComboBoxNameServers list{box};
};

TEST_F(NameServerBoxTest, ReadsAppendsAndSelectsEntriesInOrder)
{
    list.append("ns1");
    list.append("ns2");
    list.append("n\xc3\xa9"); // UTF-8 in and out
    list.select(0);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.entry(1), "ns2");
    EXPECT_EQ(list.entry(2), "n\xc3\xa9");
    EXPECT_EQ(list.entry(3), std::nullopt);
    EXPECT_EQ(list.entry(-1), std::nullopt);
    EXPECT_EQ(list.currentText(), "ns1");
}

TEST_F(NameServerBoxTest, AddingAndRemovingEntriesKeepsTheEditText)
{
    list.append("ns1");
    list.append("ns2");
    list.append("ns3");
    // The user picked entry 1, then typed over it.
    list.select(1);
    box.lineEdit()->setText(QStringLiteral("typed.example.test"));

    list.append("ns4");
    EXPECT_EQ(list.currentText(), "typed.example.test");
    list.removeAt(1);
    EXPECT_EQ(list.currentText(), "typed.example.test");
    EXPECT_EQ(list.entry(1), "ns3");
    list.removeAt(7); // no such entry
    EXPECT_EQ(list.count(), 3);

    // Picked and left as it is: removing the picked entry leaves its text in the box.
    list.select(1);
    list.removeAt(1);
    EXPECT_EQ(list.currentText(), "ns3");
    EXPECT_EQ(list.count(), 2);
}

} // namespace

namespace {

class ResultsBoxViewTest : public ::testing::Test {
protected:
    explicit ResultsBoxViewTest(int frameMilliseconds = ResultsBoxView::FrameMilliseconds)
        : view(box, frameMilliseconds)
    {
    }

    void SetUp() override
    {
        setUpResultsBox(box, DialogUnits{7, 14});
        box.resize(400, 200);
    }

    // What the box must hold for the transcript now: its text, each CR LF (or a lone CR
    // or LF) one line break.
    QString expectedText() const
    {
        QString text =
            QString::fromUtf8(transcript.text().data(), qsizetype(transcript.text().size()));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }

    // Runs the loop until the box holds the transcript: at the latest a frame after a show.
    bool boxFollows()
    {
        return pumpUntil([this] { return box.toPlainText() == expectedText(); });
    }

    QPlainTextEdit box;
    ResultsBoxView view;
    Transcript transcript{view};
};

// The box through thousands of changes, with no frame between two of them: only the
// pacing of the changes, checked below, needs the program's frame.
class ResultsBoxEditsTest : public ResultsBoxViewTest {
protected:
    ResultsBoxEditsTest() : ResultsBoxViewTest(0) {}
};

TEST_F(ResultsBoxEditsTest, HoldsExactlyTheTranscriptThroughALongRunThatTrimsItOften)
{
    // Lines of every length up to several hundred bytes, with tabs, UTF-8, bytes that are
    // not UTF-8, empty lines, lines with a CR LF or a lone CR of their own. The transcript is
    // shown after one to three lines, and the loop gets its turn after one to four shows.
    const char* const pieces[] = {
        "www.example.test\tA\t192.0.2.1", "caf\xc3\xa9", "\xff\xfe", "", "two\r\nlines", "lone\rCR",
        "Complete: example.test"};
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    int shows = 0;
    for (int lineNumber = 0; lineNumber < 4000; ++lineNumber) {
        std::string line = std::to_string(lineNumber) + " ";
        for (uint32_t count = next(12); count > 0; --count) {
            line += pieces[next(std::size(pieces))];
        }
        line += std::string(next(4) == 0 ? next(600) : 0, 'x');
        transcript.append(line.c_str());
        if (next(3) != 0) {
            continue;
        }
        transcript.show();
        if (++shows % (1 + next(4)) != 0) {
            continue;
        }
        ASSERT_TRUE(boxFollows()) << "after line " << lineNumber;
        EXPECT_TRUE(box.textCursor().atEnd());
        EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
    }
    transcript.show();
    ASSERT_TRUE(boxFollows());
    EXPECT_FALSE(box.document()->isUndoAvailable());
    EXPECT_EQ(box.document()->availableUndoSteps(), 0);
}

TEST_F(ResultsBoxViewTest, ChangesTheBoxAtMostOnceAFrameByRemovingTheFrontAndAppendingTheNew)
{
    struct Change {
        int position, removed, added;
        qint64 at; // nanoseconds on `clock`
    };
    std::vector<Change> changes;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(box.document(), &QTextDocument::contentsChange,
                     [&](int position, int removed, int added) {
                         changes.push_back({position, removed, added, clock.nsecsElapsed()});
                     });
    const std::string old(4990, 'o'); // two of these fill the transcript but for 16 bytes
    transcript.append(old.c_str());
    transcript.append(old.c_str());
    transcript.show();
    EXPECT_TRUE(changes.empty()) << "the box never changes within the call that shows";
    ASSERT_TRUE(boxFollows());
    ASSERT_EQ(changes.size(), 1u) << "an empty box is filled in one edit";
    const qint64 firstChange = changes[0].at;
    changes.clear();

    // The first new line drops the first old one; the transcript is shown after each.
    transcript.append("Query:Address (A):example.test");
    transcript.show();
    transcript.append("Complete: example.test");
    transcript.show();
    ASSERT_TRUE(pumpUntilIdle());
    constexpr qint64 Frame = qint64(ResultsBoxView::FrameMilliseconds) * 1000000;
    if (clock.nsecsElapsed() - firstChange < Frame) {
        EXPECT_TRUE(changes.empty()) << "a frame has not passed since the last change";
    }
    ASSERT_TRUE(boxFollows());

    const int oldLine = int(old.size()) + 1;
    const int newLines = int(sizeof "Query:Address (A):example.test" - 1 + 1 +
                             sizeof "Complete: example.test" - 1 + 1);
    ASSERT_EQ(changes.size(), 2u) << "both shows are one change: the front removed, the end added";
    EXPECT_EQ(std::tie(changes[0].position, changes[0].removed, changes[0].added),
              std::make_tuple(0, oldLine, 0));
    EXPECT_EQ(std::tie(changes[1].position, changes[1].removed, changes[1].added),
              std::make_tuple(oldLine, 0, newLines));
    // Timers count whole milliseconds.
    EXPECT_GE(changes[0].at - firstChange, Frame - 1000000);
}

} // namespace
