// The question asked for a typed name: its escapes, its labels outside ASCII as A-labels,
// the lines that show it and the bytes it puts on the wire.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/question.h"
#include "wire/codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t TypeA = 1;

struct AskedCase {
    std::string typed;
    std::string name;        // asked
    std::string unicodeName; // kept as typed when converted
    std::string refusal;
};

TEST(AskedQuestion, LabelsOutsideAsciiAreAskedAsALabels)
{
    const AskedCase cases[] = {
        {"bücher.example", "xn--bcher-kva.example", "bücher.example", ""},
        {" \tbücher.example. ", "xn--bcher-kva.example.", "bücher.example.", ""},
        // Upper case is mapped to lower case; an ASCII label is kept as typed.
        {"BÜCHER.Example", "xn--bcher-kva.Example", "BÜCHER.Example", ""},
        // The input is normalized to NFC: u and a combining diaeresis are ü.
        {"bu\xcc\x88"
         "cher.example",
         "xn--bcher-kva.example",
         "bu\xcc\x88"
         "cher.example",
         ""},
        // Nontransitional: ß stays a letter of its own, not "ss".
        {"faß.example", "xn--fa-hia.example", "faß.example", ""},
        // An ideographic full stop separates labels as a dot does.
        {"bücher\xe3\x80\x82"
         "example",
         "xn--bcher-kva.example",
         "bücher\xe3\x80\x82"
         "example",
         ""},
        // A name already in ASCII is asked as it is, an A-label too.
        {"xn--bcher-kva.example", "xn--bcher-kva.example", "", ""},
        {"xn--zz.example", "xn--zz.example", "", ""},
        // Escapes stay in the ASCII labels; escaped bytes outside ASCII are sent as they are.
        {"a\\.b.bücher", "a\\.b.xn--bcher-kva", "a\\.b.bücher", ""},
        {"b\\195\\188cher.example", "b\\195\\188cher.example", "", ""},
        // Addresses are asked under their reversed names, untouched.
        {"192.0.2.1", "1.2.0.192.in-addr.arpa", "", ""},
    };
    for (const AskedCase& c : cases) {
        const AskedQuestion question = askedQuestion(c.typed, TypeA);
        EXPECT_EQ(question.name, c.name) << c.typed;
        EXPECT_EQ(question.unicodeName, c.unicodeName) << c.typed;
        EXPECT_EQ(question.refusal, c.refusal) << c.typed;
    }
}

TEST(AskedQuestion, ANameThatCannotBeConvertedIsRefusedAsTyped)
{
    const std::string convert = "\": it cannot be converted to A-labels: ";
    // Five labels that are fine alone, but 280 bytes together once converted.
    std::string longOnce;
    for (int i = 0; i < 5; ++i) {
        longOnce += std::string(50, 'a') + "ü.";
    }
    const AskedCase cases[] = {
        {"\xe2\x98\x83.example", "", "",
         "Cannot ask for \"\xe2\x98\x83.example" + convert +
             "string contains a disallowed character"},
        {"\xff\xfe.example", "", "",
         "Cannot ask for \"\xff\xfe.example" + convert + "it is not valid UTF-8"},
        {"-bü.example", "", "",
         "Cannot ask for \"-bü.example" + convert + "string start/ends with forbidden hyphen"},
        {std::string(60, 'a') + "ü.example", "", "",
         "Cannot ask for \"" + std::string(60, 'a') + "ü.example" + convert +
             "a label would be longer than 63 characters"},
        {"bü\\.cher.example", "", "",
         "Cannot ask for \"bü\\.cher.example" + convert +
             "a label outside ASCII holds a backslash"},
        // Converted, but the wire cannot carry the A-labels: the line quotes the name as typed.
        {longOnce, "", "",
         "Cannot ask for \"" + longOnce + "\": the name is longer than 255 bytes"},
        {"bücher..example", "", "", "Cannot ask for \"bücher..example\": a label is empty"},
    };
    for (const AskedCase& c : cases) {
        const AskedQuestion question = askedQuestion(c.typed, TypeA);
        EXPECT_EQ(question.refusal, c.refusal) << c.typed;
    }
}

