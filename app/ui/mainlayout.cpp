#include "app/ui/mainlayout.h"

#include "app/ui/artwork.h"
#include "app/ui/controlids.h"
#include "app/ui/strings.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// A box's place in the template, in dialog units.
struct Place {
    int x;
    int y;
    int width;
    int height;
};

// The template's client size, in dialog units.
constexpr int DialogWidth = 289;
constexpr int DialogHeight = 220;

// A drop-down's template height includes its open list. The closed box takes about one
// edit line (12 units) and every row of the list one character cell (8 units).
constexpr int ClosedDropDownHeight = 12;
constexpr int DropDownRowHeight = 8;

template <class Box>
Box* addBox(QDialog& dialog, const DialogUnits& units, int id, const Place& place)
{
    auto* box = new Box(&dialog);
    box->setGeometry(pixelRect(units, place.x, place.y, place.width, place.height));
    box->setProperty(ControlIdProperty, id);
    return box;
}

QLabel* addLabel(QDialog& dialog, const DialogUnits& units, const char* text, const Place& place)
{
    auto* label = new QLabel(QString::fromLatin1(text), &dialog);
    label->setGeometry(pixelRect(units, place.x, place.y, place.width, place.height));
    return label;
}

// Makes `label` name `box` (its mnemonic moves the focus there) and gives it at least the
// room its text needs, up to its box's left edge. The template's label widths fit the
// classic dialog font; in other fonts a text can be wider than its dialog units say, and a
// label cut short would hide its colon.
void nameBox(QLabel& label, QWidget& box)
{
    label.setBuddy(&box);
    const QSize needed = label.sizeHint();
    const int room = box.x() - label.x();
    label.resize(std::min(std::max(label.width(), needed.width()), room),
                 std::max(label.height(), needed.height()));
}

// A combo box takes its closed height from its font, as the system's combo boxes do; the
// rest of the template height tells how many rows its list shows when open.
QComboBox* addDropDown(QDialog& dialog, const DialogUnits& units, int id, const Place& place,
                       bool editable)
{
    auto* box = addBox<QComboBox>(dialog, units, id, place);
    box->setEditable(editable);
    box->resize(box->width(), box->sizeHint().height());
    box->setMaxVisibleItems(std::max(1, (place.height - ClosedDropDownHeight) / DropDownRowHeight));
    return box;
}

QPushButton* addButton(QDialog& dialog, const DialogUnits& units, int id, const char* text,
                       const Place& place)
{
    auto* button = addBox<QPushButton>(dialog, units, id, place);
    button->setText(QString::fromLatin1(text));
    return button;
}

} // namespace

MainLayout buildMainLayout(QDialog& dialog)
{
    MainLayout layout;
    const DialogUnits units = dialogUnitsOf(dialog.font());
    layout.units = units;

    dialog.setWindowTitle(QString::fromLatin1(strings::ApplicationTitle));
    dialog.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    dialog.setWindowIcon(appIcon());
    dialog.resize(horizontalPixels(units, DialogWidth), verticalPixels(units, DialogHeight));

    // Boxes are created in tab order: Qt's focus chain follows creation order.
    layout.nameServerLabel = addLabel(dialog, units, "Name &Server:", {6, 8, 46, 8});
    layout.nameServer = addDropDown(dialog, units, ControlId::NameServer, {58, 6, 164, 95}, true);
    // The list is the name-server history: it keeps the order entries were added in, typed
    // text is not inserted, and no completion rewrites what the user types (or its case).
    layout.nameServer->setInsertPolicy(QComboBox::NoInsert);
    layout.nameServer->setCompleter(nullptr);
    nameBox(*layout.nameServerLabel, *layout.nameServer);

    layout.nameLabel = addLabel(dialog, units, "&Name:", {6, 25, 22, 8});
    layout.name = addBox<QLineEdit>(dialog, units, ControlId::Name, {58, 23, 164, 12});
    nameBox(*layout.nameLabel, *layout.name);

    layout.typeLabel = addLabel(dialog, units, "&Type:", {6, 42, 20, 8});
    layout.type = addDropDown(dialog, units, ControlId::Type, {58, 40, 95, 94}, false);
    nameBox(*layout.typeLabel, *layout.type);

    layout.lookup = addButton(dialog, units, ControlId::Lookup, "&Lookup", {230, 5, 50, 14});
    layout.lookup->setDefault(true);
    layout.close = addButton(dialog, units, ControlId::Close, "&Close", {230, 22, 50, 14});
    layout.save = addButton(dialog, units, ControlId::Save, "&Save", {172, 40, 50, 14});
    layout.about = addButton(dialog, units, ControlId::About, "&About...", {230, 40, 50, 14});

    layout.results = addBox<QPlainTextEdit>(dialog, units, ControlId::Results, {6, 61, 276, 152});
    layout.results->setReadOnly(true);
    // Read-only, yet the keyboard can still move through the text and select it to copy.
    layout.results->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
    layout.results->setTabChangesFocus(true);
    layout.results->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout.results->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout.results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    layout.minimumMark = addBox<QFrame>(dialog, units, ControlId::MinimumMark, {287, 110, 2, 4});
    layout.minimumMark->hide();
    return layout;
}

ResizeMargins resizeMarginsOf(const MainLayout& layout)
{
    const QRect box = layout.results->geometry();
    return ResizeMargins{2 * box.x(), box.y() + box.x()};
}

void fitResultsBox(const MainLayout& layout, const ResizeMargins& margins, const QSize& clientSize)
{
    layout.results->resize(std::max(0, clientSize.width() - margins.horizontal),
                           std::max(0, clientSize.height() - margins.vertical));
}

QSize minimumClientSize(const MainLayout& layout)
{
    // The right and bottom edges of the frame lie just past its last pixel.
    const QRect mark = layout.minimumMark->geometry();
    return QSize(mark.x() + mark.width(), mark.y() + mark.height());
}

QString windowCaption(int questionsInFlight)
{
    QString caption = QString::fromLatin1(strings::ApplicationTitle);
    if (questionsInFlight > 0) {
        caption += QString::fromLatin1(strings::InFlightSeparator) +
                   QString::number(questionsInFlight) +
                   QString::fromLatin1(questionsInFlight == 1 ? strings::OneQuestionInFlight
                                                              : strings::QuestionsInFlight);
    }
    return caption;
}

QAction* addAboutMenuItem(QDialog& dialog)
{
    auto* item = new QAction(QString::fromLatin1(strings::AboutMenuItem), &dialog);
    dialog.addAction(item);
    dialog.setContextMenuPolicy(Qt::ActionsContextMenu);
    return item;
}

QAction* addDetailsMenuItem(QDialog& dialog)
{
    auto* item = new QAction(QString::fromLatin1(strings::DetailsMenuItem), &dialog);
    item->setCheckable(true);
    item->setShortcut(QKeySequence(QString::fromLatin1(strings::DetailsKey)));
    item->setShortcutVisibleInContextMenu(true);
    dialog.addAction(item);
    dialog.setContextMenuPolicy(Qt::ActionsContextMenu);
    return item;
}
