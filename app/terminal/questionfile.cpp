#include "app/terminal/questionfile.h"

#include <array>
#include <utility>

#include "app/bytetext.h"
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

LineQuestion badLine(std::string what)
{
    return {std::nullopt, std::move(what)};
}

} // namespace

LineQuestion readQuestionLine(std::string_view line, const LineDefaults& defaults)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const auto [words, count] = wordsOf(line);
    if (count == 0 || words[0][0] == '#') {
        return {};
    }
    if (count > 3) {
        return badLine("more than a name, a type and a class");
    }
    if (line.find('\0') != std::string_view::npos) {
        return badLine("holds a zero byte");
    }
    std::optional<uint16_t> typeCode = defaults.typeCode;
    uint16_t qclass = defaults.qclass;
    bool typed = false;
    bool classed = false;
    for (std::size_t i = 1; i < count; ++i) {
        const std::string word(words[i]);
        if (const std::optional<uint16_t> type = typeCodeOfWord(word)) {
            if (std::exchange(typed, true)) {
                return badLine("more than one type: " + word);
            }
            typeCode = type;
        } else if (const std::optional<uint16_t> code = classCodeOfWord(word)) {
            if (std::exchange(classed, true)) {
                return badLine("more than one class: " + word);
            }
            qclass = *code;
        } else {
            return badLine("unknown type or class word: " + word);
        }
    }
    AskedQuestion question = terminalQuestion(words[0], typeCode, qclass, defaults.addresses);
    if (!question.refusal.empty()) {
        return badLine(std::move(question.refusal));
    }
    return {std::move(question), {}};
}

std::string questionFileName(const std::string& path)
{
    return path == "-" ? std::string("standard input") : path;
}
