#include "app/ui/typelistsearch.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>

#include "core/asciicase.h"
#include "wire/recordtypes.h"

namespace {

qint64 steadyMilliseconds()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() &&
           equalsIgnoringAsciiCase(text.substr(0, start.size()), start);
}

} // namespace

int16_t typeRowOfTypedWord(std::string_view word)
{
    if (word.empty()) {
        return -1;
    }
    if (const int16_t row = typeRowOfWord(word); row >= 0) {
        return row;
    }
    for (int16_t row = 0; row < TypeListSize; ++row) {
        if (startsWithIgnoringAsciiCase(typeListEntry(row).mnemonic, word)) {
            return row;
        }
    }
    return -1;
}

TypeListSearch::TypeListSearch(QComboBox& list, Clock clock)
    : QObject(&list), m_list(list), m_clock(clock != nullptr ? clock : steadyMilliseconds)
{
    m_list.installEventFilter(this);
    // The open list takes the keys in its own view.
    m_list.view()->installEventFilter(this);
}

bool TypeListSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
        text.size() != 1 || text[0].unicode() <= u' ' || text[0].unicode() > u'~') {
        return false;
    }
    const qint64 now = m_clock();
    if (m_word.isEmpty() ||
        now - m_lastKey > QGuiApplication::styleHints()->keyboardInputInterval()) {
        m_word.clear();
    }
    m_lastKey = now;
    m_word += text;

    const int16_t row = typeRowOfTypedWord(m_word.toLatin1().toStdString());
    if (row < 0) {
        return true; // the selection stays
    }
    if (watched == m_list.view()) {
        m_list.view()->setCurrentIndex(m_list.model()->index(row, m_list.modelColumn()));
    } else {
        m_list.setCurrentIndex(row);
    }
    return true;
}
