#pragma once

#include <QFont>
#include <QList>

#include <cstddef>
#include <string_view>

class QAction;
class QPlainTextEdit;
struct DialogUnits;

// The results box's font: face "Arial" with a character cell 14 pixels high (an em of 12
// pixels) in the regular weight. Where "Arial" is not installed the system's substitute for
// it is used, in its regular face too, so the transcript is never drawn in a faint one.
QFont resultsFont();

// Sets up the results box at initialisation: the results font, read-only, without undo
// history (the box is only ever changed by the transcript), and the five
// tab stops 100, 130, 150, 170 and 0 dialog units (of `units`), in that order. A stop is
// taken only when it lies past the text before the tab, so the 0 stop never is; a tab
// past the fourth stop goes on to the next multiple of 32 dialog units.
void setUpResultsBox(QPlainTextEdit& box, const DialogUnits& units);

// True when `text` (UTF-8), and a space after it, end before the first tab stop of a box set
// up with `units`: a tab after the text then lands on that stop.
bool fitsFirstColumn(const QPlainTextEdit& box, const DialogUnits& units, std::string_view text);

// Gives the box a context menu of its own items (Copy, Select All), then a separator and
// `items`, in that order.
void addResultsMenuItems(QPlainTextEdit& box, const QList<QAction*>& items);

// Replaces the whole text of the box with `text` (UTF-8; bytes that are not valid UTF-8
// show as the replacement character; CR LF, a lone CR or a lone LF ends a line) and
// scrolls so that its end is visible.
void showResults(QPlainTextEdit& box, std::string_view text);

// Makes the box, which holds `shown`, hold `text` instead, and scrolls so that its end is
// visible. The first `dropped` bytes of `shown` are gone (all of it when `dropped` is
// larger) and what is left of it starts `text`: that front is removed and the rest of
// `text` appended, so the work grows with the change, not with the length of the text.
// Where what is left is longer than `text`, the whole text is replaced.
void updateResults(QPlainTextEdit& box, std::string_view shown, std::size_t dropped,
                   std::string_view text);
