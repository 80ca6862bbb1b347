/*
 * Checks two text helpers: one finds how many bytes of a UTF-8 text fit a limit without splitting
 * a character, the other strips blanks from both ends.
 */
#include "app/bytetext.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct PrefixCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::size_t expected;
};

void PrintTo(const PrefixCase& c, std::ostream* out)
{
    *out << c.name << ": " << c.text.size() << " bytes cut to " << c.limit;
}

class Utf8Prefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(Utf8Prefix, CutsAtACharacterBoundary)
{
    const PrefixCase& c = GetParam();
    EXPECT_EQ(utf8PrefixLength(c.text, c.limit), c.expected);
}

// In "a\xc3\xa9z" a limit of 2 falls between the two bytes of one character, so the cut moves back
// to 1; a limit of 3 takes the character whole. Bytes that form no valid character, such as a run
// of \x80 or \xe9, give no boundary to go back to and are cut at the limit itself.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Prefix,
    ::testing::Values(PrefixCase{"ShortTextWhole", "abc", 5, 3},
                      PrefixCase{"ExactFit", "abc", 3, 3}, PrefixCase{"AsciiCut", "abcdef", 4, 4},
                      PrefixCase{"ZeroLimit", "abc", 0, 0},
                      PrefixCase{"TwoByteStraddles", "a\xc3\xa9z", 2, 1},
                      PrefixCase{"TwoByteFits", "a\xc3\xa9z", 3, 3},
                      PrefixCase{"FourByteStraddles", "ab\xf0\x9f\x98\x80z", 5, 2},
                      PrefixCase{"FourByteAtStart", "\xf0\x9f\x98\x80z", 3, 0},
                      PrefixCase{"StrayContinuationBytesCutAtLimit", "\x80\x80\x80\x80\x80\x80", 5,
                                 5},
                      PrefixCase{"LatinOneBytesCutAtLimit", "\xe9\xe9\xe9\xe9", 2, 2}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return info.param.name; });

TEST(ByteText, TrimmingTakesTheBlanksAtBothEndsOnly)
{
    EXPECT_EQ(trimmedBlanks(" \t\r\v\fns 1.example\f\v\r\t "), "ns 1.example");
    EXPECT_EQ(trimmedBlanks("ns"), "ns");
    EXPECT_EQ(trimmedBlanks(" \t "), "");
    EXPECT_EQ(trimmedBlanks(""), "");
    // A line feed, a zero byte and bytes beyond ASCII are no blanks.
    EXPECT_EQ(trimmedBlanks("\nns\xc2\xa0"), "\nns\xc2\xa0");
    // The explicit lengths keep the zero byte inside the views; a plain literal would end there
    // and compare as empty.
    EXPECT_EQ(trimmedBlanks(std::string_view("\0ns ", 4)), std::string_view("\0ns", 3));
}
