#include <cstdio>

#include <QApplication>

#include "app/terminal/terminalrun.h"
#include "app/ui/displaycheck.h"
#include "app/ui/leakcheck.h"
#include "app/ui/lookupapp.h"

int main(int argc, char** argv)
{
    // With arguments, Dromble looks names up in the terminal: no display, no widgets.
    if (argc > 1) {
        const int status = runTerminal(argc, argv);
        checkLeaksNow();
        return status;
    }
    if (const std::optional<std::string> reason = missingDisplayReason()) {
        std::fputs(noDisplayLine(*reason).c_str(), stderr);
        return 1;
    }
    int status = 0;
    {
        std::optional<DisplayGuard> guard(std::in_place);
        QApplication application(argc, argv);
        guard.reset();
        QApplication::setApplicationName(QStringLiteral("Dromble"));
        QApplication::setDesktopFileName(QStringLiteral("dromble"));

        LookupApp app;
        app.start();
        status = app.finish();
    }
    checkLeaksNow();
    return status;
}
