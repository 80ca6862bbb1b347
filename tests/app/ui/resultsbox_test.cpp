// The results box: its font, its tab stops, and how a transcript is put into it.
#include "app/ui/dialogunits.h"
#include "app/ui/resultsbox.h"
#include "tests/app/ui/contextmenu.h"
#include "tests/support/qtprinters.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ResultsFont, AsksForArialWithAFourteenPixelCellInTheRegularWeight)
{
    const QFont font = resultsFont();
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    // Arial's ascent plus descent is 2288/2048 em: a 14-pixel cell holds a 12-pixel em.
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
}

TEST(ResultsFont, DrawsWithTheRegularFaceOfArialOrOfWhatStandsInForIt)
{
    const QFontInfo drawn(resultsFont());
    // The face the system draws for "Arial": Arial itself, or its substitute.
    EXPECT_EQ(drawn.family(), QFontInfo(QFont(QStringLiteral("Arial"))).family());
    // The face's own weight, not the one asked for: a thin or extra-light face of the
    // family would be drawn faint.
    EXPECT_EQ(QFontDatabase::weight(drawn.family(), drawn.styleName()), QFont::Normal)
        << drawn.family().toStdString() << " " << drawn.styleName().toStdString();
    EXPECT_EQ(drawn.pixelSize(), 12);
    EXPECT_FALSE(drawn.italic());
}

// The results box, with what it shows of its document opened up for the tests.
class ResultsBox : public QPlainTextEdit {
public:
    // Where the end of the document (the bottom of its last block, with the document's
    // margin below the last line) lies, in the coordinates of the viewport.
    qreal documentEnd() const
    {
        return blockBoundingGeometry(document()->lastBlock()).translated(contentOffset()).bottom();
    }
    // Whether the whole of the line that holds the text cursor lies inside the viewport.
    bool cursorLineShown() const { return viewport()->rect().contains(cursorRect()); }
    // Whether the first line of the document is shown.
    bool startShown() const
    {
        return blockBoundingGeometry(document()->firstBlock()).translated(contentOffset()).top() >=
               0;
    }
};

class ResultsBoxTest : public testing::Test {
protected:
    const DialogUnits units{7, 14};
    ResultsBox box;

    void SetUp() override
    {
        box.resize(600, 200);
        setUpResultsBox(box, units);
    }
    // Where the character at `position` of the first line starts, in pixels from the
    // line's start.
    qreal xOf(int position)
    {
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QTextLayout* layout = box.document()->firstBlock().layout();
        const QTextLine line = layout->lineAt(0);
        return line.cursorToX(position) - line.x();
    }
};

TEST_F(ResultsBoxTest, IsReadOnlyInTheResultsFontWithoutUndo)
{
    EXPECT_TRUE(box.isReadOnly());
    EXPECT_FALSE(box.isUndoRedoEnabled());
    EXPECT_EQ(box.font(), resultsFont());
}

TEST_F(ResultsBoxTest, HasFiveTabStopsInDialogUnitsInTheirOrder)
{
    const QList<QTextOption::Tab> tabs = box.document()->defaultTextOption().tabs();
    ASSERT_EQ(tabs.size(), 5);
    const int expected[] = {100 * 7 / 4, 130 * 7 / 4, 150 * 7 / 4, 170 * 7 / 4, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs[i].position, expected[i]) << i;
        EXPECT_EQ(tabs[i].type, QTextOption::LeftTab) << i;
    }
}

TEST_F(ResultsBoxTest, TabsLineColumnsUpAtTheStopsAndPastTheLastEvery32Units)
{
    // One short character, then n tabs: the next character starts at the n-th stop; the
    // 0 stop lies behind the text and is passed over; then come multiples of 32 units.
    const qreal spacing = 32 * 7 / 4;
    const qreal last = 170 * 7 / 4;
    const qreal afterLast = (std::floor(last / spacing) + 1) * spacing;
    const struct {
        int tabs;
        qreal x;
    } cases[] = {{1, 100 * 7 / 4}, {2, 130 * 7 / 4}, {3, 150 * 7 / 4},
                 {4, last},        {5, afterLast},   {6, afterLast + spacing}};
    for (const auto& c : cases) {
        box.setPlainText(QStringLiteral("a") + QString(c.tabs, QLatin1Char('\t')) +
                         QStringLiteral("b"));
        EXPECT_EQ(xOf(1 + c.tabs), c.x) << c.tabs << " tabs";
    }
}

TEST_F(ResultsBoxTest, ATabPastAWideColumnGoesToTheNextStop)
{
    box.setPlainText(QString(16, QLatin1Char('W')) + QStringLiteral("\tb"));
    const qreal before = xOf(16);
    const qreal after = xOf(17);
    const qreal stops[] = {100 * 7 / 4, 130 * 7 / 4, 150 * 7 / 4, 170 * 7 / 4};
    qreal expected = 0;
    for (const qreal stop : stops)
        if (expected == 0 && stop > before)
            expected = stop;
    ASSERT_GT(expected, 0) << "the column is wider than every stop";
    EXPECT_EQ(after, expected);
}

