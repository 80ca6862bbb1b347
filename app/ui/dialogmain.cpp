#include "app/ui/dialogmain.h"

#include <cstdio>
#include <optional>
#include <string>

#include <QApplication>

#include "app/leakcheck.h"
#include "app/ui/displaycheck.h"
#include "app/ui/lookupapp.h"

// The module is built with hidden symbols; this entry is the only one it exports.
extern "C" __attribute__((visibility("default"))) int drombleDialogMain(int argc, char** argv)
{
    if (const std::optional<std::string> reason = missingDisplayReason()) {
        std::fputs(noDisplayLine(*reason).c_str(), stderr);
        return 1;
    }
    {
        std::optional<DisplayGuard> guard(std::in_place);
        QApplication application(argc, argv);
        guard.reset();
        QApplication::setApplicationName(QStringLiteral("Dromble"));
        QApplication::setDesktopFileName(QStringLiteral("dromble"));

        LookupApp app;
        app.start();
    }
    checkLeaksNow();
    // A dialog that could not start its timer has ended the process with status 1.
    return 0;
}
