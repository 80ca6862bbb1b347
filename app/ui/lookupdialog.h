#pragma once

#include <QDialog>

#include <memory>
#include <optional>

#include "app/sockethost.h"
#include "app/ui/mainlayout.h"
#include "dns/query.h"

class AppSinks;
class ComboBoxNameServers;
class DialogLookupBoxes;
class LookupController;
class QAction;
class ResultsBoxView;

// The main dialog: the program's only window, running modally for the whole run. It
// owns the boxes, the transcript and the other output sinks (installed while it
// exists), and the lookup controller. Its window is the notification window of the
// socket layer, served by its socket host: posted messages (HostLookupMessage and
// SocketMessage) are routed to their objects, and its one-second timer drives every
// time-out.
class LookupDialog final : public QDialog {
public:
    // Builds the boxes, makes the transcript, the query engine (with `seams`, for tests) and
    // the controller, and installs the sinks.
    explicit LookupDialog(const EngineSeams& seams = {});
    // Shuts down if that has not happened yet, deletes the resolved server and clears the
    // controller reference, then uninstalls the sinks.
    ~LookupDialog() override;

    // Runs once before the dialog is first shown: the menus ("Full details" and "About" in
    // the dialog's, "Full details" and "Clear" after the results box's own items), results
    // box, settings, Type list, name-server list, timer, sockets interface, start-up log
    // lines and the lookup of the local host's name. When the timer cannot start, tells the
    // user "Out of Timers" and ends the process with status 1.
    void initialise();
    // Runs once when the window goes: cancels every active service, stops the sockets
    // interface and saves the settings; a save that fails says so on standard error.
    void shutdown();

    // Ends the modal run (Close, Escape or the window's close button), then shuts down.
    void done(int result) override;

    const MainLayout& layout() const { return m_layout; }
    LookupController& controller() { return *m_controller; }
    const QueryEngine& engine() const { return m_engine; }
    AppSinks& sinks() { return *m_sinks; }
    // The "Full details" item of both menus (null before initialise).
    QAction* detailsItem() const { return m_details; }
    // The id of the one-second timer; 0 before initialise.
    int timerId() const { return m_host.tickId(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openAbout();

    MainLayout m_layout;
    std::optional<ResizeMargins> m_margins; // taken at initialisation
    std::unique_ptr<ComboBoxNameServers> m_nameServers;
    std::unique_ptr<ResultsBoxView> m_resultsView;
    std::unique_ptr<DialogLookupBoxes> m_boxes;
    QAction* m_details = nullptr; // owned by the dialog
    std::unique_ptr<AppSinks> m_sinks;
    // Takes its limits from the settings at initialisation; goes after the controller, and
    // abandons the questions still waiting or in flight.
    QueryEngine m_engine;
    std::unique_ptr<LookupController> m_controller;
    SocketHost m_host{this};
    bool m_shutDown = false;
};
