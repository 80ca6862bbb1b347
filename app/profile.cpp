/*
 * Keeps an INI-style settings file in memory as sections of raw lines, so that values can be read
 * and changed while the rest of the text stays as it was. The constructor loads the file and
 * parse() splits it, recording for each section where its keys stand. Reads go through
 * findValue(); writeString() edits or adds a single line in memory. Nothing reaches the disk until
 * save(), which joins the lines again with serialize() and replaces the file.
 */
#include "app/profile.h"

#include "app/bytetext.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <limits>
#include <optional>

namespace {

constexpr std::string_view Blanks = " \t\r\v\f";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(Blanks);
    // Without this exit, a text of blanks only would pass npos to substr(), which throws.
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(Blanks);
    return text.substr(begin, end - begin + 1);
}

// Section and key names pass through here both when stored and when looked up, so the two sides
// must keep using the same folding.
std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        c = asciiLower(c);
    }
    return result;
}

// The value of a "key=value" line: from after the first "=" without the blanks around it.
// For a value that is only blanks, an empty range just after them.
struct ValueRange {
    std::size_t begin;
    std::size_t length;
};

// The line must contain "=": the key maps refer only to such lines. For "Tries = 3 " the "=" is at
// 6 and the first non-blank after it at 8, giving {8, 1}, just the "3".
ValueRange valueRange(std::string_view line)
{
    std::size_t begin = line.find('=') + 1;
    const std::size_t first = line.find_first_not_of(Blanks, begin);
    if (first == std::string_view::npos) {
        // Still a valid place for a replacement: writing 5 to "Tries=  " gives "Tries=  5".
        return {line.size(), 0};
    }
    begin = first;
    const std::size_t end = line.find_last_not_of(Blanks) + 1;
    return {begin, end - begin};
}

bool isSectionLine(std::string_view trimmedLine)
{
    return !trimmedLine.empty() && trimmedLine.front() == '[';
}

// "[name]" gives "name"; a line without "]" names everything after "[".
std::string_view sectionName(std::string_view trimmedLine)
{
    std::string_view inner = trimmedLine.substr(1);
    return trimmed(inner.substr(0, inner.find(']')));
}

} // namespace

std::string Profile::settingsPath()
{
    // Honours XDG_CONFIG_HOME, else ~/.config.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QFile::encodeName(folder + QStringLiteral("/Dromble.ini")).toStdString();
}

Profile::Profile(std::string path) : m_path(std::move(path))
{
    // Holds the lines before the first header and has no entry in the section index. It also
    // guarantees that m_sections.back() exists in parse() and writeString().
    m_sections.emplace_back();
    const QString name = QFile::decodeName(QByteArray::fromStdString(m_path));
    const QFileInfo info(name);
    if (!info.exists()) {
        // A missing file is no failure: the profile starts empty, and save() may create the file.
        return;
    }
    // Only a regular file is read: a pipe or device could block or never end.
    QFile file(name);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        // The file exists but its content is unknown, so save() must refuse; otherwise it would
        // replace settings that were never read.
        m_keepFile = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so only this check tells a cut read from
    // a complete one.
    if (file.error() != QFileDevice::NoError) {
        m_keepFile = true;
        return;
    }
    parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void Profile::parse(std::string_view bytes)
{
    bool lineEndSeen = false;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const bool firstLine = offset == 0;
        const std::size_t feed = bytes.find('\n', offset);
        // Without a further "\n", feed is npos and the huge count is clamped by substr() to the
        // rest of the bytes.
        std::string_view text = bytes.substr(offset, feed - offset);
        std::string end;
        if (feed == std::string_view::npos) {
            offset = bytes.size();
        } else {
            offset = feed + 1;
            end = "\n";
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                end = "\r\n";
            }
            // The first line end found becomes the one for added lines; existing lines keep their
            // own, even in a mixed file.
            if (!lineEndSeen) {
                m_lineEnd = end;
                lineEndSeen = true;
            }
        }

        // A byte-order mark that some editors put first is not part of the first line's
        // meaning; the line keeps it.
        std::string_view meaning = text;
        if (firstLine && meaning.starts_with(ByteOrderMark)) {
            meaning.remove_prefix(ByteOrderMark.size());
        }
        Section* section = &m_sections.back();
        const std::string_view content = trimmed(meaning);
        if (isSectionLine(content)) {
            // emplace() keeps the first entry, so a repeated section keeps its lines in the file
            // but lookups find only the first one. The index is taken before the section is added,
            // and so is the new section's position.
            m_sectionIndex.emplace(lowered(sectionName(content)), m_sections.size());
            section = &m_sections.emplace_back();
        } else if (const std::size_t equals = meaning.find('='); equals != std::string_view::npos) {
            // The first of duplicate keys wins here too. A line such as "; Tries=3" is stored
            // under "; tries" and so never answers for "tries".
            section->keys.emplace(lowered(trimmed(meaning.substr(0, equals))),
                                  section->lines.size());
        }
        section->lines.push_back(Line{std::string(text), std::move(end)});
        // Trailing blank lines stay behind the insertion point: after "[Main]", "A=1" and an empty
        // line it is 2, so a new key lands directly below "A=1".
        if (!content.empty()) {
            section->insertAt = section->lines.size();
        }
    }
}

