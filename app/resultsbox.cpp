#include "app/resultsbox.h"

#include "app/dialogunits.h"

#include <QList>
#include <QPlainTextEdit>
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
    font.setWeight(QFont::Thin);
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
    box.ensureCursorVisible();
}
