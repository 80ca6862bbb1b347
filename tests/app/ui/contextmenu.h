#pragma once

#include <QPoint>
#include <QStringList>

class QMenu;
class QWidget;

// What a menu offers as the user sees it: each visible item's text, then a tab and its key
// where it has one; "-" for a separator.
QStringList offeredBy(const QMenu& menu);

// Opens the context menu of `target` as a right click at `where` does, and chooses the item
// whose mnemonic is `key` (the menu is closed all the same when that does not work). Returns
// what the menu offered; `accepted`, when given, tells whether the click was taken.
QStringList chooseFromContextMenu(QWidget& target, int key, QPoint where = {4, 4},
                                  bool* accepted = nullptr);
