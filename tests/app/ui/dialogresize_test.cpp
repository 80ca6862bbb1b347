// The resize rules of the real main dialog: the results box follows the window, keeping
// its left and top edges, and the window stops at the hidden frame's far corner.
#include "tests/app/ui/dialogfixture.h"

#include <QApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include "tests/support/qtprinters.h"

namespace {

class MainDialogResize : public DialogTest {};

TEST_F(MainDialogResize, TheResultsBoxFollowsTheWindowAndKeepsItsCorner)
{
    openDialog();
    const QPlainTextEdit& results = *dialog->layout().results;
    const QRect start = results.geometry();
    const QSize client = dialog->size();
    // The gaps to the right and below equal the left edge once the rule has run.
    EXPECT_EQ(client.width() - start.right() - 1, start.x());
    EXPECT_EQ(client.height() - start.bottom() - 1, start.x());

    struct Case {
        int dw, dh;
    };
    for (const Case c : {Case{100, 0}, Case{0, 100}, Case{37, 250}, Case{0, -50}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.dw << "," << c.dh);
        dialog->resize(client.width() + c.dw, client.height() + c.dh);
        ASSERT_EQ(dialog->size(), client + QSize(c.dw, c.dh));
        EXPECT_EQ(results.geometry(), QRect(start.topLeft(), start.size() + QSize(c.dw, c.dh)));
    }
}

TEST_F(MainDialogResize, TheWindowStopsAtTheHiddenFramesFarCorner)
{
    openDialog();
    const QRect mark = dialog->layout().minimumMark->geometry();
    const QSize corner(mark.x() + mark.width(), mark.y() + mark.height());
    dialog->resize(10, 10);
    EXPECT_EQ(dialog->size(), corner);
    dialog->resize(corner.width() + 40, corner.height() - 1);
    EXPECT_EQ(dialog->size(), corner + QSize(40, 0));
    dialog->resize(corner.width() - 1, corner.height() + 30);
    EXPECT_EQ(dialog->size(), corner + QSize(0, 30));
}

TEST_F(MainDialogResize, TheResultsBoxNeverGetsANegativeSize)
{
    openDialog();
    // A window manager may give the window less than its minimum size.
    const QPoint corner = dialog->layout().results->pos();
    QResizeEvent tiny(QSize(3, 5), dialog->size());
    QApplication::sendEvent(dialog.get(), &tiny);
    EXPECT_EQ(dialog->layout().results->size(), QSize(0, 0));
    EXPECT_EQ(dialog->layout().results->pos(), corner);
}

} // namespace
