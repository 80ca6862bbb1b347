// The main dialog's boxes: where they are, what they are, how the keyboard moves between
// them, the resize margins and the menu item of the dialog.
#include "app/ui/controlids.h"
#include "app/ui/dialogunits.h"
#include "app/ui/mainlayout.h"
#include "tests/app/ui/contextmenu.h"
#include "tests/support/qtprinters.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Converts as Dromble's dialogs do, written out here so that a fault in the conversion
// shows up as a box in the wrong place.
QRect expectedRect(const DialogUnits& u, int x, int y, int w, int h)
{
    return QRect(x * u.width / 4, y * u.height / 8, w * u.width / 4, h * u.height / 8);
}

TEST(DialogUnits, MeasureTheAverageLetterWidthRoundedAndTheCellHeight)
{
    for (const int pixels : {9, 11, 12, 13, 16, 20, 27}) {
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        const int alphabet = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        const DialogUnits units = dialogUnitsOf(font);
        SCOPED_TRACE(pixels);
        EXPECT_EQ(units.width, int(std::floor(alphabet / 52.0 + 0.5)));
        EXPECT_EQ(units.height, metrics.ascent() + metrics.descent());
    }
}

TEST(DialogUnits, ConvertAQuarterWidthAndAnEighthHeightPerUnitRoundingDown)
{
    struct Case {
        DialogUnits units;
        int x, y, w, h;
        QRect pixels;
    };
    const Case cases[] = {
        {{6, 13}, 6, 61, 276, 152, QRect(9, 99, 414, 247)},
        {{7, 14}, 289, 220, 2, 4, QRect(505, 385, 3, 7)},
        {{8, 16}, 58, 6, 164, 95, QRect(116, 12, 328, 190)},
        {{5, 11}, 1, 1, 3, 7, QRect(1, 1, 3, 9)},
        {{7, 14}, 0, 0, 0, 0, QRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixelRect(c.units, c.x, c.y, c.w, c.h), c.pixels);
        EXPECT_EQ(horizontalPixels(c.units, c.x), c.pixels.x());
        EXPECT_EQ(verticalPixels(c.units, c.y), c.pixels.y());
    }
}

class MainLayoutTest : public testing::Test {
protected:
    QDialog dialog;
    MainLayout layout = buildMainLayout(dialog);

    void showAndActivate()
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // The box that holds the keyboard focus, counting a box's inner parts as the box.
    QWidget* focusedBox() const
    {
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* box : tabOrder())
            if (focus == box || box->isAncestorOf(focus))
                return box;
        return focus;
    }
    std::vector<QWidget*> tabOrder() const
    {
        return {layout.nameServer, layout.name, layout.type,  layout.lookup,
                layout.close,      layout.save, layout.about, layout.results};
    }
};

TEST_F(MainLayoutTest, UsesTheDialogFontForItsUnits)
{
    const DialogUnits expected = dialogUnitsOf(dialog.font());
    EXPECT_EQ(layout.units.width, expected.width);
    EXPECT_EQ(layout.units.height, expected.height);
    EXPECT_GT(layout.units.width, 0);
    EXPECT_GT(layout.units.height, 0);
}

TEST_F(MainLayoutTest, TheDialogIsAResizableWindowOfTheTemplateSize)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dromble"));
    EXPECT_EQ(dialog.size(), expectedRect(layout.units, 0, 0, 289, 220).size());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(dialog.windowIcon().isNull());
}

