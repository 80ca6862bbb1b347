#include "app/ui/resultsbox.h"

#include "app/ui/dialogunits.h"

#include <algorithm>
#include <memory>

#include <QFontMetricsF>
#include <QList>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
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

QString textOf(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The positions `text` takes in a document: one per character, where CR LF, like a lone
// CR or LF, is the one separator between two lines.
int documentLength(const QString& text)
{
    return int(text.size() - text.count(QStringLiteral("\r\n")));
}

// Has the lines that an edit of the box's document has just made keep their shaped glyphs
// once laid out. A line would otherwise be shaped again each time it is drawn, and the box
// is drawn at every change of the transcript. The document reports an edit before it is
// laid out, so the lines are shaped once.
void keepShapedLines(QTextDocument& document, int position, int added)
{
    const QTextBlock last = document.findBlock(position + added);
    for (QTextBlock block = document.findBlock(position); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(true);
        if (block == last)
            break;
    }
}

// Moves the cursor to the end and scrolls to the end of the range.
void showEnd(QPlainTextEdit& box)
{
    box.moveCursor(QTextCursor::End);
    // The end of the scroll range shows the last line and the document margin below it.
    // Making the cursor visible would stop as soon as the cursor's line is in view, which
    // can leave the bar a line short of its end, the margin cut off and the bottom of a
    // wrapped last line cut by a fraction of a pixel.
    QScrollBar* bar = box.verticalScrollBar();
    bar->setValue(bar->maximum());
}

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
    box.setUndoRedoEnabled(false);

    QList<QTextOption::Tab> stops;
    for (const int stop : TabStops)
        stops.append(QTextOption::Tab(horizontalPixels(units, stop), QTextOption::LeftTab));
    QTextOption option = box.document()->defaultTextOption();
    option.setTabs(stops);
    option.setTabStopDistance(horizontalPixels(units, TabSpacing));
    box.document()->setDefaultTextOption(option);

    QTextDocument* document = box.document();
    QObject::connect(
        document, &QTextDocument::contentsChange, &box,
        [document](int position, int, int added) { keepShapedLines(*document, position, added); });
}

bool fitsFirstColumn(const QPlainTextEdit& box, const DialogUnits& units, std::string_view text)
{
    const QFontMetricsF metrics(box.document()->defaultFont());
    return metrics.horizontalAdvance(textOf(text) + QLatin1Char(' ')) <
           horizontalPixels(units, TabStops[0]);
}

void addResultsMenuItems(QPlainTextEdit& box, const QList<QAction*>& items)
{
    box.setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the place in its viewport's coordinates.
    QObject::connect(&box, &QWidget::customContextMenuRequested, &box,
                     [&box, items](const QPoint& place) {
                         const std::unique_ptr<QMenu> menu(box.createStandardContextMenu(place));
                         menu->addSeparator();
                         menu->addActions(items);
                         menu->exec(box.viewport()->mapToGlobal(place));
                     });
}

void showResults(QPlainTextEdit& box, std::string_view text)
{
    box.setPlainText(textOf(text));
    showEnd(box);
}

void updateResults(QPlainTextEdit& box, std::string_view shown, std::size_t dropped,
                   std::string_view text)
{
    // More dropped than the box held: all of it goes, and all of `text` is new.
    const std::size_t front = std::min(dropped, shown.size());
    const std::size_t kept = shown.size() - front;
    if (kept > text.size()) {
        showResults(box, text); // what is left of `shown` cannot start `text`
        return;
    }
    QTextCursor edit(box.document());
    if (kept == 0) {
        edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor); // all of it, in one edit
    } else {
        // Two separate edits, so that each is laid out on its own: as one they would count
        // as a change of everything from the front to the end.
        if (front > 0) {
            edit.setPosition(documentLength(textOf(shown.substr(0, front))),
                             QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        edit.movePosition(QTextCursor::End);
    }
    edit.insertText(textOf(text.substr(kept)));
    showEnd(box);
}
