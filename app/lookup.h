#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dns/query.h"
#include "net/resolver.h"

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

// One question of the lookup, with its own copy of the name. Created by the lookup and
// then owned by the query engine until it completes; it releases itself in complete().
class LookupRequest final : public QueryRequest {
public:
    static constexpr std::size_t NameFieldSize = 130;
    // The longest name the field holds, in bytes; longer names are refused before a
    // request is made.
    static constexpr std::size_t MaxNameLength = NameFieldSize - 1;

    // Copies `name`, cut at MaxNameLength bytes so the field is never overrun, and asks
    // for `typeCode`.
    LookupRequest(const char* name, uint16_t typeCode);

    // Reports "Complete:", the code's name and the name, then releases the request.
    void complete(int16_t code) override;

    char nameField[NameFieldSize];
};

// The lookup of the name server the user chose. It owns itself while its lookup runs;
// after a success it becomes resolvedServer (which then owns it) and the lookup runs
// again by itself; after a failure it reports the error and deletes itself.
class ServerResolver final : public Resolver {
public:
    // Keeps its own copy of the Name Server text.
    explicit ServerResolver(std::string name);

    // Records the outcome in the name-server state, then reports a failure or runs the
    // lookup again; may delete this resolver.
    void resolved(int16_t error) override;

    // The Name Server text this resolver resolves.
    const std::string& name() const { return m_name; }

private:
    const std::string m_name;
};

// The name-server lookup in progress, or null: set only while its lookup really runs.
extern ServerResolver* pendingServer;
// Why the last name-server lookup failed; 0 when it did not.
extern int16_t serverError;

// Why a Name Server text cannot be asked, as the start of the line that says so with the
// text: one meant as an IPv6 address (it holds a ":") that is none, or that names an
// interface that does not exist, could only reach a wrong server. Null when it may be
// resolved.
const char* serverTextProblem(const std::string& text);

// Points resolvedServer at `server` (null: none) and deletes the server it held, in one
// step, so that nothing can read a discarded server.
void setResolvedServer(Resolver* server);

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
    // when its text is new) and sends the question for the name and the selected type. A
    // name too long for a request, or one the wire cannot carry (see unaskableNameLine),
    // gets one line instead of the "Query:" line, and nothing is sent.
    void lookup();

    // Reports a message: appends it to the transcript and shows the transcript.
    void report(const char* message);
    // Adds a resolved name server to the Name Server box's history.
    void addToHistory(const std::string& name);

    // The Name Server text the name-server state holds for.
    const std::string& lastServerText() const { return m_lastServerText; }

private:
    // Resolves m_serverText; on success the lookup runs again by itself. A text meant as
    // an IPv6 address that is none gets one line instead.
    void startServerLookup();
    // Writes `what` followed by the Name Server text.
    void reportServerText(const char* what);

    LookupBoxes& m_boxes;
    Transcript& m_transcript;
    NameServerList& m_nameServers;
    std::string m_nameText;   // the Name box as read, or the reversed name of an address
    std::string m_serverText; // the Name Server box as read, without blanks at its ends
    int16_t m_typeIndex = -1; // the Type list's row as read
    std::string m_lastServerText;
};
