#include "bench/baredialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

BareDialog::BareDialog()
{
    auto* grid = new QGridLayout(this);
    auto* server = new QComboBox;
    server->setEditable(true);
    grid->addWidget(server, 0, 0);
    grid->addWidget(new QLineEdit, 1, 0);
    grid->addWidget(new QComboBox, 2, 0);
    int row = 0;
    for (const char* label : {"Lookup", "Close", "Save", "About"}) {
        grid->addWidget(new QPushButton(QString::fromLatin1(label)), row++, 1);
    }
    auto* results = new QPlainTextEdit;
    results->setReadOnly(true);
    grid->addWidget(results, 4, 0, 1, 2);
    setWindowTitle(QStringLiteral("Bare"));
}
