// Parses any bytes as a settings file and writes one key, checking what the writer
// promises. The input's first byte chooses the section, the second the key (below 128 a
// name from a short list; from 128 on a name found in the file), the third the length
// of the value that follows (up to 63 bytes); the rest is the file. Checks, aborting on
// the first violation:
// - the file as read writes back byte for byte;
// - writing a key the value it reads as changes nothing (also when that value holds a
//   CR, which the writer refuses);
// - a value holding CR, LF or a zero byte is refused and changes nothing;
// - a written key reads back its value (without the blanks at its ends), also once the
//   written text is read again;
// - no other key reads differently, before or after that second reading;
// - writing the same value again changes nothing;
// - every key found reads as the number its value's leading digits form (65535 for a
//   larger one, 0 without any), or as the default when it is missing;
// - a number written reads back, as a number and as its decimal text, and no other key
//   reads differently, also once the written text is read again. The number written is
//   one more than the written value reads as, so the line always changes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bytetext.h"
#include "app/inifile.h"
#include "core/asciicase.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// What readString gives for a missing key: no value can hold a line feed.
constexpr std::string_view Missing = "\n";

constexpr std::string_view SectionNames[] = {"Settings", "NameServers", "settings", "S", "T"};
constexpr std::string_view KeyNames[] = {
    "Nameserver", "Nameserver-1", "ClientTimeout", "nameserver", "A", "B"};

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

struct Names {
    std::vector<std::string> sections;
    std::vector<std::string> keys;
    // Each key with the section it stands in.
    std::vector<std::pair<std::string, std::string>> pairs;
};

void addOnce(std::vector<std::string>& names, std::string_view name)
{
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.emplace_back(name);
    }
}

// Every name a line of `text` may give a section or a key, found without the reader:
// "[name" up to "]" and "key=" before the "=", without blanks at their ends, the first
// line with and without a byte-order mark; a key stands in the section named last
// before it. More names than the reader knows do no harm: a name that is no key reads
// as missing before and after.
Names namesIn(std::string_view text)
{
    Names names;
    std::vector<std::string_view> current;
    bool first = true;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        std::vector<std::string_view> forms{line};
        if (first && line.starts_with(ByteOrderMark)) {
            forms.push_back(line.substr(ByteOrderMark.size()));
        }
        first = false;
        std::vector<std::string_view> opened;
        for (const std::string_view form : forms) {
            const std::string_view content = trimmedBlanks(form);
            if (content.starts_with('[')) {
                const std::string_view inner = content.substr(1);
                opened.push_back(trimmedBlanks(inner.substr(0, inner.find(']'))));
                addOnce(names.sections, opened.back());
            } else if (const std::size_t equals = content.find('=');
                       equals != std::string_view::npos) {
                const std::string_view key = trimmedBlanks(content.substr(0, equals));
                addOnce(names.keys, key);
                for (const std::string_view section : current) {
                    names.pairs.emplace_back(section, key);
                }
            }
        }
        if (!opened.empty()) {
            current = opened;
        }
    }
    return names;
}

// A plain word, as the writer's names must be: not empty, no "=", brackets or bytes
// below space.
bool isPlainWord(std::string_view name)
{
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '=' || c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20;
    }) && trimmedBlanks(name) == name;
}

// The name a choice byte picks: from the list, or from the names found in the file.
template <std::size_t N>
std::string choose(uint8_t choice, const std::string_view (&list)[N],
                   const std::vector<std::string>& found)
{
    std::vector<std::string> usable;
    for (const std::string& name : found) {
        if (isPlainWord(name)) {
            usable.push_back(name);
        }
    }
    if (choice < 128 || usable.empty()) {
        return std::string(list[choice % N]);
    }
    return usable[(choice - 128) % usable.size()];
}