// The view points into the stored line, so it must not be used after a write to the profile. A key
// with nothing after "=" gives an empty view, not nullopt.
std::optional<std::string_view> Profile::findValue(std::string_view section,
                                                   std::string_view key) const
{
    const auto sectionAt = m_sectionIndex.find(lowered(section));
    if (sectionAt == m_sectionIndex.end()) {
        return std::nullopt;
    }
    const Section& found = m_sections[sectionAt->second];
    const auto keyAt = found.keys.find(lowered(key));
    if (keyAt == found.keys.end()) {
        return std::nullopt;
    }
    const std::string_view line = found.lines[keyAt->second].text;
    const ValueRange range = valueRange(line);
    return line.substr(range.begin, range.length);
}

// The default stands in only for a missing key. Otherwise the leading digits count: "12ab" gives
// 12, "abc" gives 0 and "70000" gives 65535.
uint16_t Profile::readInt(std::string_view section, std::string_view key,
                          uint16_t defaultValue) const
{
    const std::optional<std::string_view> value = findValue(section, key);
    if (!value) {
        return defaultValue;
    }
    constexpr uint32_t Max = std::numeric_limits<uint16_t>::max();
    uint32_t number = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + static_cast<uint32_t>(c - '0');
        // Checked after each digit, so number is at most 65535 before the next multiplication and
        // cannot overflow 32 bits.
        if (number > Max) {
            return Max;
        }
    }
    return static_cast<uint16_t>(number);
}

std::string Profile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    const std::optional<std::string_view> value = findValue(section, key);
    if (!value) {
        return std::string(defaultValue);
    }
    // Values are texts: a zero byte ends one.
    return std::string(value->substr(0, value->find('\0')));
}

bool Profile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // A line break would split the value into two lines at the next load, and a zero byte would
    // cut it in readString(). The explicit length 3 keeps the zero in the searched set.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return false;
    }
    auto sectionAt = m_sectionIndex.find(lowered(section));
    if (sectionAt == m_sectionIndex.end()) {
        // A new section goes at the end of the file, after a blank line.
        const Section& last = m_sections.back();
        if (!last.lines.empty() && !trimmed(last.lines.back().text).empty()) {
            m_sections.back().lines.push_back(Line{std::string(), m_lineEnd});
        }
        // May move the sections in memory, so `last` must not be used from here on.
        Section& added = m_sections.emplace_back();
        added.lines.push_back(Line{"[" + std::string(section) + "]", m_lineEnd});
        added.insertAt = 1;
        sectionAt = m_sectionIndex.emplace(lowered(section), m_sections.size() - 1).first;
    }

    Section& target = m_sections[sectionAt->second];
    const std::string keyName = lowered(key);
    if (const auto keyAt = target.keys.find(keyName); keyAt != target.keys.end()) {
        std::string& text = target.lines[keyAt->second].text;
        const ValueRange range = valueRange(text);
        // Only the value's own characters change: writing 5 to "Tries = 3" gives "Tries = 5", with
        // the key's spelling and blanks kept.
        text.replace(range.begin, range.length, value);
        return true;
    }
    // Only blank lines follow the insertion point, so no key index moves.
    target.lines.insert(target.lines.begin() + static_cast<std::ptrdiff_t>(target.insertAt),
                        Line{std::string(key) + "=" + std::string(value), m_lineEnd});
    target.keys.emplace(keyName, target.insertAt);
    // Moves past the new line, so keys added one after another stay in that order.
    ++target.insertAt;
    return true;
}

void Profile::writeInt(std::string_view section, std::string_view key, uint16_t value)
{
    // The result can be ignored, as decimal digits never contain a refused character.
    writeString(section, key, std::to_string(value));
}

// Without edits this gives back the bytes that were parsed, including a missing final line end.
std::string Profile::serialize() const
{
    std::string bytes;
    const Line* previous = nullptr;
    for (const Section& section : m_sections) {
        for (const Line& line : section.lines) {
            // Only the file's last line may lack a line end; one that no longer is last
            // gets the file's line end.
            if (previous != nullptr) {
                bytes += previous->end.empty() ? m_lineEnd : previous->end;
            }
            bytes += line.text;
            previous = &line;
        }
    }
    if (previous != nullptr) {
        bytes += previous->end;
    }
    return bytes;
}

bool Profile::save() const
{
    if (m_keepFile) {
        return false;
    }
    const QString name = QFile::decodeName(QByteArray::fromStdString(m_path));
    if (!QDir().mkpath(QFileInfo(name).absolutePath())) {
        return false;
    }
    const std::string bytes = serialize();
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a
    // failure before that leaves the old settings intact.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
