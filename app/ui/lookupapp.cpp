#include "app/ui/lookupapp.h"

#include <QComboBox>

#include "app/ui/lookupdialog.h"

void LookupApp::start()
{
    // The settings file's name is fixed: Dromble.ini in the user's configuration folder.
    LookupDialog dialog;
    dialog.initialise();
    dialog.layout().nameServer->setFocus();
    dialog.exec();
}
