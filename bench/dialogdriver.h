#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bench/scratchconfig.h"
#include "core/sinks.h"

class LookupDialog;

// The real main dialog as a user drives it: opened with a settings file that names the
// server and MaxResolvers, the A record of one name to be looked up, Lookup to be pressed.
// It counts the answers: the transcript lines of the name's A record, which every
// question answered with it adds once (they reach the transcript through the output
// sinks, which the driver watches on their way).
class DialogDriver final : public OutputSinks {
public:
    // Writes the settings file and makes the dialog (not yet shown). Questions go to
    // `port` of the server (53: the engine's own port).
    DialogDriver(const std::string& server, long port, const std::string& name, long resolvers);
    // Closes the dialog as Close would, then destroys it.
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Initialises and shows the dialog and runs the loop until it has been drawn once.
    // False when the settings file could not be written or the window never appeared.
    bool open();
    // Fills in the Name box and picks the Address row, then runs the loop until the
    // lookup of the local host's name that start-up begins has ended. False on a hang.
    bool prepare();
    // Presses Lookup.
    void pressLookup();
    // Runs the loop until no lookup is under way (lookupsIdle) and `also` holds. False on
    // a hang.
    bool finishQuestions(const std::function<bool()>& also = [] { return true; });
    // The transcript as it stands.
    std::string_view transcript() const;
    // The answers counted since the dialog was made.
    long answered() const { return m_answered; }
    // Runs the loop until the results box shows the transcript (its CR LF line ends as
    // the box's line breaks), for at most a few seconds: false, with both texts on
    // standard error, when it still does not.
    bool boxShowsTranscript();

    void traceLine(const char* text) override;
    bool takesTraceLines() const override;
    void transcriptLine(const char* text) override;
    void offerNameServer(const char* name) override;

private:
    ScratchConfig m_config;
    const std::string m_name;
    const std::string m_answerStart; // how the name's A record line starts
    std::unique_ptr<LookupDialog> m_dialog;
    OutputSinks* m_dialogSinks = nullptr;
    long m_answered = 0;
};
