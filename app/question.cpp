#include "app/question.h"

#include <utility>

#include "app/addressname.h"
#include "core/errcodes.h"
#include "core/tracestream.h"
#include "wire/codec.h"
#include "wire/recordtypes.h"

AskedQuestion askedQuestion(std::string name, int16_t typeRow)
{
    if (isAddressText(name)) {
        return {reversedAddressName(name), AllRecordsRow};
    }
    if (std::string reversed = ip6ArpaName(name); !reversed.empty()) {
        return {std::move(reversed), AllRecordsRow};
    }
    if (typeRow < 0 || typeRow >= TypeListSize) {
        typeRow = AllRecordsRow;
    }
    return {std::move(name), typeRow};
}

std::string unaskableNameLine(const std::string& name)
{
    const QuestionNameFault fault = checkQuestionName(name.c_str());
    return fault == QuestionNameFault::None ? std::string()
                                            : questionNameFaultLine(name.c_str(), fault);
}

const char* queryLine(const AskedQuestion& question)
{
    TraceStream line;
    line << "Query:" << typeListEntry(question.typeRow).typeListLabel << ":"
         << question.name.c_str() << TraceStream::ends;
    return line.text;
}

const char* completeLine(int16_t code, const char* name)
{
    TraceStream line;
    line << "Complete:" << errorName(code) << " " << name << "\r\n" << TraceStream::ends;
    return line.text;
}
