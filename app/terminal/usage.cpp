#include "app/terminal/usage.h"

#include "wire/recordtypes.h"

namespace {

// The width of the help's lines, and the indent of the record types' lines.
constexpr std::size_t HelpWidth = 80;
constexpr std::string_view TypeIndent = "  ";

// Every type word of the table of record types (each mnemonic, and the other word where a
// type has one), in order of code, in lines that fit the help. Code 0, reserved, is asked
// for only as TYPE0.
std::string typeWordLines()
{
    std::string lines;
    std::string line(TypeIndent);
    const auto add = [&](std::string_view word) {
        if (line.size() > TypeIndent.size() && line.size() + 1 + word.size() >= HelpWidth) {
            lines.append(line).push_back('\n');
            line = TypeIndent;
        }
        if (line.size() > TypeIndent.size()) {
            line.push_back(' ');
        }
        line.append(word);
    };
    for (const RecordType& type : recordTypes()) {
        if (type.code == 0) {
            continue;
        }
        add(type.mnemonic);
        if (type.otherWord != nullptr) {
            add(type.otherWord);
        }
    }
    return lines + line + "\n";
}

} // namespace

std::string usageText()
{
    return "Usage: dromble                  opens the dialog\n"
           "       dromble [OPTION]... [@SERVER] NAME [TYPE] [CLASS] [NAME ...]...\n"
           "       dromble [OPTION]... [@SERVER] -f FILE\n"
           "Asks one DNS question for each NAME and prints each answer as one block, in the\n"
           "order the answers arrive: by default the full reply (its header, its sections\n"
           "with every record, the server, the size and the time), then an empty line.\n"
           "\n"
           "  @SERVER      the name server: HOST, HOST:PORT, [IPV6]:PORT or HOST#PORT, where\n"
           "               HOST is a host name, an IPv4 or an IPv6 address; by default\n"
           "               Nameserver in Dromble.ini, else the first nameserver in\n"
           "               /etc/resolv.conf\n"
           "  TYPE         a record type of the list below, in any case, or TYPEnnn (A when\n"
           "               none is given)\n"
           "  CLASS        IN (the default), CH, HS, NONE, ANY or CLASSnnn, in any case\n"
           "  -t TYPE      the type of the name before it that has none of its own, of\n"
           "               the names that follow, and of the lines of a FILE that give none\n"
           "  -c CLASS     the class of the name before it that has none of its own, of\n"
           "               the names that follow, and of the lines of a FILE that give none\n"
           "  -q NAME      asks for NAME, even one that looks like a TYPE or an option\n"
           "  -x ADDRESS   asks PTR (or the TYPE given with it) under the reverse name of\n"
           "               an IPv4 or IPv6 address\n"
           "  -p PORT      the server's port, 1 to 65535 (53 when none is given; a port\n"
           "               written in @SERVER comes first)\n"
           "  -4, -6       reaches the server over IPv4 only, or over IPv6 only\n"
           "  -f FILE      reads questions from FILE (- for standard input): one\n"
           "               \"NAME [TYPE] [CLASS]\" per line; blank lines and lines starting\n"
           "               with # are skipped\n"
           "  -j N         asks up to N questions at once (1 to 10000; by default\n"
           "               MaxResolvers in Dromble.ini)\n"
           "  --rate N     starts at most N questions a second (1 to 10000000)\n"
           "  --ordered    prints the blocks in the order of the questions, which are still\n"
           "               asked at once\n"
           "  --stats      writes the summary line of a run (see below) even when standard\n"
           "               error is no terminal\n"
           "  --           every word after it is a NAME\n"
           "  +tcp, +notcp asks over TCP from the start, or over UDP first (the default)\n"
           "  +norecurse, +recurse\n"
           "               asks the server not to recurse (RD clear), or to (the default)\n"
           "  +time=N      waits up to N seconds (1 to 255) for each answer, all its tries\n"
           "               included, in place of ClientTimeout in Dromble.ini\n"
           "  +tries=N     sends a question over UDP up to N times (1 to 10) while no reply\n"
           "               comes; by default Tries in Dromble.ini, else 3\n"
           "  +retry=N     sends it again up to N times (0 to 9): N+1 tries\n"
           "  --classic    asks and prints as the dialog does: its transcript lines (Query:,\n"
           "               the verdict, one line per record, Complete:), then an empty line\n"
           "  --short, +short\n"
           "               prints only the data of the answer records, one per line\n"
           "  --json, +json\n"
           "               prints each answer as one line of JSON (RFC 8427's names)\n"
           "  -h, --help   prints this help\n"
           "  --version    prints the version\n"
           "\n"
           "A NAME that is an address is asked under its reverse name, for PTR or for the\n"
           "TYPE given with it (with --classic for all records, as the dialog asks it). A\n"
           "word that is a TYPE or a CLASS is one: write a. or -q a to ask for the name a.\n"
           "Only one of --classic, --short and --json may be given.\n"
           "A question without a reply is sent again after a few round trips, each time\n"
           "waiting longer. A run of more than one question ends with one line on standard\n"
           "error when that is a terminal (or with --stats), such as\n"
           "  dromble: 1000 asked, 998 answered, 2 failed (TIMEOUT 2), 15 retries,\n"
           "  24812 per second, round trip p50 0.41 ms, p90 0.92 ms, p99 2.10 ms\n"
           "The words of other DNS tools work alike; each pair of these lines asks the same:\n"
           "  dig @127.0.0.1 -p 5353 example.test MX +short\n"
           "  dromble @127.0.0.1:5353 example.test MX --short\n"
           "  dig -x 192.0.2.1\n"
           "  dromble -x 192.0.2.1\n"
           "  dig @ns1.example.test version.bind TXT CH\n"
           "  dromble @ns1.example.test version.bind TXT CH\n"
           "\n"
           "Record types:\n" +
           typeWordLines() +
           "\n"
           "Exit status: 0 when every question completed without an error, 1 when any\n"
           "did not, a line of a FILE was bad or the output could not be written, 2 when\n"
           "the command line was wrong; 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP\n"
           "stopped the run (the answers so far are printed, and one line on standard\n"
           "error says how many were answered), 141 when the output was a pipe that was\n"
           "closed (as for a process that SIGPIPE ends; nothing more is printed).\n";
}

std::string versionText()
{
    return "dromble " DROMBLE_VERSION "\n";
}
