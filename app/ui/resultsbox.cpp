#include "app/ui/resultsbox.h"

#include "app/ui/dialogunits.h"

#include <QList>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTextOption>

namespace {

// The results font is asked for by its cell height, 14 pixels. Arial's cell (ascent plus
// descent) is 2288/2048 of its em, so that is an em of 12 whole pixels. Taking the size from
// Arial's own proportions keeps the text as large as intended whatever face stands in for
// Arial on this system, however that face's own ascent and descent are set.
constexpr int CellHeight = 14;
constexpr int ArialEm = CellHeight * 2048 / 2288;
constexpr int TabStops[] = {100, 130, 150, 170, 0};
// Tabs past the last stop: every 8 average characters, the usual edit-box spacing.
constexpr int TabSpacing = 32;

} // namespace

QFont resultsFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(ArialEm);
    // Arial has no lighter face than its regular one; a face standing in for it may have a
    // thin or extra-light one, which would draw the transcript faint and hard to read.
    font.setWeight(QFont::Normal);
    return font;
}

void setUpResultsBox(QPlainTextEdit& box, const DialogUnits& units)
{
    box.setFont(resultsFont());
    box.setReadOnly(true);

    QList<QTextOption::Tab> stops;
    for (const int stop : TabStops)
        stops.append(QTextOption::Tab(horizontalPixels(units, stop), QTextOption::LeftTab));
    QTextOption option = box.document()->defaultTextOption();
    option.setTabs(stops);
    option.setTabStopDistance(horizontalPixels(units, TabSpacing));
    box.document()->setDefaultTextOption(option);
}

void showResults(QPlainTextEdit& box, std::string_view text)
{
    box.setPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    box.moveCursor(QTextCursor::End);
    // The end of the scroll range shows the last line and the document margin below it.
    // Making the cursor visible would stop as soon as the cursor's line is in view, which
    // can leave the bar a line short of its end, the margin cut off and the bottom of a
    // wrapped last line cut by a fraction of a pixel.
    QScrollBar* bar = box.verticalScrollBar();
    bar->setValue(bar->maximum());
}
