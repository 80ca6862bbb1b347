// The results box: its font, its tab stops, and how a transcript is put into it.
#include "app/dialogunits.h"
#include "app/resultsbox.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>

namespace {

// The em follows from the cell height: 12 * 2288 / 2048 is about 13.4 pixels and fits into 14,
// while an em of 13 would need about 14.5.
TEST(ResultsFont, IsArialWithAFourteenPixelCellAndWeightHundred)
{
    const QFont font = resultsFont();
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    // Arial's ascent plus descent is 2288/2048 em: a 14-pixel cell holds a 12-pixel em.
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), 100);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
}

class ResultsBoxTest : public testing::Test {
protected:
    // A horizontal distance of n dialog units is n * 7 / 4 pixels here, so the stops expected
    // below all derive from the 7.
    const DialogUnits units{7, 14};
    QPlainTextEdit box;

    void SetUp() override
    {
        // The width leaves room for the farthest column measured below, at 392 pixels, so the text
        // stays on one visual line. The height is far too small for 300 lines, which the scrolling
        // test needs.
        box.resize(600, 200);
        setUpResultsBox(box, units);
    }
    // Where the character at `position` of the first line starts, in pixels from the
    // line's start.
    qreal xOf(int position)
    {
        box.show();
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and do not
        // compile in a function that returns qreal. The box is shown first because text blocks are
        // laid out on demand, and lineAt(0) needs a finished layout.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QTextLayout* layout = box.document()->firstBlock().layout();
        const QTextLine line = layout->lineAt(0);
        // cursorToX() counts from the layout's origin, so the line's own offset is taken off.
        return line.cursorToX(position) - line.x();
    }
};

TEST_F(ResultsBoxTest, IsReadOnlyInTheResultsFont)
{
    EXPECT_TRUE(box.isReadOnly());
    EXPECT_EQ(box.font(), resultsFont());
}

TEST_F(ResultsBoxTest, HasFiveTabStopsInDialogUnitsInTheirOrder)
{
    const QList<QTextOption::Tab> tabs = box.document()->defaultTextOption().tabs();
    ASSERT_EQ(tabs.size(), 5);
    // Integer division drops the fraction: 130 units give 910 / 4 = 227 pixels and 170 units give
    // 297, not 297.5.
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
    // With spacing 56 and the last stop at 297, floor(297 / 56) is 5, so the fifth tab leads to 6
    // * 56 = 336 and the sixth to 392.
    const qreal afterLast = (std::floor(last / spacing) + 1) * spacing;
    const struct {
        int tabs;
        qreal x;
    } cases[] = {{1, 100 * 7 / 4}, {2, 130 * 7 / 4}, {3, 150 * 7 / 4},
                 {4, last},        {5, afterLast},   {6, afterLast + spacing}};
    for (const auto& c : cases) {
        box.setPlainText(QStringLiteral("a") + QString(c.tabs, QLatin1Char('\t')) +
                         QStringLiteral("b"));
        // Index 0 is the "a" and the tabs follow it, so 1 + c.tabs is the index of the "b".
        EXPECT_EQ(xOf(1 + c.tabs), c.x) << c.tabs << " tabs";
    }
}

TEST_F(ResultsBoxTest, ATabPastAWideColumnGoesToTheNextStop)
{
    box.setPlainText(QString(16, QLatin1Char('W')) + QStringLiteral("\tb"));
    // The column's width is measured, not assumed, because it depends on the font the system
    // really supplies.
    const qreal before = xOf(16);
    const qreal after = xOf(17);
    const qreal stops[] = {100 * 7 / 4, 130 * 7 / 4, 150 * 7 / 4, 170 * 7 / 4};
    qreal expected = 0;
    // Zero means no stop found yet, so the first stop to the right of the column is kept. A column
    // ending at 181 pixels would skip 175 and give 227.
    for (const qreal stop : stops)
        if (expected == 0 && stop > before)
            expected = stop;
    ASSERT_GT(expected, 0) << "the column is wider than every stop";
    EXPECT_EQ(after, expected);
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
    // Four line ends make five blocks, the last one empty.
    EXPECT_EQ(box.blockCount(), 5);
    EXPECT_FALSE(box.toPlainText().contains(QLatin1Char('\r')));
}

TEST_F(ResultsBoxTest, ShowingBytesThatAreNotUtf8GivesReplacementCharacters)
{
    // C3 A9 is a valid two-byte character, while FF and FE cannot occur in UTF-8. The text around
    // the bad bytes must survive.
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
    // "first" and "second" with their line ends take 7 + 8 = 15 bytes, so the view ends before the
    // rest of the array and has no terminator of its own.
    showResults(box, std::string_view(bytes, 15));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("first\nsecond\n"));
    // A default string_view has a null data pointer and length 0; showing it empties the box.
    showResults(box, std::string_view());
    EXPECT_EQ(box.toPlainText(), QString());
}

TEST_F(ResultsBoxTest, ShowingScrollsToTheEnd)
{
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    showResults(box, text);
    QScrollBar* bar = box.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(box.textCursor().atEnd());
    // Showing again after the user scrolled up goes back to the end.
    bar->setValue(0);
    showResults(box, text + "one more\r\n");
    // The scroll bar belongs to the box and stays the same object when the text is replaced, so
    // the pointer taken above still serves.
    EXPECT_EQ(bar->value(), bar->maximum());
}

} // namespace
