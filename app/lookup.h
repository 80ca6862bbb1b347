#pragma once

#include <cstdint>
#include <string>

class NameServerList;
class Transcript;

// What the lookup reads from the main dialog's boxes and does to them.
class LookupBoxes {
public:
    // The Name box's text, as bytes (UTF-8).
    virtual std::string nameText() const = 0;
    // The text in the Name Server box's edit field, as bytes (UTF-8).
    virtual std::string serverText() const = 0;
    // The selected row of the Type list; -1 without a selection.
    virtual int16_t typeIndex() const = 0;
    // Closes the Name Server box's drop-down list if it is open.
    virtual void closeServerList() = 0;
    // Selects the Name box's first `count` characters (all of a shorter name), so that
    // typing replaces the name.
    virtual void selectName(int count) = 0;

protected:
    ~LookupBoxes() = default;
};

// The lookup flow of the main dialog: what pressing Lookup does, how the chosen name
// server is turned into an address and kept (resolvedServer, pendingServer and
// serverError, with lastServerText), and the lines a lookup reports. The main dialog
// owns the one controller; while it exists, current() reaches it, and the completion
// hooks of the name-server lookups and of the questions report through it.
class LookupController {
public:
    LookupController(LookupBoxes& boxes, Transcript& transcript, NameServerList& nameServers);
    // Deletes resolvedServer, then clears current().
    ~LookupController();
    LookupController(const LookupController&) = delete;
    LookupController& operator=(const LookupController&) = delete;

    // The controller of the main dialog, or null while there is none.
    static LookupController* current();

    // The Lookup command: reads the boxes, settles the name server (resolving it first
    // when its text is new) and sends the question for the name and the selected type.
    void lookup();

    // Reports a message: appends it to the transcript and shows the transcript.
    void report(const char* message);
    // Adds a resolved name server to the Name Server box's history.
    void addToHistory(const std::string& name);

    // The Name Server text the name-server state holds for.
    const std::string& lastServerText() const { return m_lastServerText; }

private:
    // Resolves m_serverText; on success the lookup runs again by itself.
    void startServerLookup();

    LookupBoxes& m_boxes;
    Transcript& m_transcript;
    NameServerList& m_nameServers;
    std::string m_nameText;   // the Name box as read, or the reversed name of an address
    std::string m_serverText; // the Name Server box as read, without blanks at its ends
    int16_t m_typeIndex = -1; // the Type list's row as read
    std::string m_lastServerText;
};
