#include "app/terminal/typewords.h"

#include "app/bytetext.h"
#include "app/querytypes.h"

namespace {

// The word that asks for ALL as well, as other DNS tools call it.
constexpr std::string_view AnyWord = "ANY";

} // namespace

std::string_view typeWordOf(int16_t row)
{
    const std::string_view label = queryTypes[row].label;
    const std::size_t open = label.rfind('(');
    return label.substr(open + 1, label.size() - open - 2);
}

int16_t typeRowOfWord(std::string_view word)
{
    for (int16_t row = 0; row < QueryTypeCount; ++row) {
        if (equalsIgnoringAsciiCase(word, typeWordOf(row))) {
            return row;
        }
    }
    return equalsIgnoringAsciiCase(word, AnyWord) ? AllRecordsRow : int16_t(-1);
}

std::string typeWordList()
{
    std::string words;
    for (int16_t row = 0; row < QueryTypeCount; ++row) {
        words.append(typeWordOf(row)).append(" ");
    }
    return words.append(AnyWord);
}
