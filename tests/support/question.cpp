#include "tests/support/question.h"

#include <gtest/gtest.h>

namespace {

// Walks the labels of the question's name from offset 12 (RFC 1035 section 4.1.2; a
// question holds no pointers): the dotted name, and the offset just past its zero.
std::string questionLabels(const Bytes& question, std::size_t& end)
{
    std::string name;
    std::size_t at = 12;
    while (at < question.size() && question[at] != 0) {
        const std::size_t length = question[at];
        if (question.size() - at - 1 < length) {
            ADD_FAILURE() << "label runs past the question";
            break;
        }
        if (!name.empty()) {
            name.push_back('.');
        }
        name.append(question.begin() + long(at) + 1, question.begin() + long(at + 1 + length));
        at += 1 + length;
    }
    end = at + 1;
    return name;
}

} // namespace

std::string askedName(const Bytes& question)
{
    std::size_t end = 0;
    return questionLabels(question, end);
}

uint16_t askedType(const Bytes& question)
{
    std::size_t end = 0;
    questionLabels(question, end);
    if (end > question.size() || question.size() - end < 2) {
        ADD_FAILURE() << "no type in the question";
        return 0;
    }
    return uint16_t(question[end] << 8 | question[end + 1]);
}
