#pragma once

// Helpers for the tests of the application's data: temporary folders, environment and
// working-directory overrides, and plain stand-ins for the dialog's boxes.

#include "app/nameserverlist.h"
#include "app/transcript.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dromble-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    bool valid() const { return !m_path.empty(); }

private:
    std::filesystem::path m_path;
};

// Sets (or, with nullopt, unsets) an environment variable until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        apply(value);
    }
    ~ScopedEnv() { apply(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

// Makes `folder` the current directory until destroyed.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& folder) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCwd()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_old, ignored);
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::filesystem::path m_old;
};

inline std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first `count` bytes of `file` (fewer when it is shorter).
inline std::string readPrefix(const std::filesystem::path& file, std::size_t count)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in `folder`, sorted.
inline std::vector<std::string> entriesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Limits the size of the files this process writes to `bytes` until destroyed: a write
// beyond it stops short, then fails with EFBIG, even for root. SIGXFSZ, which would end
// the process at that write, is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Takes what this process writes to standard error, from its construction until text()
// (or its destruction), instead of letting it through.
class StderrCapture {
public:
    StderrCapture() : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file != nullptr && m_saved >= 0) {
            ::dup2(::fileno(m_file), STDERR_FILENO);
        }
    }
    ~StderrCapture()
    {
        restore();
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture and returns what was written meanwhile.
    std::string text()
    {
        restore();
        std::string bytes;
        if (m_file != nullptr) {
            std::rewind(m_file);
            for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file)) {
                bytes += static_cast<char>(c);
            }
        }
        return bytes;
    }

private:
    void restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }
    std::FILE* m_file;
    int m_saved = -1;
};

// Root passes permission checks, so a read-only folder or file stops nobody there.
inline bool permissionsBind()
{
    return ::geteuid() != 0;
}

// The Name Server box as a plain list of texts.
class FakeNameServerList final : public NameServerList {
public:
    FakeNameServerList() = default;
    explicit FakeNameServerList(std::vector<std::string> entries) : entries(std::move(entries)) {}

    int16_t count() const override { return static_cast<int16_t>(entries.size()); }
    std::optional<std::string> entry(int16_t index) const override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
            return std::nullopt;
        }
        return entries[static_cast<std::size_t>(index)];
    }
    void append(const std::string& text) override { entries.push_back(text); }
    void removeAt(int16_t index) override
    {
        if (index >= 0 && static_cast<std::size_t>(index) < entries.size()) {
            entries.erase(entries.begin() + index);
        }
    }
    void select(int16_t index) override
    {
        selected = index;
        if (const std::optional<std::string> text = entry(index)) {
            editText = *text;
        }
    }
    std::string currentText() const override { return editText; }

    std::vector<std::string> entries;
    std::optional<int16_t> selected;
    std::string editText;
};

// The results box: remembers every text it was given, and how much had been dropped.
class RecordingView final : public ResultsView {
public:
    void showText(std::string_view text, std::size_t dropped) override
    {
        shown.emplace_back(text);
        droppedCounts.push_back(dropped);
    }
    std::vector<std::string> shown;
    std::vector<std::size_t> droppedCounts;
};

} // namespace testsupport
