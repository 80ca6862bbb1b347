#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QElapsedTimer>
#include <QTimer>

#include "app/lookup.h"
#include "app/nameserverlist.h"
#include "app/transcript.h"

class QComboBox;
class QPlainTextEdit;
class QWidget;
struct MainLayout;

// The Name Server box (ControlId::NameServer) as the name-server list. Changing the list never
// changes the text in the box's edit field: what the user has typed stays as it is.
class ComboBoxNameServers final : public NameServerList {
public:
    explicit ComboBoxNameServers(QComboBox& box) : m_box(box) {}

    int16_t count() const override;
    std::optional<std::string> entry(int16_t index) const override;
    void append(const std::string& text) override;
    void removeAt(int16_t index) override;
    void select(int16_t index) override;
    std::string currentText() const override;

private:
    QComboBox& m_box;
};

// A change of a widget that is made at most once a frame and never within the call that asks
// for it: the first ask after a quiet frame makes it in the next turn of the event loop; the
// asks that follow within a frame of a change are gathered into one change when the frame is
// over. Whatever the change costs (a layout and a drawing, a round trip to the display
// server), many asks cost it once a frame at most.
class FramePacer {
public:
    FramePacer(int frameMilliseconds, std::function<void()> change);
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // A change is due.
    void ask();
    // Makes the change now, if one is due.
    void changeNow();

private:
    const int m_frameMilliseconds;
    const std::function<void()> m_change;
    bool m_due = false;          // a change has been asked for and not made
    QElapsedTimer m_sinceChange; // since the last change; invalid before
    QTimer m_timer;              // the next change, while one is due
};

// The results box (ControlId::Results) as the view of the transcript. The box follows the
// transcript by edits, the dropped front lines removed and the new text appended, never within the
// call that shows the transcript and at most once a frame: the first show after a quiet frame
// reaches the box in the next turn of the event loop; those that follow within a frame of
// a change are gathered into one change when the frame is over. However many lookups
// finish meanwhile, the box is changed, laid out and drawn once per frame at most.
class ResultsBoxView final : public ResultsView {
public:
    // The program's shortest time between two changes of the box: a frame of a 60 Hz screen.
    static constexpr int FrameMilliseconds = 16;

    // frameMilliseconds is the shortest time between two changes of the box; a test that
    // follows the box through thousands of changes gives 0, so that none waits for a frame.
    explicit ResultsBoxView(QPlainTextEdit& box, int frameMilliseconds = FrameMilliseconds);

    void showText(std::string_view text, std::size_t dropped) override;
    // Brings the box up to the transcript last shown now, if it is behind.
    void showPending();

private:
    QPlainTextEdit& m_box;
    std::string m_shown;              // the text the box holds
    std::string m_pending;            // the transcript last shown
    std::size_t m_pendingDropped = 0; // dropped from m_shown's front since it was shown
    FramePacer m_pacer;               // the box's changes
};

// The Name, Name Server and Type boxes as the lookup reads them, the results box's first
// column, and the window's caption, which tells how many questions are in flight.
class DialogLookupBoxes final : public LookupBoxes {
public:
    DialogLookupBoxes(const MainLayout& layout, QWidget& window);

    std::string nameText() const override;
    std::string serverText() const override;
    int16_t typeIndex() const override;
    void closeServerList() override;
    void selectName(int count) override;
    // The caption follows the count at most once a frame: on X a new caption costs a round
    // trip to the display server, and the count changes twice a question.
    void showQuestionsInFlight(int count) override;
    bool fitsFirstColumn(std::string_view text) const override;

private:
    const MainLayout& m_layout;
    QWidget& m_window;
    int m_inFlight = 0;        // the count the caption is to show
    FramePacer m_captionPacer; // the caption's changes
};
