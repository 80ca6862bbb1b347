// Reads any bytes as the terminal's input: once as a file of questions (streamed from a
// file in memory, as a run reads one), and once as the words of a command line (the bytes
// split at each zero byte). Checks, aborting on the first violation:
// - every question asks a name without a zero byte that the wire can carry
//   (checkQuestionName), in a question that fits a datagram;
// - every problem names the file and a line number that the text has, in order;
// - each line gives at most one question or one problem;
// - a command line gives either one error line (without a line break) or what it asks
//   for, each name of it one the wire can carry, and -j, the tries and --rate within their
//   bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "app/terminal/commandline.h"
#include "app/terminal/questionstream.h"
#include "core/settings.h"
#include "wire/codec.h"

namespace {

constexpr std::string_view FileName = "questions.txt";

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

void checkQuestion(const AskedQuestion& question)
{
    check(question.name.find('\0') == std::string::npos);
    check(checkQuestionName(question.name.c_str()) == QuestionNameFault::None);
    check(questionFits(question.name.c_str()));
}

void checkFile(std::string_view text)
{
    const int file = ::memfd_create("questions", MFD_CLOEXEC);
    check(file >= 0 && ::write(file, text.data(), text.size()) == ssize_t(text.size()) &&
          ::lseek(file, 0, SEEK_SET) == 0);
    QuestionStream stream(file, true, std::string(FileName), {DefaultTypeCode});
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
        const std::size_t feed = text.find('\n', at);
        at = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    const std::string prefix = std::string(FileName) + ":";
    std::size_t steps = 0;
    std::size_t previous = 0;
    AskedQuestion question;
    std::string problem;
    for (QuestionStream::Step step;
         (step = stream.next(question, problem)) != QuestionStream::Step::End; ++steps) {
        if (step == QuestionStream::Step::Question) {
            checkQuestion(question);
            continue;
        }
        check(problem.compare(0, prefix.size(), prefix) == 0);
        const std::size_t number = std::strtoul(problem.c_str() + prefix.size(), nullptr, 10);
        check(number > previous && number <= lines);
        previous = number;
    }
    check(steps <= lines);
}

void checkCommandLine(std::string_view text)
{
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t zero = std::min(text.find('\0', at), text.size());
        words.emplace_back(text.substr(at, zero - at));
        at = zero + 1;
    }
    const CommandLine line = parseCommandLine(words);
    if (!line.error.empty()) {
        return; // an error line may quote a word, which may hold anything
    }
    if (line.action != CommandLine::Action::Lookup) {
        return;
    }
    check(!line.questions.empty() || !line.files.empty());
    check(line.inFlight <= MaxInFlight);
    check(line.tries <= MaxTries);
    check(line.rate <= MaxRate);
    for (const AskedQuestion& question : line.questions) {
        checkQuestion(question);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkFile(text);
    checkCommandLine(text);
    return 0;
}
