#include "app/question.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/addressname.h"
#include "app/bytetext.h"
#include "app/idna.h"
#include "core/errcodes.h"
#include "wire/codec.h"
#include "wire/fieldtext.h"
#include "wire/recordtypes.h"

std::string reversedNameOf(const std::string& name)
{
    return isAddressText(name) ? reversedAddressName(name) : ip6ArpaName(name);
}

namespace {

// The typed name without the blanks around it. A blank that a backslash escapes stays: it is
// a byte of the last label.
std::string_view typedName(std::string_view typed)
{
    const std::string_view trimmed = trimmedBlanks(typed);
    if (trimmed.empty()) {
        return trimmed;
    }
    const auto begin = std::size_t(trimmed.data() - typed.data());
    std::size_t length = trimmed.size();
    const std::size_t lastOther = trimmed.find_last_not_of('\\');
    const std::size_t backslashes =
        lastOther == std::string_view::npos ? length : length - lastOther - 1;
    if (backslashes % 2 == 1 && begin + length < typed.size()) {
        ++length;
    }
    return typed.substr(begin, length);
}

// The name the question's texts show: as typed.
const std::string& shownName(const AskedQuestion& question)
{
    return question.unicodeName.empty() ? question.name : question.unicodeName;
}

} // namespace

AskedQuestion askedQuestion(std::string_view typed, uint16_t typeCode)
{
    AskedQuestion question{std::string(typedName(typed)), typeCode, ClassIn, {}, {}};
    if (std::string reversed = reversedNameOf(question.name); !reversed.empty()) {
        question.name = std::move(reversed);
        question.typeCode = typeListEntry(AllRecordsRow).code;
    } else if (hasNonAscii(question.name)) {
        IdnaName converted = toALabels(question.name);
        if (!converted.fault.empty()) {
            question.refusal = refusedNameLine(question.name.c_str(), converted.fault);
            return question;
        }
        if (converted.converted) {
            question.unicodeName = std::move(question.name);
            question.name = std::move(converted.ascii);
        }
    }
    const QuestionNameFault fault = checkQuestionName(question.name.c_str());
    if (fault != QuestionNameFault::None) {
        question.refusal = questionNameFaultLine(shownName(question).c_str(), fault);
    }
    return question;
}

std::string idnaNoteLine(const AskedQuestion& question)
{
    if (question.unicodeName.empty()) {
        return {};
    }
    const auto append = [](std::string& line, const std::string& name) {
        const auto shown = uint16_t(std::min<std::size_t>(name.size(), UINT16_MAX));
        appendShown(line, reinterpret_cast<const uint8_t*>(name.data()), shown);
    };
    std::string line = "; IDN: ";
    append(line, question.unicodeName);
    line += " is ";
    append(line, question.name);
    return line;
}

std::string unaskableNameLine(const std::string& name)
{
    const QuestionNameFault fault = checkQuestionName(name.c_str());
    return fault == QuestionNameFault::None ? std::string()
                                            : questionNameFaultLine(name.c_str(), fault);
}

std::string queryLine(const AskedQuestion& question)
{
    const RecordType* type = findRecordType(question.typeCode);
    const char* label = type != nullptr && type->typeListLabel != nullptr
                            ? type->typeListLabel
                            : typeName(question.typeCode);
    return std::string("Query:") + label + ":" + shownName(question);
}

std::string completeLine(int16_t code, const char* name)
{
    return std::string("Complete:") + errorName(code) + " " + name + "\r\n";
}
