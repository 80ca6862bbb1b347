// The terminal form's lookups in-process: a TerminalRun, as `dromble @SERVER -f FILE`
// makes one, asks N questions for the A record of one name from a question file, with a
// settings file of the run's own (MaxResolvers M, FileDebug 0) and, where --jobs is
// given, -j J on its command line in place of MaxResolvers. prepare() reads the
// arguments, the settings and the file and resolves the server (an address, so without
// the network) and is not timed; ask() is: from the first question sent until the last
// has completed. The transcript goes to --output, /dev/null unless given.
//
//   terminalbench --server ADDRESS [--port 53] --name NAME --count N [--resolvers 5]
//                 [--jobs J] [--output FILE]
//
// Prints "terminalbench inflight=K questions=N status=S us_per_question=T", K being J or
// else M and S the run's exit status, and exits 1 unless the status is 0 (every question
// completed with the empty code).
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/terminal/terminalrun.h"
#include "bench/options.h"
#include "bench/scratchconfig.h"
#include "bench/stopwatch.h"
#include "dns/engineseams.h"

namespace {

std::string settingsText(long resolvers)
{
    return "[Settings]\r\nMaxResolvers=" + std::to_string(resolvers) + "\r\nFileDebug=0\r\n";
}

// The question file: one line "NAME A" for each question.
bool writeQuestions(const std::string& path, const std::string& name, long count)
{
    std::ofstream file(path, std::ios::binary);
    for (long i = 0; i < count; ++i) {
        file << name << " A\n";
    }
    return file.good();
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QuestionRun> run =
        parseQuestionRun(argc, argv, "resolvers", {{"jobs", ""}, {"output", "/dev/null"}});
    if (!run) {
        return 2;
    }
    std::optional<long> jobs;
    if (!run->options.text("jobs").empty()) {
        jobs = run->options.count("jobs", 1024);
        if (!jobs) {
            return 2;
        }
    }
    const ScratchConfig config(settingsText(run->inflight));
    const std::string questions =
        (std::filesystem::path(config.folder()) / "questions.txt").string();
    if (!config.valid() || !writeQuestions(questions, run->name, run->count)) {
        std::fprintf(stderr,
                     "terminalbench: the settings folder or question file could not be made\n");
        return 1;
    }
    std::FILE* out = std::fopen(run->options.text("output").c_str(), "wb");
    if (out == nullptr) {
        std::perror(run->options.text("output").c_str());
        return 1;
    }
    // Qt reads no option of ours (it would take --name for itself).
    int qtArgc = 1;
    // The same event loop as the program's terminal form.
    chooseTerminalEventLoop();
    QCoreApplication application(qtArgc, argv);

    std::vector<std::string> arguments{"@" + run->server, "-f", questions};
    if (jobs) {
        arguments.insert(arguments.end(), {"-j", std::to_string(*jobs)});
    }
    double perQuestion = 0;
    int status = 0;
    {
        TerminalRun terminal(arguments, TerminalStreams{out, stderr, false},
                             {.questionPort = uint16_t(run->port)});
        if (terminal.prepare()) {
            const Stopwatch clock;
            terminal.ask();
            perQuestion = clock.microseconds() / double(run->count);
        }
        status = terminal.exitStatus();
    }
    const bool written = std::fclose(out) == 0;

    std::printf("terminalbench inflight=%ld questions=%ld status=%d us_per_question=%.2f\n",
                jobs.value_or(run->inflight), run->count, status, perQuestion);
    return status == 0 && written ? 0 : 1;
}
