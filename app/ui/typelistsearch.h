#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <string_view>

class QComboBox;

// The Type list row that a word typed on the list picks: the row whose mnemonic (or other
// word, "ANY" for All records) is the word, else the first row whose mnemonic starts with
// it, both without regard to ASCII case; -1 when none does.
int16_t typeRowOfTypedWord(std::string_view word);

// Typing on the Type list, closed or open, picks a row by its mnemonic: keys typed within
// the keyboard input interval of each other build one word (typeRowOfTypedWord), so
// "AAAA", "DS" or "txt" each reach their row. The list's own search, which matches the
// start of the labels only, does not run. Keys with Ctrl, Alt or Meta, and keys that are
// no visible ASCII character, go on to the list as before.
class TypeListSearch final : public QObject {
public:
    // The milliseconds of a steady clock; tests give their own.
    using Clock = qint64 (*)();

    explicit TypeListSearch(QComboBox& list, Clock clock = nullptr);

    // The word typed so far.
    const QString& word() const { return m_word; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox& m_list;
    const Clock m_clock;
    QString m_word;
    qint64 m_lastKey = 0;
};
