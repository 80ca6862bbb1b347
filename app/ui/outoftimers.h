#pragma once

class QWidget;

// Tells the user that the one-second timer could not be started: the message "Out of
// Timers" with an exclamation icon, an OK button and the application's title as caption.
// Returns when the user has closed it; ending the program is the caller's part.
void showOutOfTimers(QWidget* parent);
