#include "app/terminal/commandline.h"

#include <charconv>
#include <utility>

#include "app/bytetext.h"
#include "core/settings.h"
#include "wire/dnsmnemonics.h"
#include "wire/recordtypes.h"

namespace {

constexpr const char* TypeTaken = " takes a record type (A, MX, TYPE65, ...), not: ";
constexpr const char* ClassTaken = " takes a class (IN, CH, HS, ANY, CLASS3, ...), not: ";

// The number `text` holds when it is one from `low` to `high`, decimal digits only.
std::optional<unsigned> numberIn(std::string_view text, unsigned low, unsigned high)
{
    unsigned number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, number);
    if (text.empty() || problem != std::errc() || stop != end || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

// The middle of the error of a number outside `low` to `high`, between its word and the
// value given.
std::string numberRange(unsigned low, unsigned high)
{
    return " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not: ";
}

// A name as given and what was said of it so far.
struct GivenName {
    std::string text;
    std::optional<uint16_t> typeCode; // a type word of its own
    std::optional<uint16_t> qclass;   // a class word of its own
    // The -t and -c in effect where the name was given, or given right after it; PTR for -x.
    std::optional<uint16_t> defaultType = std::nullopt;
    uint16_t defaultClass = ClassIn;
};

// Reads the words one by one; the first problem ends the reading.
class Reader {
public:
    explicit Reader(const std::vector<std::string>& words) : m_words(words) {}

    CommandLine read()
    {
        while (m_next < m_words.size() && going()) {
            word(m_words[m_next++]);
        }
        if (going() && m_line.presentation == Presentation::Classic) {
            for (std::size_t i = 0; i < m_given.size() && going(); ++i) {
                ask(m_given[i], m_line.questions[i]);
            }
        }
        if (going()) {
            if (m_pendingType) {
                m_line.error = noNameFor(typeName(*m_pendingType));
            } else if (m_pendingClass) {
                m_line.error = noNameFor(className(*m_pendingClass));
            } else if (m_line.questions.empty() && m_line.files.empty()) {
                m_line.error = "no name to look up (dromble --help)";
            }
        }
        return std::move(m_line);
    }

private:
    bool going() const
    {
        return m_line.error.empty() && m_line.action == CommandLine::Action::Lookup;
    }

    // A type or class word was given, and another such word or the end came before its name.
    static std::string noNameFor(const char* word)
    {
        return "no name to look up for " + std::string(word) + " (dromble --help)";
    }

    void word(const std::string& text)
    {
        if (text.empty()) {
            return; // names nothing, as an empty Name box asks nothing
        }
        if (m_namesOnly) {
            name({text, std::nullopt, std::nullopt});
        } else if (text == "-h" || text == "--help") {
            m_line.action = CommandLine::Action::Help;
        } else if (text == "--version") {
            m_line.action = CommandLine::Action::Version;
        } else if (text == "--") {
            m_namesOnly = true;
        } else if (text == "--classic") {
            present(Presentation::Classic, text);
        } else if (text == "--short") {
            present(Presentation::Short, text);
        } else if (text == "--json") {
            present(Presentation::Json, text);
        } else if (text == "--ordered") {
            m_line.ordered = true;
        } else if (text == "--stats") {
            m_line.stats = true;
        } else if (text == "--rate" || text.starts_with("--rate=")) {
            rate(text);
        } else if (text == "-4") {
            reachOver(ServerFamily::Ipv4);
        } else if (text == "-6") {
            reachOver(ServerFamily::Ipv6);
        } else if (text[0] == '-') {
            option(text);
        } else if (text[0] == '+') {
            plusWord(text);
        } else if (text[0] == '@') {
            if (text.size() == 1) {
                m_line.error = "@ needs a name server";
            } else {
                m_line.server = text.substr(1);
            }
        } else if (const std::optional<uint16_t> type = typeCodeOfWord(text)) {
            typeWord(*type);
        } else if (const std::optional<uint16_t> qclass = classCodeOfWord(text)) {
            classWord(*qclass);
        } else {
            name({text, std::nullopt, std::nullopt});
        }
    }

    // --classic, --short, --json, +short, +json: one of them, as often as wanted.
    void present(Presentation presentation, const std::string& text)
    {
        if (!m_presentationWord.empty() && presentation != m_line.presentation) {
            m_line.error = m_presentationWord + " and " + text + " exclude each other";
            return;
        }
        m_line.presentation = presentation;
        m_presentationWord = text;
    }

    void reachOver(ServerFamily family)
    {
        if (m_line.family != ServerFamily::Any && m_line.family != family) {
            m_line.error = "-4 and -6 exclude each other";
            return;
        }
        m_line.family = family;
    }

    void plusWord(const std::string& text)
    {
        if (text == "+short") {
            present(Presentation::Short, text);
        } else if (text == "+json") {
            present(Presentation::Json, text);
        } else if (text == "+tcp" || text == "+notcp") {
            m_line.transport = text == "+tcp" ? Transport::Tcp : Transport::Udp;
        } else if (text == "+recurse" || text == "+norecurse") {
            m_line.recursion = text == "+recurse";
        } else if (text.starts_with("+time=")) {
            const std::string value = text.substr(6);
            const std::optional<unsigned> seconds = numberIn(value, 1, MaxSeconds);
            if (!seconds) {
                m_line.error = "+time takes a number of seconds from 1 to " +
                               std::to_string(MaxSeconds) + ", not: " + value;
                return;
            }
            m_line.seconds = uint16_t(*seconds);
        } else if (text.starts_with("+tries=")) {
            if (const std::optional<unsigned> tries = counted(text, "+tries", 1, MaxTries)) {
                m_line.tries = uint16_t(*tries);
            }
        } else if (text.starts_with("+retry=")) {
            // N retries: the first try and N more.
            if (const std::optional<unsigned> retries = counted(text, "+retry", 0, MaxTries - 1u)) {
                m_line.tries = uint16_t(*retries + 1);
            }
        } else {
            m_line.error = "unknown option: " + text;
        }
    }

    // The number of a "+word=N" from `low` to `high`; otherwise the error that says so.
    std::optional<unsigned> counted(const std::string& text, const std::string& word, unsigned low,
                                    unsigned high)
    {
        const std::string value = text.substr(word.size() + 1);
        const std::optional<unsigned> number = numberIn(value, low, high);
        if (!number) {
            m_line.error = word + numberRange(low, high) + value;
        }
        return number;
    }

    // --rate N or --rate=N.
    void rate(const std::string& text)
    {
        std::string value;
        if (text.size() > 6) {
            value = text.substr(7);
        } else if (m_next == m_words.size()) {
            m_line.error = "--rate needs a value";
            return;
        } else {
            value = m_words[m_next++];
        }
        if (const std::optional<unsigned> perSecond = numberIn(value, 1, MaxRate)) {
            m_line.rate = *perSecond;
        } else {
            m_line.error = "--rate" + numberRange(1, MaxRate) + value;
        }
    }

    void option(const std::string& text)
    {
        const std::string letter = text.substr(0, 2);
        if (letter.size() < 2 ||
            std::string_view("tcqxpjf").find(letter[1]) == std::string_view::npos) {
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
        switch (letter[1]) {
        case 't':
            if (const std::optional<uint16_t> type = typeCodeOfWord(value)) {
                m_defaultType = *type;
                // As dig takes it, also the type of the name just before, if it has none of
                // its own: "example.test -t MX" asks MX.
                if (!m_given.empty() && !m_given.back().typeCode) {
                    m_given.back().defaultType = *type;
                    ask(m_given.back(), m_line.questions.back());
                }
            } else {
                m_line.error = letter + TypeTaken + value;
            }
            break;
        case 'c':
            if (const std::optional<uint16_t> qclass = classCodeOfWord(value)) {
                m_defaultClass = *qclass;
                if (!m_given.empty() && !m_given.back().qclass) {
                    m_given.back().defaultClass = *qclass;
                    ask(m_given.back(), m_line.questions.back());
                }
            } else {
                m_line.error = letter + ClassTaken + value;
            }
            break;
        case 'q':
            name({std::move(value), std::nullopt, std::nullopt});
            break;
        case 'x':
            // Asked by its reversed name for PTR, unless a type word comes with it
            // ("-x 192.0.2.1 MX"); no rule for addresses applies to the reversed name.
            if (std::string reversed = reversedNameOf(std::string(trimmedBlanks(value)));
                !reversed.empty()) {
                name({std::move(reversed), std::nullopt, std::nullopt}, PointerTypeCode);
            } else {
                m_line.error = "-x takes an IPv4 or IPv6 address, not: " + value;
            }
            break;
        case 'p':
            if (const std::optional<unsigned> port = numberIn(value, 1, 65535)) {
                m_line.port = uint16_t(*port);
            } else {
                m_line.error = "-p takes a port from 1 to 65535, not: " + value;
            }
            break;
        case 'j':
            if (const std::optional<unsigned> count = numberIn(value, 1, MaxInFlight)) {
                m_line.inFlight = uint16_t(*count);
            } else {
                m_line.error = "-j" + numberRange(1, MaxInFlight) + value;
            }
            break;
        default:
            m_line.files.push_back({std::move(value), m_defaultType, m_defaultClass});
            break;
        }
    }

    void typeWord(uint16_t type)
    {
        if (!m_given.empty() && !m_given.back().typeCode) {
            m_given.back().typeCode = type;
            ask(m_given.back(), m_line.questions.back());
        } else if (m_pendingType) {
            m_line.error = noNameFor(typeName(*m_pendingType));
        } else {
            m_pendingType = type;
        }
    }

    void classWord(uint16_t qclass)
    {
        if (!m_given.empty() && !m_given.back().qclass) {
            m_given.back().qclass = qclass;
            ask(m_given.back(), m_line.questions.back());
        } else if (m_pendingClass) {
            m_line.error = noNameFor(className(*m_pendingClass));
        } else {
            m_pendingClass = qclass;
        }
    }

    // A name, which takes the type and class words given before it; without one its type
    // is `fallbackType` where given (PTR for -x), else -t's.
    void name(GivenName given, std::optional<uint16_t> fallbackType = std::nullopt)
    {
        if (!given.typeCode) {
            given.typeCode = std::exchange(m_pendingType, std::nullopt);
        }
        given.qclass = std::exchange(m_pendingClass, std::nullopt);
        given.defaultType = fallbackType ? fallbackType : m_defaultType;
        given.defaultClass = m_defaultClass;
        ask(given, m_line.questions.emplace_back());
        m_given.push_back(std::move(given));
    }

    // The question for the name as given so far, asked afresh from its text: a later
    // type word turns an address's PTR question into one of that type, and --classic
    // into one for all records.
    void ask(const GivenName& given, AskedQuestion& question)
    {
        const AddressQuestion addresses = m_line.presentation == Presentation::Classic
                                              ? AddressQuestion::Dialog
                                              : AddressQuestion::Typed;
        question = terminalQuestion(given.text, given.typeCode ? given.typeCode : given.defaultType,
                                    given.qclass.value_or(given.defaultClass), addresses);
        if (!question.refusal.empty()) {
            m_line.error = question.refusal;
        }
    }

    const std::vector<std::string>& m_words;
    std::size_t m_next = 0;
    CommandLine m_line;
    std::optional<uint16_t> m_defaultType; // -t
    uint16_t m_defaultClass = ClassIn;     // -c
    std::optional<uint16_t> m_pendingType; // a type word given before its name
    std::optional<uint16_t> m_pendingClass;
    std::vector<GivenName> m_given; // the names as given, one for each question
    std::string m_presentationWord; // the word that chose the presentation
    bool m_namesOnly = false;       // after "--"
};

} // namespace

AskedQuestion terminalQuestion(std::string_view typed, std::optional<uint16_t> typeCode,
                               uint16_t qclass, AddressQuestion addresses)
{
    const std::string reversed = addresses == AddressQuestion::Typed
                                     ? reversedNameOf(std::string(trimmedBlanks(typed)))
                                     : std::string();
    // askedQuestion asks an address for all records itself, as the dialog does.
    AskedQuestion question = reversed.empty()
                                 ? askedQuestion(typed, typeCode.value_or(DefaultTypeCode))
                                 : askedQuestion(reversed, typeCode.value_or(PointerTypeCode));
    question.qclass = qclass;
    return question;
}

CommandLine parseCommandLine(const std::vector<std::string>& words)
{
    return Reader(words).read();
}
