#pragma once

// The application object: runs the main dialog modally until it closes. The look of the
// dialogs needs no library of its own here: Qt draws its controls itself.
class LookupApp {
public:
    // Makes the main dialog, initialises it, runs it until it closes and destroys it
    // (which shuts it down).
    void start();
};
