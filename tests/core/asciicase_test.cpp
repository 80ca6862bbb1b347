#include "core/asciicase.h"

#include <gtest/gtest.h>

TEST(AsciiCase, OnlyAsciiLettersHaveACase)
{
    EXPECT_TRUE(equalsIgnoringAsciiCase("Ns1.EXAMPLE.org", "ns1.example.ORG"));
    EXPECT_TRUE(equalsIgnoringAsciiCase("", ""));
    EXPECT_FALSE(equalsIgnoringAsciiCase("ns1", "ns1."));
    EXPECT_FALSE(equalsIgnoringAsciiCase("ns1", "ns2"));
    // "@" and "[" sit next to "A" and "Z"; "`" and "{" next to "a" and "z".
    EXPECT_FALSE(equalsIgnoringAsciiCase("@[", "`{"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xc3\x89", "\xc3\xa9"));
    EXPECT_EQ(asciiLower('\xc9'), '\xc9');
}
