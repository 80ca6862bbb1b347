#include "app/ui/boxadapters.h"

#include <algorithm>
#include <cstdint>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include "app/ui/mainlayout.h"
#include "app/ui/resultsbox.h"

namespace {

std::string bytesOf(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString textOf(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Runs `change` on the box's list and puts back the text of its edit field, which the
// combo box would otherwise replace whenever its current entry moves.
template <class Change> void keepingEditText(QComboBox& box, Change change)
{
    const QString text = box.currentText();
    change();
    if (box.currentText() != text) {
        box.setEditText(text);
    }
}

} // namespace

int16_t ComboBoxNameServers::count() const
{
    return int16_t(std::min(m_box.count(), int(INT16_MAX)));
}

std::optional<std::string> ComboBoxNameServers::entry(int16_t index) const
{
    if (index < 0 || index >= m_box.count()) {
        return std::nullopt;
    }
    return bytesOf(m_box.itemText(index));
}

void ComboBoxNameServers::append(const std::string& text)
{
    keepingEditText(m_box, [&] { m_box.addItem(textOf(text)); });
}

void ComboBoxNameServers::removeAt(int16_t index)
{
    if (index < 0 || index >= m_box.count()) {
        return;
    }
    keepingEditText(m_box, [&] { m_box.removeItem(index); });
}

void ComboBoxNameServers::select(int16_t index)
{
    m_box.setCurrentIndex(index);
}

std::string ComboBoxNameServers::currentText() const
{
    return bytesOf(m_box.currentText());
}

ResultsBoxView::ResultsBoxView(QPlainTextEdit& box, int frameMilliseconds)
    : m_box(box), m_frameMilliseconds(frameMilliseconds)
{
    m_change.setSingleShot(true);
    m_change.setTimerType(Qt::PreciseTimer); // a frame is never cut short
    QObject::connect(&m_change, &QTimer::timeout, [this] { showPending(); });
}

void ResultsBoxView::showText(std::string_view text, std::size_t dropped)
{
    m_pending.assign(text);
    m_pendingDropped += dropped;
    if (m_behind) {
        return; // the change that is due takes this show too
    }
    m_behind = true;
    const qint64 sinceChange =
        m_sinceChange.isValid() ? m_sinceChange.elapsed() : qint64(m_frameMilliseconds);
    m_change.start(int(std::max<qint64>(0, m_frameMilliseconds - sinceChange)));
}

void ResultsBoxView::showPending()
{
    if (!m_behind) {
        return;
    }
    m_behind = false;
    m_change.stop();
    updateResults(m_box, m_shown, m_pendingDropped, m_pending);
    m_shown.swap(m_pending);
    m_pendingDropped = 0;
    m_sinceChange.start();
}

std::string DialogLookupBoxes::nameText() const
{
    return bytesOf(m_layout.name->text());
}

std::string DialogLookupBoxes::serverText() const
{
    return bytesOf(m_layout.nameServer->currentText());
}

int16_t DialogLookupBoxes::typeIndex() const
{
    return int16_t(m_layout.type->currentIndex());
}

void DialogLookupBoxes::closeServerList()
{
    m_layout.nameServer->hidePopup();
}

void DialogLookupBoxes::selectName(int count)
{
    // Selecting what is selected already changes nothing, so the box is not drawn again.
    m_layout.name->setSelection(0, std::min(count, int(m_layout.name->text().size())));
}

void DialogLookupBoxes::showQuestionsInFlight(int count)
{
    m_window.setWindowTitle(windowCaption(count));
}

bool DialogLookupBoxes::fitsFirstColumn(std::string_view text) const
{
    return ::fitsFirstColumn(*m_layout.results, m_layout.units, text);
}
