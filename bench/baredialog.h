#pragma once

#include <QDialog>

// The yardstick of the start-up probe: a plain Qt dialog with a few boxes of the kinds
// the main dialog has (two drop-down lists, an edit box, four buttons, a multi-line
// text box), laid out by Qt, and none of Dromble.
class BareDialog final : public QDialog {
public:
    BareDialog();
};