TEST(AskedQuestion, EscapesAreKeptAsTypedAndABadOneIsRefused)
{
    const AskedCase cases[] = {
        {"a\\.b.example", "a\\.b.example", "", ""},
        // A blank a backslash escapes is part of the name; one after an escaped backslash is not.
        {" a\\  ", "a\\ ", "", ""},
        {" a\\\\  ", "a\\\\", "", ""},
        {"a\\12", "a\\12", "", "Cannot ask for \"a\\12\": a \\DDD escape needs three digits"},
        {"a\\256.b", "a\\256.b", "", "Cannot ask for \"a\\256.b\": a \\DDD escape is above 255"},
        {"a.b\\", "a.b\\", "", "Cannot ask for \"a.b\\\": a backslash at the end escapes nothing"},
    };
    for (const AskedCase& c : cases) {
        const AskedQuestion question = askedQuestion(c.typed, TypeA);
        EXPECT_EQ(question.name, c.name) << c.typed;
        EXPECT_EQ(question.refusal, c.refusal) << c.typed;
    }
}

TEST(AskedQuestion, TheLinesShowTheNameAsTypedAndTheNoteBothForms)
{
    const AskedQuestion idn = askedQuestion("bücher.example", TypeA);
    EXPECT_EQ(queryLine(idn), "Query:Address (A):bücher.example");
    EXPECT_EQ(idnaNoteLine(idn), "; IDN: bücher.example is xn--bcher-kva.example");

    const AskedQuestion escaped = askedQuestion("a\\.b.example", TypeA);
    EXPECT_EQ(queryLine(escaped), "Query:Address (A):a\\.b.example");
    EXPECT_EQ(idnaNoteLine(escaped), "");
    EXPECT_EQ(idnaNoteLine(askedQuestion("xn--bcher-kva.example", TypeA)), "");
}

TEST(AskedQuestion, TheFirstAndLastLinesHoldTheLongestNameWhole)
{
    // 255 bytes on the wire written as escapes: 1003 characters, longer than a trace line.
    std::string typed;
    for (const int label : {63, 63, 63, 61}) {
        for (int i = 0; i < label; ++i) {
            typed += "\\098";
        }
        typed += '.';
    }
    typed.pop_back();
    const AskedQuestion question = askedQuestion(typed, TypeA);
    ASSERT_EQ(question.refusal, "");
    EXPECT_EQ(queryLine(question), "Query:Address (A):" + typed);
    // The line's own CR LF survives: it gives the empty line after the question's lines.
    EXPECT_EQ(completeLine(0, question.name.c_str()), "Complete: " + typed + "\r\n");
}

TEST(AskedQuestion, TheWireCarriesTheALabelsAndTheEscapedBytes)
{
    const struct {
        const char* typed;
        Bytes qname;
    } cases[] = {
        {"bücher.example",
         {
             0x0d, 'x', 'n', '-', '-', 'b', 'c', 'h', 'e', 'r', '-', 'k', 'v', 'a', // [12:26)
             0x07, 'e', 'x', 'a', 'm', 'p', 'l', 'e',                               // [26:34)
             0x00,                                                                  // [34] root
         }},
        {"b\\195\\188cher\\.x.example",
         {
             0x09, 'b', 0xc3, 0xbc, 'c', 'h', 'e', 'r', '.', 'x', // [12:22) the bytes as escaped
             0x07, 'e', 'x',  'a',  'm', 'p', 'l', 'e',           // [22:30)
             0x00,                                                // [30] root
         }},
    };
    for (const auto& c : cases) {
        const AskedQuestion question = askedQuestion(c.typed, TypeA);
        ASSERT_EQ(question.refusal, "") << c.typed;
        uint8_t buffer[DatagramSize];
        const uint16_t length = buildQuestion(buffer, DatagramSize, 1, question.name.c_str(),
                                              question.typeCode, question.qclass);
        ASSERT_EQ(length, HeaderSize + c.qname.size() + 4) << c.typed;
        EXPECT_EQ(Bytes(buffer + HeaderSize, buffer + HeaderSize + c.qname.size()), c.qname)
            << c.typed;
    }
}

} // namespace
