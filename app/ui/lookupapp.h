#pragma once

// The application object: starts the program, runs the main dialog modally until it
// closes, and ends the program. The look of the dialogs needs no library of its own
// here: Qt draws its controls itself.
class LookupApp {
public:
    // Makes the main dialog, initialises it, runs it until it closes and destroys it
    // (which shuts it down). Returns false: the program does not go on.
    bool start();
    // The program's exit status.
    int finish();
};