TEST_F(MainLayoutTest, EveryBoxHasItsIdKindTextAndPlace)
{
    struct Case {
        QWidget* box;
        int id;
        const char* kind;
        QString text;
        int x, y, w, h;
    };
    const Case cases[] = {
        {layout.name, 1001, "QLineEdit", QString(), 58, 23, 164, 12},
        {layout.lookup, 1003, "QPushButton", QStringLiteral("&Lookup"), 230, 5, 50, 14},
        {layout.close, 1, "QPushButton", QStringLiteral("&Close"), 230, 22, 50, 14},
        {layout.save, 1009, "QPushButton", QStringLiteral("&Save"), 172, 40, 50, 14},
        {layout.about, 1010, "QPushButton", QStringLiteral("&About..."), 230, 40, 50, 14},
        {layout.results, 1005, "QPlainTextEdit", QString(), 6, 61, 276, 152},
        {layout.minimumMark, 1006, "QFrame", QString(), 287, 110, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(c.box, nullptr);
        EXPECT_EQ(c.box->parentWidget(), &dialog);
        EXPECT_EQ(c.box->property(ControlIdProperty).toInt(), c.id);
        EXPECT_STREQ(c.box->metaObject()->className(), c.kind);
        if (auto* button = qobject_cast<QPushButton*>(c.box)) {
            EXPECT_EQ(button->text(), c.text);
        }
        EXPECT_EQ(c.box->geometry(), expectedRect(layout.units, c.x, c.y, c.w, c.h));
    }
}

TEST_F(MainLayoutTest, DropDownsTakeTheirClosedHeightFromTheFontAndShowTenRows)
{
    struct Case {
        QComboBox* box;
        int id;
        bool editable;
        int x, y, w;
    };
    const Case cases[] = {
        {layout.nameServer, 1000, true, 58, 6, 164},
        {layout.type, 1002, false, 58, 40, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.box->property(ControlIdProperty).toInt(), c.id);
        EXPECT_EQ(c.box->isEditable(), c.editable);
        const QRect expected = expectedRect(layout.units, c.x, c.y, c.w, 0);
        EXPECT_EQ(c.box->pos(), expected.topLeft());
        EXPECT_EQ(c.box->width(), expected.width());
        EXPECT_EQ(c.box->height(), c.box->sizeHint().height());
        // (95 or 94 units with the list open - 12 for the closed box) / 8 per row.
        EXPECT_EQ(c.box->maxVisibleItems(), 10);
    }
}

TEST_F(MainLayoutTest, LabelsNameTheirBoxes)
{
    struct Case {
        QLabel* label;
        QString text;
        QWidget* buddy;
        int x, y;
    };
    const Case cases[] = {
        {layout.nameServerLabel, QStringLiteral("Name &Server:"), layout.nameServer, 6, 8},
        {layout.nameLabel, QStringLiteral("&Name:"), layout.name, 6, 25},
        {layout.typeLabel, QStringLiteral("&Type:"), layout.type, 6, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.label->text(), c.text);
        EXPECT_EQ(c.label->buddy(), c.buddy);
        EXPECT_EQ(c.label->pos(), expectedRect(layout.units, c.x, c.y, 0, 0).topLeft());
    }
}

// The fonts a user may have chosen for the desktop: faces that are or stand in for the
// usual ones, from small to large.
std::vector<QFont> userFonts()
{
    std::vector<QFont> fonts;
    for (const char* family :
         {"Sans Serif", "Serif", "Monospace", "DejaVu Sans", "DejaVu Serif", "Liberation Sans"}) {
        for (const int pixels : {8, 9, 11, 12, 13, 15, 16, 20, 27, 36}) {
            QFont font(QString::fromLatin1(family));
            font.setPixelSize(pixels);
            fonts.push_back(font);
        }
    }
    return fonts;
}

TEST(MainLayoutFonts, EveryLabelShowsItsWholeTextBeforeItsBoxAndNoLessThanItsTemplateWidth)
{
    for (const QFont& font : userFonts()) {
        QDialog dialog;
        dialog.setFont(font);
        const MainLayout layout = buildMainLayout(dialog);
        const struct {
            QLabel* label;
            int width, height;
        } cases[] = {
            {layout.nameServerLabel, 46, 8}, {layout.nameLabel, 22, 8}, {layout.typeLabel, 20, 8}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << font.family().toStdString() << " " << font.pixelSize() << " px, "
                         << c.label->text().toStdString());
            const QRect place = c.label->geometry();
            const QSize text = c.label->sizeHint();
            EXPECT_GE(place.width(), text.width());
            EXPECT_GE(place.height(), text.height());
            EXPECT_LE(place.x() + place.width(), c.label->buddy()->x());
            EXPECT_GE(place.width(), expectedRect(layout.units, 0, 0, c.width, 0).width());
            EXPECT_GE(place.height(), expectedRect(layout.units, 0, 0, 0, c.height).height());
        }
    }
}

TEST_F(MainLayoutTest, TabWalksTheBoxesInTemplateOrderAndBackToTheFirst)
{
    showAndActivate();
    // The first box gets the focus when the dialog opens.
    EXPECT_EQ(focusedBox(), layout.nameServer);
    std::vector<QWidget*> visited{focusedBox()};
    for (size_t i = 0; i < tabOrder().size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(focusedBox());
    }
    std::vector<QWidget*> expected = tabOrder();
    expected.push_back(layout.nameServer);
    EXPECT_EQ(visited, expected);
}

