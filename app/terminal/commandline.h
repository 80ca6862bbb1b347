#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/question.h"
#include "dns/exchange.h"

// A file of questions named with -f, and what its lines ask for when they say nothing.
struct QuestionFile {
    std::string path;                 // "-": standard input
    std::optional<uint16_t> typeCode; // -t given before it; none: A (PTR for an address)
    uint16_t qclass = ClassIn;        // -c given before it, else IN
};

// How the terminal prints each question's answer.
enum class Presentation : uint8_t {
    Full,    // the full block of the reply (the default)
    Classic, // the transcript lines of the dialog (--classic)
    Short,   // the data of the answer records only (--short, +short)
    Json,    // one JSON object per question (--json, +json)
};

// The address family the name server is reached over (-4, -6).
enum class ServerFamily : uint8_t { Any, Ipv4, Ipv6 };

// What the terminal's command line asks for.
struct CommandLine {
    enum class Action { Lookup, Help, Version };
    Action action = Action::Lookup;
    std::optional<std::string> server; // the text after the last "@"
    uint16_t port = 0;                 // -p; 0: none given
    ServerFamily family = ServerFamily::Any;
    Transport transport = Transport::Udp; // +tcp: TCP from the start
    bool recursion = true;                // +norecurse clears RD
    uint16_t seconds = 0;                 // +time: per question; 0: ClientTimeout
    Presentation presentation = Presentation::Full;
    uint16_t inFlight = 0; // -j: questions in flight; 0: MaxResolvers
    uint16_t tries = 0;    // +tries=N, +retry=N (N+1 tries): 1 to MaxTries; 0: Tries, else 3
    uint32_t rate = 0;     // --rate N: questions started a second at most; 0: no bound
    bool ordered = false;  // --ordered: the blocks in the order of the questions
    bool stats = false;    // --stats: the summary line even when standard error is no terminal
    std::vector<AskedQuestion> questions; // the command line's own, in the order given
    std::vector<QuestionFile> files;      // in the order given
    // Set: the words are a usage error, and this is its one line (without "dromble: ").
    std::string error;
};

// The most questions in flight that -j accepts.
constexpr uint16_t MaxInFlight = 10000;
// The tries of a terminal question over UDP when neither +tries nor Tries says.
constexpr uint16_t DefaultTerminalTries = 3;
// The most questions a second that --rate accepts.
constexpr uint32_t MaxRate = 10000000;
// The type of a name that is given none, as other DNS tools ask: A.
constexpr uint16_t DefaultTypeCode = 1;
// The type of an address that is given none: PTR, under its reverse name.
constexpr uint16_t PointerTypeCode = 12;
// The most seconds +time accepts.
constexpr uint16_t MaxSeconds = 255;

// How a name that is an address (dotted IPv4, or IPv6 in an RFC 4291 text form) is asked:
// under its reversed name (in-addr.arpa or ip6.arpa) either way.
enum class AddressQuestion : uint8_t {
    Typed,  // for the type given with it, else PTR
    Dialog, // for all records (ALL), whatever the type, as the dialog asks (--classic)
};

// The terminal's question for a name as typed: an address as `addresses` says, any other
// name for `typeCode`, else A; in class `qclass`. A name the wire cannot carry gets its
// refusal (askedQuestion).
AskedQuestion terminalQuestion(std::string_view typed, std::optional<uint16_t> typeCode,
                               uint16_t qclass, AddressQuestion addresses);

// Reads the words after the program's name, in any order: options (-t TYPE, -c CLASS,
// -q NAME, -x ADDRESS, -p PORT, -j N, -f FILE, each also with its value attached; -4, -6,
// -h, --help, --version, --classic, --short, --json, --rate N also as --rate=N, --ordered,
// --stats), "+" words (+tcp, +notcp, +recurse, +norecurse, +time=N, +tries=N, +retry=N,
// +short, +json), "@SERVER", "--" (every later word is a name), names, type words and
// class words. A type word (or a class word) sets the type (class) of the latest name
// while that name has none of its own yet, otherwise that of the next name; -t and -c set
// those of every later name and -f file. A word that is a type word
// is one, and a class word one, before it is a name. The names are asked as
// terminalQuestion asks them, their addresses as the dialog asks them with --classic (-x
// asks PTR either way). The words are read in order up to the first error, --help or
// --version. With no name and no file, that is an error too. Of two words for one figure
// (+time, +tries and +retry, --rate, -j, -p) the last one counts.
CommandLine parseCommandLine(const std::vector<std::string>& words);
