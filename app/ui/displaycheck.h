#pragma once

#include <optional>
#include <string>

// Dromble needs a display. Without one it says so in one line on standard error and
// ends with status 1, instead of the toolkit's own report and abort.

// Why no display can be opened, judged from the environment before the toolkit starts:
// set when neither DISPLAY nor WAYLAND_DISPLAY is set and no platform is named in
// QT_QPA_PLATFORM.
std::optional<std::string> missingDisplayReason();

// The one line for the user.
std::string noDisplayLine(const std::string& reason);

// While it exists, the toolkit's messages are held back instead of printed; when the
// toolkit gives up on its platform (a fatal message), the line is printed with the
// reason the toolkit gave and the process ends with status 1. Messages held back are
// passed on, in order, when the guard goes. Covers the construction of QApplication.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};
