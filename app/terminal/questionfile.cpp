#include "app/terminal/questionfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/bytetext.h"
#include "app/terminal/commandline.h"
#include "core/boundedread.h"
#include "wire/dnsmnemonics.h"

namespace {

// The words of a line, up to four: a fourth means the line has too many.
struct LineWords {
    std::array<std::string_view, 4> words;
    std::size_t count = 0;
};

LineWords wordsOf(std::string_view line)
{
    LineWords found;
    std::size_t at = 0;
    for (std::string_view word;
         found.count < found.words.size() && !(word = nextWord(line, at)).empty();) {
        found.words[found.count++] = word;
    }
    return found;
}

// The line's question, or why it is bad.
std::string readLine(std::string_view line, std::optional<uint16_t> typeCode, uint16_t qclass,
                     AddressQuestion addresses, FileQuestions& into)
{
    const auto [words, count] = wordsOf(line);
    if (count == 0 || words[0][0] == '#') {
        return {};
    }
    if (count > 3) {
        return "more than a name, a type and a class";
    }
    if (line.find('\0') != std::string_view::npos) {
        return "holds a zero byte";
    }
    bool typed = false;
    bool classed = false;
    for (std::size_t i = 1; i < count; ++i) {
        const std::string word(words[i]);
        if (const std::optional<uint16_t> type = typeCodeOfWord(word)) {
            if (std::exchange(typed, true)) {
                return "more than one type: " + word;
            }
            typeCode = type;
        } else if (const std::optional<uint16_t> code = classCodeOfWord(word)) {
            if (std::exchange(classed, true)) {
                return "more than one class: " + word;
            }
            qclass = *code;
        } else {
            return "unknown type or class word: " + word;
        }
    }
    AskedQuestion question = terminalQuestion(words[0], typeCode, qclass, addresses);
    if (!question.refusal.empty()) {
        return std::move(question.refusal);
    }
    into.questions.push_back(std::move(question));
    return {};
}

} // namespace

void readQuestionLines(std::string_view text, std::string_view fileName,
                       std::optional<uint16_t> typeCode, FileQuestions& into, uint16_t qclass,
                       AddressQuestion addresses)
{
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (std::string problem = readLine(line, typeCode, qclass, addresses, into);
            !problem.empty()) {
            into.problems.push_back(std::string(fileName) + ":" + std::to_string(number) + ": " +
                                    problem);
        }
    }
}

namespace {

constexpr const char* TooLarge = "larger than 64 MiB";

// Reads the questions' bytes from `descriptor`: a regular file is judged by its size
// before anything of it is read, and read into a block of that size; a stream (a pipe, a
// device) is read until it ends or passes the bound. Empty `reason` when it was read.
std::string readBoundedText(int descriptor, std::string& reason)
{
    std::string bytes;
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        // What is left from the current offset: standard input may have been read from.
        const off_t at = std::max<off_t>(::lseek(descriptor, 0, SEEK_CUR), 0);
        const off_t left = std::max<off_t>(info.st_size - at, 0);
        if (static_cast<std::uintmax_t>(left) > MaxQuestionFileSize) {
            reason = TooLarge;
            return bytes;
        }
        bytes.reserve(static_cast<std::size_t>(left));
    }
    // A regular file may grow while it is read: at most one byte beyond the bound is taken.
    if (const int failure = readAtMost(descriptor, MaxQuestionFileSize, bytes); failure != 0) {
        reason = std::strerror(failure);
    } else if (bytes.size() > MaxQuestionFileSize) {
        reason = TooLarge;
    }
    return bytes;
}

} // namespace

std::optional<std::string> readQuestionFile(const std::string& path, std::string& reason)
{
    const bool standardInput = path == "-";
    const int descriptor =
        standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes = readBoundedText(descriptor, reason);
    if (!standardInput) {
        ::close(descriptor);
    }
    if (!reason.empty()) {
        return std::nullopt;
    }
    return bytes;
}

std::string questionFileName(const std::string& path)
{
    return path == "-" ? std::string("standard input") : path;
}
