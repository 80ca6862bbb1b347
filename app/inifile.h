#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A private profile file (Dromble.ini): "[Section]" lines open sections, "key=value"
// lines hold the settings. Section and key names compare without regard to ASCII case,
// whitespace around names and values is ignored, and the first matching section and,
// within it, the first matching key count. The file is read once into memory, edited
// there and written back as a whole; every line that is not written keeps its bytes and
// its line end (CR LF or LF), and new lines take the file's first line end (LF in a new
// file). Texts are bytes; nothing is decoded. Section and key names are plain words
// (no "=", brackets, blanks at their ends or line breaks); blanks around a written value
// are not kept.
class Profile {
public:
    // The largest file read: 16 MiB, far above the largest history the settings can hold
    // (65535 entries of 128 bytes), so a bigger file cannot be Dromble's own.
    static constexpr std::size_t MaxFileSize = std::size_t(16) << 20;

    // The outcome of save(): when the file was not replaced, the reason in the system's
    // words ("Permission denied").
    struct SaveResult {
        bool saved = false;
        std::string reason;
        explicit operator bool() const { return saved; }
    };

    // The settings file: $XDG_CONFIG_HOME/Dromble.ini, or ~/.config/Dromble.ini while
    // that variable is unset.
    static std::string settingsPath();

    // Reads the file at `path`. A missing file reads as empty. So does one that exists
    // but cannot be read, is not a regular file or is larger than MaxFileSize (its size is
    // checked before anything is read); readProblem() then says why, and that file is
    // never replaced, so its content is not lost.
    explicit Profile(std::string path);
    // A profile parsed from `bytes`, with no file behind it (save() refuses): the reader
    // and writer on their own, for tests and fuzzing.
    static Profile fromBytes(std::string_view bytes);

    // The file's path, as given.
    const std::string& path() const { return m_path; }
    // Why the file could not be read (the system's words, or "larger than 16 MiB");
    // empty when it was read or does not exist.
    const std::string& readProblem() const { return m_readProblem; }

    // The number formed by the value's leading decimal digits (0 without any, 65535 for
    // anything larger), or `defaultValue` when the key is missing.
    uint16_t readInt(std::string_view section, std::string_view key, uint16_t defaultValue) const;
    // The value, up to its first zero byte and without the blanks around what is left, or
    // `defaultValue` when the key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Sets the key's value: everything after the "=" of its line up to the line end is
    // replaced, except when the key already reads as `value`, which leaves the line's
    // bytes as they are. A missing key is added as "key=value" at the end of its section
    // (after its last line that is not blank), and a missing section as "[section]" at
    // the end of the file. A value holding CR, LF or a zero byte would break the file's
    // lines: it is refused (false) and the key stays as it was.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    // Writes the value as unsigned decimal.
    void writeInt(std::string_view section, std::string_view key, uint16_t value);

    // The text save() writes: every line with its line end.
    std::string serialize() const;

    // Replaces the file with the edited text atomically (a temporary file in the same
    // folder, then a rename), creating the folder when missing. A symbolic link is
    // followed, so the file it leads to is replaced and the link stays. A file that is
    // not writable, or that could not be read, is not replaced. On any failure the file
    // on disk is unchanged and no temporary file is left.
    SaveResult save() const;

private:
    struct Line {
        std::string text; // without its line end
        std::string end;  // "\r\n", "\n", or "" for a last line without one
    };
    struct Section {
        // The "[name]" line first (none in the lines before the first section).
        std::vector<Line> lines;
        // Key (in lower case) -> index of its first line. Lines are only ever inserted
        // after the last non-blank line, so these indices stay valid.
        std::unordered_map<std::string, std::size_t> keys;
        std::size_t insertAt = 0; // where a new key goes: after the last non-blank line
    };

    Profile() = default;
    void parse(std::string_view bytes);
    // The value of the key (up to a zero byte, without the blanks around it); nullopt when
    // it is missing.
    std::optional<std::string_view> findValue(std::string_view section, std::string_view key) const;

    std::string m_path;
    std::string m_readProblem; // set: the file exists but was not read, never replace it
    std::string m_lineEnd = "\n";
    std::vector<Section> m_sections = std::vector<Section>(1);   // [0]: before the first section
    std::unordered_map<std::string, std::size_t> m_sectionIndex; // lower-case name -> first
};
