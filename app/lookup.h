#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/question.h"
#include "app/retryticker.h"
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
    // Shows how many questions have been asked and not yet completed (0: none).
    virtual void showQuestionsInFlight(int count) = 0;
    // True when `text` ends before the results box's first tab stop, so that a tab after
    // it lands on that stop.
    virtual bool fitsFirstColumn(std::string_view text) const = 0;

protected:
    ~LookupBoxes() = default;
};

// One question of the lookup, with its own copy of the name. Created by the lookup and
// then held by the query engine until it completes; it releases itself in complete(), or
// in abandoned() when the engine goes first.
class LookupRequest final : public QueryRequest {
public:
    // Copies the question's name and asks for its type and class, reporting to `controller`,
    // which counts it in flight until it completes.
    LookupRequest(LookupController& controller, const AskedQuestion& question);

    // The server the controller has resolved at this moment, at the port written with its
    // text; none while there is none.
    QueryServer server() const override;
    // Keeps the line for the full presentation, and writes it to the transcript, or only
    // to the debug log while the full presentation is chosen (settings.Details).
    void note(const char* line) override;
    // Writes the reply's classic lines, or with settings.Details its full presentation
    // (the debug log still takes the classic lines), offers its name servers to the
    // history, reports "Complete:", the code's name and the name, then releases the
    // request.
    void complete(QueryAnswer& answer) override;
    void abandoned() override;

    const std::string nameField; // the name asked, which `name` points to

private:
    LookupController& m_controller;
    // Full details were chosen when the question was asked: its notes and its answer are
    // shown the one way, whatever the choice becomes while it is in flight.
    const bool m_full;
    // The note of a name converted to A-labels, then the lines said in flight, in order.
    std::vector<std::string> m_notes;
};

// The lookup of the name server the user chose. It owns itself while its lookup runs;
// after a success its controller takes it as the resolved server and the lookup runs
// again by itself; after a failure it reports the error and deletes itself.
class ServerResolver final : public Resolver {
public:
    // Keeps its own copy of the Name Server text, and the port written with it (0: none).
    ServerResolver(LookupController& controller, std::string name, uint16_t port);

    // Records the outcome in the controller's name-server state, then reports a failure or
    // runs the lookup again; may delete this resolver.
    void resolved(int16_t error) override;

    // The Name Server text this resolver resolves, as typed (its port too).
    const std::string& name() const { return m_name; }
    // The port the questions go to: the one written with the text, else DnsPort.
    uint16_t port() const { return m_port; }

private:
    LookupController& m_controller;
    const std::string m_name;
    const uint16_t m_port;
};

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
    // The questions sent (or waiting for a slot) that have not completed yet.
    int questionsInFlight() const { return m_questionsInFlight; }

private:
    friend class LookupRequest;
    friend class ServerResolver;

    // Resolves the host of m_serverText (parseServerText: HOST, HOST:PORT, [V6]:PORT,
    // HOST#PORT); on success the lookup runs again by itself. A text that cannot name a
    // server gets one line instead.
    void startServerLookup();
    // One more question in flight (+1: a request is made) or one less (-1: it has
    // completed), and the boxes show how many.
    void countQuestion(int change);
    // Appends a full presentation block (lines ended by CR LF) to the transcript, line by
    // line and without the log. A record line whose owner does not fit the results box's
    // first column goes on two lines: the owner, then a tab and its other columns, which
    // so stand at the same tab stops as those of the other record lines. Then shows the
    // transcript.
    void appendFullBlock(std::string_view block);
    // Takes `server` (null: none) as the resolved server and deletes the one it held, in
    // one step, so that nothing can read a discarded server.
    void setResolvedServer(ServerResolver* server);

    LookupBoxes& m_boxes;
    Transcript& m_transcript;
    NameServerList& m_nameServers;
    QueryEngine& m_engine;
    // Times the tries of the engine's pooled questions (Tries above 1).
    RetryTicker m_retries;
    std::string m_nameText;   // the Name box as read, or the reversed name of an address
    std::string m_serverText; // the Name Server box as read, without blanks at its ends
    int16_t m_typeIndex = -1; // the Type list's row as read
    std::string m_lastServerText;
    ServerResolver* m_resolvedServer = nullptr; // owned
    ServerResolver* m_pendingServer = nullptr;  // owns itself
    int16_t m_serverError = 0;
    int m_questionsInFlight = 0;
};
