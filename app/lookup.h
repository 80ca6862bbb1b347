#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/question.h"
#include "dns/query.h"
#include "net/resolver.h"

class LookupController;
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
// then held by the query engine until it completes; it releases itself in complete(), or
// in abandoned() when the engine goes first.
class LookupRequest final : public QueryRequest {
public:
    // Copies the question's name and asks for its type and class, reporting to `controller`.
    LookupRequest(LookupController& controller, const AskedQuestion& question);

    // The server the controller has resolved at this moment; none while there is none.
    QueryServer server() const override;
    // Writes the line to the transcript.
    void note(const char* line) override;
    // Writes the reply's lines, offers its name servers to the history, reports
    // "Complete:", the code's name and the name, then releases the request.
    void complete(QueryAnswer& answer) override;
    void abandoned() override;

    const std::string nameField; // the name asked, which `name` points to

private:
    LookupController& m_controller;
};

// The lookup of the name server the user chose. It owns itself while its lookup runs;
// after a success its controller takes it as the resolved server and the lookup runs
// again by itself; after a failure it reports the error and deletes itself.
class ServerResolver final : public Resolver {
public:
    // Keeps its own copy of the Name Server text.
    ServerResolver(LookupController& controller, std::string name);

    // Records the outcome in the controller's name-server state, then reports a failure or
    // runs the lookup again; may delete this resolver.
    void resolved(int16_t error) override;

    // The Name Server text this resolver resolves.
    const std::string& name() const { return m_name; }

private:
    LookupController& m_controller;
    const std::string m_name;
};

// Why a Name Server text cannot be asked, as the start of the line that says so with the
// text: one meant as an IPv6 address (it holds a ":") that is none, or that names an
// interface that does not exist, could only reach a wrong server. Null when it may be
// resolved.
const char* serverTextProblem(const std::string& text);

// The lookup flow of the main dialog: what pressing Lookup does, how the chosen name
// server is turned into an address and kept (the resolved server, the pending lookup and
// the last lookup's error, with lastServerText), and the lines a lookup reports. Its
// questions go through the engine it is given, which must outlive it.
class LookupController {
public:
    LookupController(LookupBoxes& boxes, Transcript& transcript, NameServerList& nameServers,
                     QueryEngine& engine);
    // Deletes the resolved server.
    ~LookupController();
    LookupController(const LookupController&) = delete;
    LookupController& operator=(const LookupController&) = delete;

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
    // The name server whose address is known, or null.
    const ServerResolver* resolvedServer() const { return m_resolvedServer; }
    // The name-server lookup in progress, or null: set only while its lookup really runs.
    ServerResolver* pendingServer() const { return m_pendingServer; }
    // Why the last name-server lookup failed; 0 when it did not.
    int16_t serverError() const { return m_serverError; }

private:
    friend class ServerResolver;

    // Resolves m_serverText; on success the lookup runs again by itself. A text meant as
    // an IPv6 address that is none gets one line instead.
    void startServerLookup();
    // Writes `what` followed by the Name Server text.
    void reportServerText(const char* what);
    // Takes `server` (null: none) as the resolved server and deletes the one it held, in
    // one step, so that nothing can read a discarded server.
    void setResolvedServer(ServerResolver* server);

    LookupBoxes& m_boxes;
    Transcript& m_transcript;
    NameServerList& m_nameServers;
    QueryEngine& m_engine;
    std::string m_nameText;   // the Name box as read, or the reversed name of an address
    std::string m_serverText; // the Name Server box as read, without blanks at its ends
    int16_t m_typeIndex = -1; // the Type list's row as read
    std::string m_lastServerText;
    ServerResolver* m_resolvedServer = nullptr; // owned
    ServerResolver* m_pendingServer = nullptr;  // owns itself
    int16_t m_serverError = 0;
};
