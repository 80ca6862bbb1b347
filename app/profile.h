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
    // The settings file: $XDG_CONFIG_HOME/Dromble.ini, or ~/.config/Dromble.ini while
    // that variable is unset.
    static std::string settingsPath();

    // Reads the file at `path`. A missing file reads as empty. So does one that exists
    // but cannot be read (or is not a regular file); that one is never replaced, so its
    // content is not lost.
    explicit Profile(std::string path);

    // The number formed by the value's leading decimal digits (0 without any, 65535 for
    // anything larger), or `defaultValue` when the key is missing.
    uint16_t readInt(std::string_view section, std::string_view key, uint16_t defaultValue) const;
    // The value, up to its first zero byte, or `defaultValue` when the key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Replaces the value of the key in place, or adds "key=value" at the end of its section
    // (after its last line that is not blank), adding "[section]" at the end of the file
    // when the section is missing. A value holding CR, LF or a zero byte would break the
    // file's lines: it is refused (false) and the key stays as it was.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    // Writes the value as unsigned decimal.
    void writeInt(std::string_view section, std::string_view key, uint16_t value);

    // Replaces the file with the edited text atomically (a temporary file in the same
    // folder, then a rename), creating the folder when missing. False when that failed;
    // the file on disk is then unchanged.
    bool save() const;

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

    void parse(std::string_view bytes);
    // The value of the key (without the blanks around it); nullopt when it is missing.
    std::optional<std::string_view> findValue(std::string_view section, std::string_view key) const;
    std::string serialize() const;

    std::string m_path;
    bool m_keepFile = false; // the file exists but could not be read: never replace it
    std::string m_lineEnd = "\n";
    std::vector<Section> m_sections; // [0]: the lines before the first section
    std::unordered_map<std::string, std::size_t> m_sectionIndex; // lower-case name -> first
};
