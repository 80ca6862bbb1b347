#include "app/ui/lookupdialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QString>

#include "app/appsinks.h"
#include "app/lookup.h"
#include "app/settingsfile.h"
#include "app/startuplookup.h"
#include "app/ui/aboutdialog.h"
#include "app/ui/boxadapters.h"
#include "app/ui/resultsbox.h"
#include "app/ui/strings.h"
#include "app/ui/typelistsearch.h"
#include "core/settings.h"
#include "core/sinks.h"
#include "wire/recordtypes.h"

namespace {

// Tells the user that the one-second timer could not be started and returns when the
// user has closed the message; ending the program is the caller's part.
void showOutOfTimers(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(strings::ApplicationTitle),
                    QStringLiteral("Out of Timers"), QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

LookupDialog::LookupDialog(const EngineSeams& seams)
    : m_layout(buildMainLayout(*this)), m_engine({}, seams)
{
    m_nameServers = std::make_unique<ComboBoxNameServers>(*m_layout.nameServer);
    m_resultsView = std::make_unique<ResultsBoxView>(*m_layout.results);
    m_boxes = std::make_unique<DialogLookupBoxes>(m_layout, *this);
    m_sinks = std::make_unique<AppSinks>(*m_resultsView, *m_nameServers);
    m_controller = std::make_unique<LookupController>(*m_boxes, m_sinks->transcript(),
                                                      *m_nameServers, m_engine);
    installSinks(m_sinks.get());

    connect(m_layout.lookup, &QPushButton::clicked, this, [this] { m_controller->lookup(); });
    connect(m_layout.close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_layout.save, &QPushButton::clicked, this, [this] {
        if (const std::optional<std::string> failure = saveAsDefaultNameServer(*m_nameServers)) {
            m_controller->report(failure->c_str());
        }
    });
    connect(m_layout.about, &QPushButton::clicked, this, &LookupDialog::openAbout);
    // Lookup follows the Name box: enabled while it holds at least one character.
    connect(m_layout.name, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_layout.lookup->setEnabled(!text.isEmpty()); });
}

LookupDialog::~LookupDialog()
{
    shutdown();
    // The resolved server goes first, while its last trace line still reaches the log;
    // then the controller reference is cleared and the sinks go.
    m_controller.reset();
    installSinks(nullptr);
}

void LookupDialog::initialise()
{
    // Qt centres a window without an owner on the screen by itself.
    m_details = addDetailsMenuItem(*this);
    connect(addAboutMenuItem(*this), &QAction::triggered, this, &LookupDialog::openAbout);
    auto* clear = new QAction(QString::fromLatin1(strings::ClearMenuItem), this);
    connect(clear, &QAction::triggered, this, [this] {
        m_sinks->transcript().clear();
        m_sinks->transcript().show();
    });
    addResultsMenuItems(*m_layout.results, {m_details, clear});

    // The results box: its font, read-only, its tab stops; then the resize margins and
    // the minimum size, from where the boxes stand now.
    setUpResultsBox(*m_layout.results, m_layout.units);
    m_margins = resizeMarginsOf(m_layout);
    setMinimumSize(minimumClientSize(m_layout));

    if (const std::optional<std::string> failure = loadSettings()) {
        m_controller->report(failure->c_str());
    }
    m_engine.configure(engineLimits(settings));
    // The item follows the setting, and the setting the item: the next reply shows as chosen.
    m_details->setChecked(settings.Details != 0);
    connect(m_details, &QAction::toggled, this,
            [](bool checked) { settings.Details = checked ? 1 : 0; });

    for (int16_t row = 0; row < TypeListSize; ++row) {
        m_layout.type->addItem(QString::fromLatin1(typeListEntry(row).typeListLabel));
    }
    m_layout.type->setCurrentIndex(AllRecordsRow);
    new TypeListSearch(*m_layout.type); // owned by the list

    loadNameServerList(*m_nameServers);

    if (!m_host.startTick()) {
        showOutOfTimers(this);
        // Nothing is saved and nothing else runs.
        std::_Exit(1);
    }

    // A failed start is not reported: every later network operation fails through its
    // own completion path.
    if (m_host.startSockets()) {
        startHostLookup(*m_controller);
    }
}

void LookupDialog::shutdown()
{
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    // Pending lookups report CANCELLED while the transcript and the log still take lines;
    // the box holds those lines too while the window is still there. Nothing may post to
    // this window once it is gone.
    m_host.stop([this] { m_resultsView->showPending(); });
    // No window remains to show a failure: it goes to standard error.
    if (const std::optional<std::string> failure = saveSettings(*m_nameServers)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        std::fflush(stderr);
    }
}

void LookupDialog::done(int result)
{
    QDialog::done(result);
    shutdown();
}

bool LookupDialog::event(QEvent* event)
{
    return m_host.handleEvent(event) || QDialog::event(event);
}

void LookupDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_margins) {
        fitResultsBox(m_layout, *m_margins, event->size());
    }
}

void LookupDialog::openAbout()
{
    // Runs its own loop: the timer and the posted messages go on being handled meanwhile.
    AboutDialog about(this);
    about.exec();
}
