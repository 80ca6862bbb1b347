#include "app/ui/lookupapp.h"

#include <QComboBox>

#include "app/ui/lookupdialog.h"

bool LookupApp::start()
{
    // The settings file's name is fixed: Dromble.ini in the user's configuration folder.
    LookupDialog dialog;
    if (dialog.initialise()) {
        dialog.layout().nameServer->setFocus();
    }
    dialog.exec();
    return false;
}

int LookupApp::finish()
{
    return 0;
}
