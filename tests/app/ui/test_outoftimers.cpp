// The message shown when the one-second timer cannot be started.
#include "app/ui/outoftimers.h"
#include "tests/support/qtprinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A zero-delay timer queued before the call fires inside the message box's own event loop, copies
// what the box shows and clicks OK, which lets the call return; the copies are checked afterwards.
TEST(OutOfTimers, IsAnExclamationWithOkAndTheApplicationTitle)
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    bool closed = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no message box active, `closed` stays false and the first expectation below fails.
        if (box == nullptr)
            return;
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            buttons << box->standardButton(button);
        // Clicked last, since the box need not outlive its closing.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        closed = true;
    });
    showOutOfTimers(nullptr);
    EXPECT_TRUE(closed);
    EXPECT_EQ(text, QStringLiteral("Out of Timers"));
    EXPECT_EQ(title, QStringLiteral("Dromble"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    // Comparing whole lists also rejects extra buttons.
    EXPECT_EQ(buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
}

} // namespace
