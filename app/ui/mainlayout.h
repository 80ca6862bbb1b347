#pragma once

#include "app/ui/dialogunits.h"

#include <QSize>
#include <QString>

class QAction;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The boxes of the main dialog (template 102), in tab order, with the dialog units they
// were placed in. Each box with an id has the ControlId of its own name (nameServer has
// ControlId::NameServer, results ControlId::Results...). The dialog owns every box.
struct MainLayout {
    DialogUnits units;
    QLabel* nameServerLabel = nullptr;
    QComboBox* nameServer = nullptr; // editable, its list kept in the order added
    QLabel* nameLabel = nullptr;
    QLineEdit* name = nullptr;
    QLabel* typeLabel = nullptr;
    QComboBox* type = nullptr;     // drop-down list without edit field
    QPushButton* lookup = nullptr; // the default button (Enter)
    QPushButton* close = nullptr;  // the dialog's OK command
    QPushButton* save = nullptr;
    QPushButton* about = nullptr;
    QPlainTextEdit* results = nullptr; // read-only, wrapping
    QFrame* minimumMark = nullptr;     // hidden; its far corner is the minimum size
};

// Builds the main dialog onto `dialog`: caption "Dromble", window icon, frame with
// minimise and maximise boxes and a sizing border, the client size of 289 x 220 dialog
// units, and every box with its id, text, position, size and properties, created in tab
// order; a label is widened where its text needs more room, up to its box. Dialog units are
// those of the dialog's own font, the application's default UI font. Connects no command.
MainLayout buildMainLayout(QDialog& dialog);

// The results box's distances from the client area's edges, taken once at initialisation.
struct ResizeMargins {
    int horizontal = 0; // twice the box's left edge
    int vertical = 0;   // the box's top edge plus its left edge
};

// Measures the resize margins from where the results box is now.
ResizeMargins resizeMarginsOf(const MainLayout& layout);

// The resize rule: gives the results box the client size less the margins, keeping its
// left and top edges, so its right and bottom gaps stay equal to its left edge.
void fitResultsBox(const MainLayout& layout, const ResizeMargins& margins, const QSize& clientSize);

// The minimum-size rule: the client area may not be smaller than the bottom-right corner
// of the hidden frame 1006. Meant for QWidget::setMinimumSize of the dialog.
QSize minimumClientSize(const MainLayout& layout);

// The main dialog's caption: "Dromble", and while questions are in flight how many
// ("Dromble - 1 question in flight", "Dromble - 3 questions in flight").
QString windowCaption(int questionsInFlight);

// Puts the item "&About Dromble..." into the dialog's context menu (a right click on the
// dialog) and returns it; its `triggered` signal is the request to open the About box.
QAction* addAboutMenuItem(QDialog& dialog);
// Puts the checkable item "&Full details" into the dialog's context menu and returns it.
// Its key, Ctrl+D (shown beside it in every menu that holds it), works anywhere in the
// window.
QAction* addDetailsMenuItem(QDialog& dialog);