// A value the writer takes: one without CR, LF or a zero byte.
bool storable(std::string_view value)
{
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool sameName(std::string_view a, std::string_view b)
{
    return equalsIgnoringAsciiCase(a, b);
}

// The number a value stands for, found without the reader: its leading decimal digits,
// without the zeros before them; five digits at most, 65535 beyond. A missing key (the
// value Missing) stands for `defaultValue`.
uint16_t numberOf(std::string_view value, uint16_t defaultValue)
{
    if (value == Missing) {
        return defaultValue;
    }
    const std::size_t digits = std::min(value.find_first_not_of("0123456789"), value.size());
    const std::string_view number = value.substr(0, digits);
    const std::size_t zeros = std::min(number.find_first_not_of('0'), number.size());
    const std::string_view significant = number.substr(zeros);
    if (significant.size() > 5) {
        return 65535;
    }
    const unsigned long read = significant.empty() ? 0 : std::stoul(std::string(significant));
    return read > 65535 ? 65535 : static_cast<uint16_t>(read);
}

// Aborts unless every key found reads as the number its value stands for, with two
// defaults so that a missing key is told from one that reads as a default.
void checkNumbers(const Profile& profile, const Names& names)
{
    for (const auto& [s, k] : names.pairs) {
        const std::string value = profile.readString(s, k, Missing);
        check(profile.readInt(s, k, 0) == numberOf(value, 0));
        check(profile.readInt(s, k, 65535) == numberOf(value, 65535));
    }
}

// Aborts unless every key found other than `section`/`key` reads the same in both: each
// in its own section, the written key in every section and every key in the written
// section.
void checkOthersUnchanged(const Profile& before, const Profile& after, const Names& names,
                          const std::string& section, const std::string& key)
{
    std::vector<std::pair<std::string, std::string>> pairs = names.pairs;
    for (const std::string& s : names.sections) {
        pairs.emplace_back(s, key);
    }
    for (const std::string& k : names.keys) {
        pairs.emplace_back(section, k);
    }
    for (const auto& [s, k] : pairs) {
        if (sameName(s, section) && sameName(k, key)) {
            continue;
        }
        check(before.readString(s, k, Missing) == after.readString(s, k, Missing));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const uint8_t sectionChoice = data[0];
    const uint8_t keyChoice = data[1];
    const std::size_t valueLength = std::min<std::size_t>(data[2] % 64, size - 3);
    const std::string value(reinterpret_cast<const char*>(data + 3), valueLength);

    // The file in a heap buffer of exactly its size, so a read beyond it is caught.
    const std::size_t textSize = size - 3 - valueLength;
    char* buffer = new char[textSize == 0 ? 1 : textSize];
    if (textSize > 0) {
        std::memcpy(buffer, data + 3 + valueLength, textSize);
    }
    const std::string_view text(buffer, textSize);

    const Profile before = Profile::fromBytes(text);
    check(before.serialize() == text);

    Names names = namesIn(text);
    const std::string section = choose(sectionChoice, SectionNames, names.sections);
    const std::string key = choose(keyChoice, KeyNames, names.keys);
    addOnce(names.sections, section);
    addOnce(names.keys, key);
    names.pairs.emplace_back(section, key);
    checkNumbers(before, names);

    // A value read may hold a CR inside it, which cannot be written back: refused, and
    // so, too, nothing changes.
    Profile profile = Profile::fromBytes(text);
    const std::string current = profile.readString(section, key, Missing);
    if (current != Missing) {
        check(profile.writeString(section, key, current) == storable(current));
        check(profile.serialize() == text);
    }

    if (!storable(value)) {
        check(!profile.writeString(section, key, value));
        check(profile.serialize() == text);
        delete[] buffer;
        return 0;
    }

    check(profile.writeString(section, key, value));
    const std::string written = profile.serialize();
    const Profile reread = Profile::fromBytes(written);
    const std::string_view expected = trimmedBlanks(value);
    check(profile.readString(section, key, Missing) == expected);
    check(reread.readString(section, key, Missing) == expected);
    checkOthersUnchanged(before, profile, names, section, key);
    checkOthersUnchanged(before, reread, names, section, key);
    check(reread.serialize() == written);

    check(profile.writeString(section, key, value));
    check(profile.serialize() == written);

    checkNumbers(reread, names);
    const auto number = static_cast<uint16_t>(numberOf(expected, 0) + 1);
    profile.writeInt(section, key, number);
    const Profile numbered = Profile::fromBytes(profile.serialize());
    const auto checkNumbered = [&](const Profile& p) {
        check(p.readInt(section, key, 0) == number);
        check(p.readString(section, key, Missing) == std::to_string(number));
        checkOthersUnchanged(before, p, names, section, key);
    };
    checkNumbered(profile);
    checkNumbered(numbered);
    check(numbered.serialize() == profile.serialize());

    delete[] buffer;
    return 0;
}
