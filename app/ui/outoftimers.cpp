#include "app/ui/outoftimers.h"

#include "app/ui/strings.h"

#include <QMessageBox>

void showOutOfTimers(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(strings::ApplicationTitle),
                    QStringLiteral("Out of Timers"), QMessageBox::Ok, parent);
    box.exec();
}
