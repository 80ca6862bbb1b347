#include "tests/app/ui/contextmenu.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

QStringList offeredBy(const QMenu& menu)
{
    QStringList offered;
    for (const QAction* action : menu.actions()) {
        if (!action->isVisible()) {
            continue;
        }
        if (action->isSeparator()) {
            offered << QStringLiteral("-");
        } else if (action->shortcut().isEmpty()) {
            offered << action->text();
        } else {
            offered << action->text() + QLatin1Char('\t') + action->shortcut().toString();
        }
    }
    return offered;
}

QStringList chooseFromContextMenu(QWidget& target, int key, QPoint where, bool* accepted)
{
    // The menu runs its own loop: it is watched for from a timer.
    QStringList offered;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        watch.stop();
        offered = offeredBy(*menu);
        QTest::keyClick(menu, Qt::Key(key));
        menu->close();
    });
    watch.start(5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, where, target.mapToGlobal(where));
    QApplication::sendEvent(&target, &click);
    if (accepted != nullptr) {
        *accepted = click.isAccepted();
    }
    return offered;
}