TEST_F(ResultsBoxTest, ATextThatFitsTheFirstColumnHasTheTabAfterItReachTheFirstStop)
{
    // Texts of growing width: those said to fit put what follows their tab at the first
    // stop; the widest do not fit.
    int fitting = 0;
    for (int length = 1; length <= 60; ++length) {
        const std::string text(std::size_t(length), 'n');
        if (!fitsFirstColumn(box, units, text)) {
            continue;
        }
        ++fitting;
        box.setPlainText(QString::fromStdString(text) + QStringLiteral("\t300"));
        EXPECT_EQ(xOf(length + 1), 100 * 7 / 4) << length;
    }
    EXPECT_GT(fitting, 0);
    EXPECT_FALSE(fitsFirstColumn(box, units, std::string(60, 'n')));
}

TEST_F(ResultsBoxTest, ItsMenuOffersItsOwnItemsThenTheGivenOnes)
{
    QAction first(QStringLiteral("&First"));
    QAction second(QStringLiteral("&Second"));
    addResultsMenuItems(box, {&first, &second});
    QSignalSpy chosen(&second, &QAction::triggered);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    const QStringList offered = chooseFromContextMenu(*box.viewport(), Qt::Key_S, QPoint(3, 3));
    ASSERT_GE(offered.size(), 4) << offered.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(offered.front().startsWith(QStringLiteral("&Copy")));
    EXPECT_EQ(
        offered.mid(offered.size() - 3),
        (QStringList{QStringLiteral("-"), QStringLiteral("&First"), QStringLiteral("&Second")}));
    EXPECT_EQ(chosen.count(), 1);
}

TEST_F(ResultsBoxTest, ShowingATranscriptReplacesTheTextLineByLine)
{
    showResults(box, "old line\r\n");
    showResults(box, "Query:Address (A):www.example.com\r\n"
                     "www.example.com\tA\t192.0.2.10\r\n"
                     "Complete: www.example.com\r\n"
                     "\r\n");
    EXPECT_EQ(box.toPlainText(), QStringLiteral("Query:Address (A):www.example.com\n"
                                                "www.example.com\tA\t192.0.2.10\n"
                                                "Complete: www.example.com\n"
                                                "\n"));
    EXPECT_EQ(box.blockCount(), 5);
    EXPECT_FALSE(box.toPlainText().contains(QLatin1Char('\r')));
}

TEST_F(ResultsBoxTest, UpdatingRemovesTheDroppedFrontAndAppendsTheRest)
{
    const struct {
        const char* what;
        std::string shown;
        std::size_t dropped;
        std::string text;
        QString expected;
    } cases[] = {
        {"nothing dropped", "a\r\n", 0, "a\r\nb\r\n", QStringLiteral("a\nb\n")},
        {"a front of CR LF, lone CR and UTF-8 lines", "\xc3\xa9\r\nx\ry\r\nkept\r\n", 9,
         "kept\r\nnew\r\n", QStringLiteral("kept\nnew\n")},
        {"all dropped", "a\r\nb\r\n", 6, "c\r\n", QStringLiteral("c\n")},
        {"more dropped than shown", "a\r\n", 9, "z\r\n", QStringLiteral("z\n")},
        {"what is kept is longer than the text", "a\r\nb\r\n", 0, "b\r\n", QStringLiteral("b\n")},
    };
    for (const auto& c : cases) {
        showResults(box, c.shown);
        updateResults(box, c.shown, c.dropped, c.text);
        EXPECT_EQ(box.toPlainText(), c.expected) << c.what;
        EXPECT_TRUE(box.textCursor().atEnd()) << c.what;
    }
}

TEST_F(ResultsBoxTest, ShowingBytesThatAreNotUtf8GivesReplacementCharacters)
{
    const std::string text = "caf\xc3\xa9 \xff\xfe end\r\n";
    showResults(box, text);
    const QString shown = box.toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("caf\u00e9 ")));
    EXPECT_TRUE(shown.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" end\n")));
}

TEST_F(ResultsBoxTest, ShowingTakesTheTextByItsLengthNotUpToAZero)
{
    const char bytes[] = "first\r\nsecond\r\nnot part of it";
    showResults(box, std::string_view(bytes, 15));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("first\nsecond\n"));
    showResults(box, std::string_view());
    EXPECT_EQ(box.toPlainText(), QString());
}

TEST_F(ResultsBoxTest, ShowingScrollsToTheEndOfTheTranscript)
{
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"whole lines", lines},
        {"a last line that wraps, without a line end",
         lines + std::string(40, 'x') + " " + std::string(300, 'y')},
    };
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // However many pixels of a line are left over at the bottom of the box, the last line
    // and the margin below it are shown whole: the heights run through two lines' worth.
    const int lineHeight = QFontMetrics(box.font()).lineSpacing();
    for (const auto& c : cases) {
        for (int height = 150; height < 150 + 2 * lineHeight; ++height) {
            SCOPED_TRACE(testing::Message() << c.what << ", box height " << height);
            box.resize(300, height);
            showResults(box, c.text);
            EXPECT_TRUE(box.textCursor().atEnd());
            EXPECT_TRUE(box.cursorLineShown()) << testing::PrintToString(box.cursorRect());
            EXPECT_LE(box.documentEnd(), box.viewport()->height());

            // The user scrolls up; the next transcript, one more line appended to the
            // box, goes back to the end.
            box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
            ASSERT_TRUE(box.startShown());
            updateResults(box, c.text, 0, c.text + "\r\none more\r\n");
            EXPECT_TRUE(box.textCursor().atEnd());
            EXPECT_TRUE(box.cursorLineShown()) << testing::PrintToString(box.cursorRect());
            EXPECT_LE(box.documentEnd(), box.viewport()->height());
        }
    }
}

} // namespace
