#include "app/ui/boxadapters.h"

#include <algorithm>
#include <cstdint>
#include <utility>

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

FramePacer::FramePacer(int frameMilliseconds, std::function<void()> change)
    : m_frameMilliseconds(frameMilliseconds), m_change(std::move(change))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // a frame is never cut short
    QObject::connect(&m_timer, &QTimer::timeout, [this] { changeNow(); });
}

void FramePacer::ask()
{
    if (m_due) {
        return; // the change that is due takes this ask too
    }
    m_due = true;
    const qint64 sinceChange =
        m_sinceChange.isValid() ? m_sinceChange.elapsed() : qint64(m_frameMilliseconds);
    m_timer.start(int(std::max<qint64>(0, m_frameMilliseconds - sinceChange)));
}

void FramePacer::changeNow()
{
    if (!m_due) {
        return;
    }
    m_due = false;
    m_timer.stop();
    m_change();
    m_sinceChange.start();
}

ResultsBoxView::ResultsBoxView(QPlainTextEdit& box, int frameMilliseconds)
    : m_box(box), m_pacer(frameMilliseconds, [this] {
          updateResults(m_box, m_shown, m_pendingDropped, m_pending);
          m_shown.swap(m_pending);
          m_pendingDropped = 0;
      })
{
}

void ResultsBoxView::showText(std::string_view text, std::size_t dropped)
{
    m_pending.assign(text);
    m_pendingDropped += dropped;
    m_pacer.ask();
}

void ResultsBoxView::showPending()
{
    m_pacer.changeNow();
}

DialogLookupBoxes::DialogLookupBoxes(const MainLayout& layout, QWidget& window)
    : m_layout(layout), m_window(window), m_captionPacer(ResultsBoxView::FrameMilliseconds, [this] {
          m_window.setWindowTitle(windowCaption(m_inFlight));
      })
{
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
    m_inFlight = count;
    m_captionPacer.ask();
}

bool DialogLookupBoxes::fitsFirstColumn(std::string_view text) const
{
    return ::fitsFirstColumn(*m_layout.results, m_layout.units, text);
}
