// Start-up time and peak memory of the real main dialog, or of a bare Qt dialog with a
// few boxes to compare it with. The start-up time runs from the start of the process
// (as its caller saw it, --since: CLOCK_MONOTONIC in nanoseconds; otherwise from the
// entry of main) until the window has been drawn for the first time. The peak resident
// set is VmHWM of /proc/self/status. For the real dialog, lookups of the A record of one
// name follow, one after another as each completes, and the peak is read again after
// each count of --lookups (ascending, comma-separated).
//
//   startprobe --dialog bare [--since NS]
//   startprobe --dialog real --server ADDRESS [--port 53] --name NAME
//              [--resolvers 5] [--lookups 100,10000] [--since NS]
//
// Prints "startprobe dialog=D platform=P startup_us=T peak_kib=K" and, for the real dialog,
// "peak_kib_after_L=K" for each count L, "answered=A" and "box=same|different". Exits 1
// when the window never appears, a lookup is not answered or the box does not show the
// transcript.
#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "bench/baredialog.h"
#include "bench/dialogdriver.h"
#include "bench/firstpaint.h"
#include "bench/options.h"
#include "bench/peakmemory.h"

namespace {

long long monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The counts of a comma-separated list of ascending whole numbers; empty for anything else.
std::vector<long> ascendingCounts(const std::string& list)
{
    std::vector<long> counts;
    const char* at = list.c_str();
    while (*at != '\0') {
        char* end = nullptr;
        errno = 0;
        const long count = std::strtol(at, &end, 10);
        if (end == at || errno != 0 || count < 1 || (!counts.empty() && count <= counts.back()) ||
            (*end != ',' && *end != '\0')) {
            return {};
        }
        counts.push_back(count);
        at = *end == ',' ? end + 1 : end;
    }
    return counts;
}

// Prints the start-up time since `since` and the peak so far.
void printStartup(const std::string& kind, long long since)
{
    std::printf("startprobe dialog=%s platform=%s startup_us=%.0f peak_kib=%ld", kind.c_str(),
                QApplication::platformName().toUtf8().constData(),
                double(monotonicNanoseconds() - since) / 1000.0, peakResidentKiB());
}

// Runs the lookups of the real dialog and prints the peak after each count.
bool lookUp(DialogDriver& driver, const std::vector<long>& counts)
{
    if (!driver.prepare()) {
        return false;
    }
    long done = 0;
    for (const long count : counts) {
        for (; done < count; ++done) {
            driver.pressLookup();
            if (!driver.finishQuestions()) {
                return false;
            }
        }
        std::printf(" peak_kib_after_%ld=%ld", count, peakResidentKiB());
    }
    const bool sameText = driver.boxShowsTranscript();
    std::printf(" answered=%ld box=%s", driver.answered(), sameText ? "same" : "different");
    return sameText && driver.answered() == done;
}

} // namespace

int main(int argc, char** argv)
{
    const long long entered = monotonicNanoseconds();
    Options options;
    if (!options.parse(argc, argv,
                       {{"dialog", ""},
                        {"server", ""},
                        {"port", "53"},
                        {"name", ""},
                        {"resolvers", "5"},
                        {"lookups", "100,10000"},
                        {"since", ""}})) {
        return 2;
    }
    // Qt reads no option of ours (it would take --name for itself).
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const std::string& kind = options.text("dialog");
    const long long since =
        options.text("since").empty() ? entered : std::atoll(options.text("since").c_str());
    const std::vector<long> counts = ascendingCounts(options.text("lookups"));
    const std::optional<long> port = options.count("port", 65535);
    const std::optional<long> resolvers = options.count("resolvers", 1000);
    if ((kind != "real" && kind != "bare") || counts.empty() || !port || !resolvers) {
        std::fprintf(stderr, "startprobe: --dialog real|bare; --lookups ascending counts\n");
        return 2;
    }

    bool ok = false;
    if (kind == "bare") {
        BareDialog dialog;
        ok = showAndWaitForFirstPaint(dialog);
        printStartup(kind, since);
    } else {
        DialogDriver driver(options.text("server"), *port, options.text("name"), *resolvers);
        ok = driver.open();
        printStartup(kind, since);
        ok = ok && lookUp(driver, counts);
    }
    std::printf("\n");
    return ok ? 0 : 1;
}
