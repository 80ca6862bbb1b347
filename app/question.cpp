#include "app/question.h"

#include <utility>

#include "app/addressname.h"
#include "app/bytetext.h"
#include "core/errcodes.h"
#include "core/tracestream.h"
#include "wire/codec.h"
#include "wire/recordtypes.h"

std::string reversedNameOf(const std::string& name)
{
    return isAddressText(name) ? reversedAddressName(name) : ip6ArpaName(name);
}

AskedQuestion askedQuestion(std::string_view typed, uint16_t typeCode)
{
    AskedQuestion question{std::string(trimmedBlanks(typed)), typeCode, ClassIn, {}};
    if (std::string reversed = reversedNameOf(question.name); !reversed.empty()) {
        question.name = std::move(reversed);
        question.typeCode = typeListEntry(AllRecordsRow).code;
    }
    question.refusal = unaskableNameLine(question.name);
    return question;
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
    const RecordType* type = findRecordType(question.typeCode);
    const char* label = type != nullptr && type->typeListLabel != nullptr
                            ? type->typeListLabel
                            : typeName(question.typeCode);
    line << "Query:" << label << ":" << question.name.c_str() << TraceStream::ends;
    return line.text;
}

const char* completeLine(int16_t code, const char* name)
{
    TraceStream line;
    line << "Complete:" << errorName(code) << " " << name << "\r\n" << TraceStream::ends;
    return line.text;
}
