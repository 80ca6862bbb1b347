#include "app/terminal/usage.h"

#include "wire/recordtypes.h"

std::string usageText()
{
    return "Usage: dromble                  opens the dialog\n"
           "       dromble [OPTION]... [@SERVER] NAME [TYPE] [NAME [TYPE]]...\n"
           "       dromble [OPTION]... [@SERVER] -f FILE\n"
           "Looks each NAME up with one DNS question and prints the transcript lines of each\n"
           "question together, followed by an empty line, in the order the answers arrive.\n"
           "\n"
           "  @SERVER    the name server: a host name, an IPv4 or an IPv6 address; by default\n"
           "             Nameserver in Dromble.ini, else the first nameserver in\n"
           "             /etc/resolv.conf\n"
           "  TYPE       one of: " +
           typeWordList() +
           "\n"
           "             (any case; A when none is given). An address given as NAME is\n"
           "             asked for all records under its reverse name.\n"
           "  -t TYPE    the type of the names that follow, and of the lines of a FILE\n"
           "             that give none\n"
           "  -f FILE    reads questions from FILE (- for standard input): one \"NAME [TYPE]\"\n"
           "             per line; blank lines and lines starting with # are skipped\n"
           "  -j N       asks up to N questions at once (1 to 1024; by default MaxResolvers\n"
           "             in Dromble.ini)\n"
           "  -h, --help prints this help\n"
           "  --version  prints the version\n"
           "\n"
           "Exit status: 0 when every question completed without an error, 1 when any\n"
           "did not or a line of a FILE was bad, 2 when the command line was wrong.\n";
}

std::string versionText()
{
    return "dromble " DROMBLE_VERSION "\n";
}
