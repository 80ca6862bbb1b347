#include "app/bytetext.h"

std::string_view trimmedBlanks(std::string_view text)
{
    constexpr std::string_view Blanks = " \t\r\v\f";
    const std::size_t begin = text.find_first_not_of(Blanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(Blanks) - begin + 1);
}

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::size_t utf8PrefixLength(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text.size();
    }
    // The byte at `limit` is the first one dropped; while it continues a sequence, the
    // sequence it belongs to is dropped whole. Bytes that are not UTF-8 at all stop the
    // walk after at most three steps, as no sequence is longer than four bytes.
    std::size_t cut = limit;
    for (int steps = 0; cut > 0 && steps < 3 && isContinuationByte(text[cut]); ++steps) {
        --cut;
    }
    return isContinuationByte(text[cut]) ? limit : cut;
}

std::string_view nextWord(std::string_view line, std::size_t& at)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (at < line.size() && blank(line[at])) {
        ++at;
    }
    const std::size_t start = at;
    while (at < line.size() && !blank(line[at])) {
        ++at;
    }
    return line.substr(start, at - start);
}
