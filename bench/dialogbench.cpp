// The real main dialog, as a user sees it: after one lookup that resolves the server (an
// address) and asks once, Lookup is pressed N times in a burst, once in every turn of
// the event loop (a 0-ms timer presses it), so that replies, the transcript and the
// results box are handled between the presses as they would be between a user's; the
// time runs until the last question has completed. Then the results box must show the
// transcript.
//
// The longest event-loop gap is the longest time between two timeouts of that same 0-ms
// timer, which keeps ticking until the last question has completed: a timer that is due
// at once fires in every round of the loop, so a gap is how long one round took with
// everything it handled (presses, replies, drawing). An input event that arrives at the
// worst moment waits about that long before the loop looks at it.
//
//   dialogbench --server ADDRESS [--port 53] --name NAME --count N --resolvers M
//
// Prints "dialogbench platform=P resolvers=M lookups=N answered=A us_per_lookup=T
// longest_gap_us=G box=same|different" and exits 1 unless every question was answered
// and the box shows the transcript. Runs on any Qt platform (offscreen, xcb).
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "bench/dialogdriver.h"
#include "bench/options.h"
#include "bench/stopwatch.h"

int main(int argc, char** argv)
{
    const std::optional<QuestionRun> run = parseQuestionRun(argc, argv, "resolvers");
    if (!run) {
        return 2;
    }
    // Qt reads no option of ours (it would take --name for itself).
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    DialogDriver driver(run->server, run->port, run->name, run->inflight);
    // The first lookup resolves the server, then asks by itself.
    bool finished = driver.open() && driver.prepare();
    if (finished) {
        driver.pressLookup();
        finished = driver.finishQuestions() && driver.answered() == 1;
        if (!finished) {
            std::fprintf(stderr, "the first lookup was not answered:\n%.*s",
                         int(driver.transcript().size()), driver.transcript().data());
        }
    }

    const long untimed = driver.answered(); // the first lookup's answer
    long presses = 0;
    double longestGap = 0;
    double lastTurn = 0;
    const Stopwatch clock;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const double now = clock.microseconds();
        longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
        if (presses < run->count) {
            driver.pressLookup();
            ++presses;
        }
    });
    if (finished) {
        turns.start();
        finished = driver.finishQuestions([&] { return presses == run->count; });
    }
    const double perLookup = clock.microseconds() / double(run->count);
    turns.stop();
    const bool sameText = finished && driver.boxShowsTranscript();

    const long answered = driver.answered() - untimed;
    std::printf("dialogbench platform=%s resolvers=%ld lookups=%ld answered=%ld "
                "us_per_lookup=%.2f longest_gap_us=%.0f box=%s\n",
                QApplication::platformName().toUtf8().constData(), run->inflight, run->count,
                answered, perLookup, longestGap, sameText ? "same" : "different");
    return finished && answered == run->count && sameText ? 0 : 1;
}