TEST_F(MainLayoutTest, MnemonicsOfTheLabelsMoveTheFocusToTheirBoxes)
{
    showAndActivate();
    QTest::keyClick(&dialog, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(focusedBox(), layout.type);
    QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(focusedBox(), layout.name);
    QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(focusedBox(), layout.nameServer);
}

TEST_F(MainLayoutTest, EnterInAnyInputBoxPressesLookup)
{
    EXPECT_TRUE(layout.lookup->isDefault());
    EXPECT_FALSE(layout.close->isDefault());
    QSignalSpy lookups(layout.lookup, &QPushButton::clicked);
    QSignalSpy closes(layout.close, &QPushButton::clicked);
    showAndActivate();
    int expected = 0;
    for (QWidget* box : {static_cast<QWidget*>(layout.nameServer),
                         static_cast<QWidget*>(layout.name), static_cast<QWidget*>(layout.type)}) {
        box->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_EQ(lookups.count(), ++expected) << box->metaObject()->className();
        }
    }
    EXPECT_EQ(closes.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(MainLayoutTest, TheNameServerListKeepsItsOrderAndWhatIsTypedIsLeftAlone)
{
    layout.nameServer->addItem(QStringLiteral("ns2.example.org"));
    layout.nameServer->addItem(QStringLiteral("192.0.2.53"));
    layout.nameServer->addItem(QStringLiteral("a.example.org"));
    showAndActivate();
    layout.nameServer->setFocus();
    layout.nameServer->clearEditText();
    // A prefix of an entry in other case: no completion may add to it or change its case.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("NS2"));
    EXPECT_EQ(layout.nameServer->currentText(), QStringLiteral("NS2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(layout.nameServer->currentText(), QStringLiteral("NS2"));
    // Neither typing nor Enter puts the text into the list, and the list is not sorted.
    ASSERT_EQ(layout.nameServer->count(), 3);
    EXPECT_EQ(layout.nameServer->itemText(0), QStringLiteral("ns2.example.org"));
    EXPECT_EQ(layout.nameServer->itemText(1), QStringLiteral("192.0.2.53"));
    EXPECT_EQ(layout.nameServer->itemText(2), QStringLiteral("a.example.org"));
}

TEST_F(MainLayoutTest, TheNameBoxScrollsToShowALongName)
{
    showAndActivate();
    layout.name->setFocus();
    const QString longName = QString(20, QLatin1Char('w')) + QStringLiteral(".") +
                             QString(100, QLatin1Char('x')) + QStringLiteral(".example.org");
    QTest::keyClicks(layout.name, longName);
    EXPECT_EQ(layout.name->text(), longName);
    // The caret at the end of the name is inside the box once it is drawn: the text has
    // scrolled to the left.
    layout.name->repaint();
    const QRect caret = layout.name->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(layout.name->rect().contains(caret.center()));
}

TEST_F(MainLayoutTest, TheResultsBoxIsReadOnlyAndWrapsAtItsWidth)
{
    QPlainTextEdit& results = *layout.results;
    EXPECT_TRUE(results.isReadOnly());
    EXPECT_EQ(results.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(results.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(results.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(results.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(results.focusPolicy() & Qt::TabFocus);

    results.setPlainText(QStringLiteral("line one"));
    showAndActivate();
    results.setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(results.toPlainText(), QStringLiteral("line one"));

    // A word longer than the box is broken at its edge, not left running past it.
    results.setPlainText(QString(2000, QLatin1Char('x')));
    QTest::qWait(0);
    EXPECT_GT(results.document()->firstBlock().layout()->lineCount(), 1);
}

TEST_F(MainLayoutTest, TheMinimumSizeMarkStaysHidden)
{
    showAndActivate();
    EXPECT_FALSE(layout.minimumMark->isVisible());
    EXPECT_TRUE(layout.results->isVisible());
}

TEST_F(MainLayoutTest, MarginsAreTwiceTheLeftEdgeAndTheTopEdgePlusTheLeftEdge)
{
    const QRect box = expectedRect(layout.units, 6, 61, 276, 152);
    const ResizeMargins margins = resizeMarginsOf(layout);
    EXPECT_EQ(margins.horizontal, 2 * box.x());
    EXPECT_EQ(margins.vertical, box.y() + box.x());
}

TEST_F(MainLayoutTest, ARightClickOnTheDialogOffersTheAboutItem)
{
    QAction* item = addAboutMenuItem(dialog);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("&About Dromble..."));
    QSignalSpy requests(item, &QAction::triggered);
    showAndActivate();

    // A right click on the Type label, which has no menu of its own, asks the dialog.
    bool accepted = false;
    const QStringList offered =
        chooseFromContextMenu(*layout.typeLabel, Qt::Key_A, QPoint(2, 2), &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(offered, QStringList{QStringLiteral("&About Dromble...")});
}

TEST(WindowCaption, IsDrombleAndTellsHowManyQuestionsAreInFlight)
{
    EXPECT_EQ(windowCaption(0), QStringLiteral("Dromble"));
    EXPECT_EQ(windowCaption(1), QStringLiteral("Dromble - 1 question in flight"));
    EXPECT_EQ(windowCaption(3), QStringLiteral("Dromble - 3 questions in flight"));
    EXPECT_EQ(windowCaption(1000), QStringLiteral("Dromble - 1000 questions in flight"));
}

TEST_F(MainLayoutTest, TheDetailsItemIsCheckableAndItsKeyWorksInTheEditBoxesToo)
{
    QAction* item = addDetailsMenuItem(dialog);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("&Full details"));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_D));
    EXPECT_TRUE(item->isShortcutVisibleInContextMenu());
    EXPECT_TRUE(dialog.actions().contains(item));
    EXPECT_EQ(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);

    // The key goes to the item, not to the box that edits text.
    showAndActivate();
    bool expected = false;
    for (QLineEdit* edit : {layout.nameServer->lineEdit(), layout.name}) {
        edit->setText(QStringLiteral("example.test"));
        edit->setFocus();
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_D, Qt::ControlModifier);
        expected = !expected;
        EXPECT_EQ(item->isChecked(), expected);
        EXPECT_EQ(edit->text(), QStringLiteral("example.test"));
    }
}

} // namespace
