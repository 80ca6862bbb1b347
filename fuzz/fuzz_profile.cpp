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
// - writing the same value again changes nothing.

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
#include "app/profile.h"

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

    delete[] buffer;
    return 0;
}
