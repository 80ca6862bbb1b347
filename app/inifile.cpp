#include "app/inifile.h"

#include "app/bytetext.h"
#include "core/asciicase.h"
#include "core/boundedread.h"
#include "core/retryoninterrupt.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        c = asciiLower(c);
    }
    return result;
}

// The value of a "key=value" line as its readers see it: after the first "=", up to a
// zero byte (values are texts, which end there), without the blanks around it.
std::string_view valueOf(std::string_view line)
{
    const std::string_view value = line.substr(line.find('=') + 1);
    return trimmedBlanks(value.substr(0, value.find('\0')));
}

bool isSectionLine(std::string_view trimmedLine)
{
    return !trimmedLine.empty() && trimmedLine.front() == '[';
}

// "[name]" gives "name"; a line without "]" names everything after "[".
std::string_view sectionName(std::string_view trimmedLine)
{
    std::string_view inner = trimmedLine.substr(1);
    return trimmedBlanks(inner.substr(0, inner.find(']')));
}

// The system's words for an error number ("Permission denied").
std::string systemReason(int error)
{
    return std::strerror(error);
}

constexpr std::string_view TooLarge = "larger than 16 MiB";

// Reads the regular file at `path` into `bytes`. Returns why it could not be read, or
// the empty text when it was read or does not exist (then `bytes` stays empty).
std::string readSettingsFile(const std::string& path, std::string& bytes)
{
    // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below, as is
    // anything else that is not a regular file (a device could never end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? std::string() : systemReason(errno);
    }
    std::string problem;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        problem = systemReason(errno);
    } else if (S_ISDIR(info.st_mode)) {
        problem = systemReason(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (static_cast<std::uintmax_t>(info.st_size) > Profile::MaxFileSize) {
        // Judged by its size alone: nothing of a huge file is read.
        problem = TooLarge;
    } else {
        // The file may grow while it is read: at most one byte beyond the limit is taken.
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        if (const int failure = readAtMost(fd, Profile::MaxFileSize, bytes); failure != 0) {
            problem = systemReason(failure);
        } else if (bytes.size() > Profile::MaxFileSize) {
            problem = TooLarge;
        }
        if (!problem.empty()) {
            bytes.clear();
        }
    }
    ::close(fd);
    return problem;
}

// The file a save replaces: where a chain of symbolic links at `path` ends, so that the
// links stay. A chain that never ends cannot be read either, so no save gets this far.
std::filesystem::path saveTarget(std::filesystem::path path)
{
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) {
            break;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            break;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

// Writes all of `bytes` to `fd`. Returns why that failed, or the empty text.
std::string writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put =
            retryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
        // A write that stops short (a full disk, the file size limit) fails on the
        // next call with its reason; one that writes nothing at all has none.
        if (put <= 0) {
            return put < 0 ? systemReason(errno) : systemReason(EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

// Replaces `target` with `bytes`: a new file in the same folder, written whole and
// synced, then renamed over the old one, which stays whole until that rename. An old
// file's permissions are kept; a new one gets those the umask leaves of 0666. Returns
// why that failed (nothing was replaced, no temporary file is left), or the empty text.
std::string replaceFile(const std::filesystem::path& target, std::string_view bytes)
{
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // The rename would replace a file the user has made read-only.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return systemReason(errno);
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = target.string() + ".saving-" + std::to_string(::getpid()) + "-" +
                    std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return systemReason(errno);
    }
    std::string problem;
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) {
        problem = systemReason(errno);
    }
    if (problem.empty()) {
        problem = writeAll(fd, bytes);
    }
    if (problem.empty() && ::fsync(fd) != 0) {
        problem = systemReason(errno);
    }
    if (::close(fd) != 0 && problem.empty()) {
        problem = systemReason(errno);
    }
    if (problem.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
        problem = systemReason(errno);
    }
    if (!problem.empty()) {
        ::unlink(temporary.c_str());
    }
    return problem;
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
    std::string bytes;
    m_readProblem = readSettingsFile(m_path, bytes);
    if (m_readProblem.empty()) {
        parse(bytes);
    }
}

Profile Profile::fromBytes(std::string_view bytes)
{
    Profile profile;
    profile.parse(bytes);
    return profile;
}

void Profile::parse(std::string_view bytes)
{
    bool lineEndSeen = false;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const bool firstLine = offset == 0;
        const std::size_t feed = bytes.find('\n', offset);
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
        const std::string_view content = trimmedBlanks(meaning);
        if (isSectionLine(content)) {
            m_sectionIndex.emplace(lowered(sectionName(content)), m_sections.size());
            section = &m_sections.emplace_back();
        } else if (const std::size_t equals = meaning.find('='); equals != std::string_view::npos) {
            section->keys.emplace(lowered(trimmedBlanks(meaning.substr(0, equals))),
                                  section->lines.size());
        }
        section->lines.push_back(Line{std::string(text), std::move(end)});
        if (!content.empty()) {
            section->insertAt = section->lines.size();
        }
    }
}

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
    return valueOf(found.lines[keyAt->second].text);
}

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
    return std::string(*value);
}

bool Profile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return false;
    }
    auto sectionAt = m_sectionIndex.find(lowered(section));
    if (sectionAt == m_sectionIndex.end()) {
        // A new section goes at the end of the file, after a blank line.
        const Section& last = m_sections.back();
        if (!last.lines.empty() && !trimmedBlanks(last.lines.back().text).empty()) {
            m_sections.back().lines.push_back(Line{std::string(), m_lineEnd});
        }
        Section& added = m_sections.emplace_back();
        added.lines.push_back(Line{"[" + std::string(section) + "]", m_lineEnd});
        added.insertAt = 1;
        sectionAt = m_sectionIndex.emplace(lowered(section), m_sections.size() - 1).first;
    }

    Section& target = m_sections[sectionAt->second];
    const std::string keyName = lowered(key);
    if (const auto keyAt = target.keys.find(keyName); keyAt != target.keys.end()) {
        std::string& text = target.lines[keyAt->second].text;
        // A key that already reads as `value` keeps its line, so a save that changes
        // nothing leaves a hand-edited file byte for byte as it was.
        if (valueOf(text) != value) {
            text.replace(text.find('=') + 1, std::string::npos, value);
        }
        return true;
    }
    // Only blank lines follow the insertion point, so no key index moves.
    target.lines.insert(target.lines.begin() + static_cast<std::ptrdiff_t>(target.insertAt),
                        Line{std::string(key) + "=" + std::string(value), m_lineEnd});
    target.keys.emplace(keyName, target.insertAt);
    ++target.insertAt;
    return true;
}

void Profile::writeInt(std::string_view section, std::string_view key, uint16_t value)
{
    writeString(section, key, std::to_string(value));
}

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

Profile::SaveResult Profile::save() const
{
    if (m_path.empty()) {
        return {false, "no file to write"};
    }
    if (!m_readProblem.empty()) {
        return {false, "it could not be read, so it is kept as it is"};
    }
    const std::filesystem::path target = saveTarget(m_path);
    std::error_code error;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
    }
    if (error) {
        return {false, error.message()};
    }
    std::string problem = replaceFile(target, serialize());
    return {problem.empty(), std::move(problem)};
}
