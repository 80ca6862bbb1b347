/*
 * Shows a modal warning box over the given parent and blocks until it is dismissed.
 */
#include "app/outoftimers.h"

#include "app/strings.h"

#include <QMessageBox>

void showOutOfTimers(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(strings::ApplicationTitle),
                    QStringLiteral("Out of Timers"), QMessageBox::Ok, parent);
    box.exec();
}
