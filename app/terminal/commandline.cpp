#include "app/terminal/commandline.h"

#include <charconv>
#include <utility>

#include "wire/recordtypes.h"

namespace {

// Reads the words one by one; the first problem ends the reading.
class Reader {
public:
    explicit Reader(const std::vector<std::string>& words) : m_words(words) {}

    CommandLine read()
    {
        while (m_next < m_words.size() && m_line.error.empty() &&
               m_line.action == CommandLine::Action::Lookup) {
            word(m_words[m_next++]);
        }
        if (m_line.error.empty() && m_line.action == CommandLine::Action::Lookup) {
            if (m_pendingType) {
                m_line.error = noNameFor(*m_pendingType);
            } else if (m_line.questions.empty() && m_line.files.empty()) {
                m_line.error = "no name to look up (dromble --help)";
            }
        }
        return std::move(m_line);
    }

private:
    // A type word was given, and another type word or the end came before its name.
    static std::string noNameFor(uint16_t type)
    {
        return "no name to look up for " + std::string(typeName(type)) + " (dromble --help)";
    }

    void word(const std::string& text)
    {
        if (text.empty()) {
            return; // names nothing, as an empty Name box asks nothing
        }
        if (text == "-h" || text == "--help") {
            m_line.action = CommandLine::Action::Help;
        } else if (text == "--version") {
            m_line.action = CommandLine::Action::Version;
        } else if (text[0] == '-') {
            option(text);
        } else if (text[0] == '@') {
            if (text.size() == 1) {
                m_line.error = "@ needs a name server";
            } else {
                m_line.server = text.substr(1);
            }
        } else if (const int16_t row = typeRowOfWord(text); row >= 0) {
            typeWord(typeListEntry(row).code);
        } else {
            name(text);
        }
    }

    void option(const std::string& text)
    {
        const std::string letter = text.substr(0, 2);
        if (letter != "-t" && letter != "-j" && letter != "-f") {
            m_line.error = "unknown option: " + text;
            return;
        }
        std::string value = text.substr(2);
        if (value.empty()) {
            if (m_next == m_words.size()) {
                m_line.error = letter + " needs a value";
                return;
            }
            value = m_words[m_next++];
        }
        if (letter == "-t") {
            const int16_t row = typeRowOfWord(value);
            if (row < 0) {
                m_line.error = "-t takes a type word (" + typeWordList() + "), not: " + value;
                return;
            }
            m_defaultType = typeListEntry(row).code;
        } else if (letter == "-j") {
            unsigned count = 0;
            const char* end = value.data() + value.size();
            const auto [stop, problem] = std::from_chars(value.data(), end, count);
            if (problem != std::errc() || stop != end || count < 1 || count > MaxInFlight) {
                m_line.error = "-j takes a number from 1 to " + std::to_string(MaxInFlight) +
                               ", not: " + value;
                return;
            }
            m_line.inFlight = uint16_t(count);
        } else {
            m_line.files.push_back({std::move(value), m_defaultType});
        }
    }

    void typeWord(uint16_t type)
    {
        if (m_latestUntyped) {
            // Asked afresh from the name as given: an address keeps its reversed name and
            // all records, as in the dialog.
            m_line.questions.back() = askedQuestion(m_latestName, type);
            m_latestUntyped = false;
        } else if (m_pendingType) {
            m_line.error = noNameFor(*m_pendingType);
        } else {
            m_pendingType = type;
        }
    }

    void name(const std::string& text)
    {
        const bool typed = m_pendingType.has_value();
        AskedQuestion question = askedQuestion(text, m_pendingType.value_or(m_defaultType));
        if (!question.refusal.empty()) {
            m_line.error = std::move(question.refusal);
            return;
        }
        m_line.questions.push_back(std::move(question));
        m_latestName = text;
        m_latestUntyped = !typed;
        m_pendingType.reset();
    }

    const std::vector<std::string>& m_words;
    std::size_t m_next = 0;
    CommandLine m_line;
    uint16_t m_defaultType = DefaultTypeCode;
    std::optional<uint16_t> m_pendingType; // a type word given before its name
    std::string m_latestName;              // the latest name, as given
    bool m_latestUntyped = false;          // the latest name has no type word of its own yet
};

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words)
{
    return Reader(words).read();
}
