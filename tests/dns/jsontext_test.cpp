// The JSON writer: its structure, its numbers, and strings that stay valid JSON and valid
// UTF-8 whatever bytes they are given. What it writes is read back by the strict reader of
// tests/dns/jsonreader.h, whose own refusals are checked here first.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dns/jsontext.h"
#include "tests/dns/jsonreader.h"

namespace {

std::string escaped(std::string_view bytes)
{
    std::string out;
    appendJsonEscaped(out, bytes);
    return out;
}

TEST(JsonReader, RefusesWhatIsNotStrictJson)
{
    const std::string refused[] = {
        "",
        "{\"a\":1,}",           // a comma before the end
        "[1 2]",                // no comma
        "{\"a\":1,\"a\":2}",    // a member named twice
        "01",                   // a leading zero
        "1.",                   // no digits after the point
        "\"\x01\"",             // a raw control character
        "\"\\x41\"",            // an escape JSON has not got
        "\"\\ud800\"",          // a high surrogate alone
        "\"\\udc00\"",          // a low surrogate alone
        "\"\xc3\"",             // a cut sequence
        "\"\xc0\xaf\"",         // an overlong '/'
        "\"\xed\xa0\x80\"",     // a surrogate written in UTF-8
        "\"\xf4\x90\x80\x80\"", // above U+10FFFF
        "\"\xe9t\xe9\"",        // Latin-1
        "true false",           // two values
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(readJson(text).has_value()) << text;
    }
    const auto value = readJson(" {\"a\" : [1, -2.5e+3, \"\\u00e9\\ud83d\\ude00\"], \"b\": null} ");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ((*value)["a"][1].number, -2500);
    EXPECT_EQ((*value)["a"][2].text, "\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(JsonWriter, WritesCommasBetweenMembersAndItemsAtEveryDepth)
{
    std::string out = "prefix ";
    JsonWriter json(out);
    json.beginObject();
    json.key("a");
    json.number(uint64_t(1));
    json.key("b");
    json.beginArray();
    json.boolean(true);
    json.boolean(false);
    json.beginObject();
    json.endObject();
    json.beginArray();
    json.endArray();
    json.endArray();
    json.key("c");
    json.string("x");
    json.endObject();
    EXPECT_EQ(out, "prefix {\"a\":1,\"b\":[true,false,{},[]],\"c\":\"x\"}");
}

TEST(JsonWriter, WritesNumbersAsJsonHasThem)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.42, "0.42"},
        {0, "0"},
        {1234.5, "1234.5"},
        {100000, "100000"}, // no exponent
        {1e21, "1000000000000000000000"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::denorm_min(), nullptr}, // only read back
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter(out).number(c.value);
        if (c.text != nullptr) {
            EXPECT_EQ(out, c.text);
        }
        EXPECT_TRUE(readJson(out).has_value()) << out;
    }
    std::string out;
    JsonWriter(out).number(std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(out, "18446744073709551615");
}

TEST(JsonWriter, EscapesWhatIsNotPrintableAsciiOrWellFormedUtf8)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain text", "plain text"},
        {"\"\\/", "\\\"\\\\/"},
        {std::string("\0\x01\t\n\x1f\x7f", 6), "\\u0000\\u0001\\u0009\\u000a\\u001f\\u007f"},
        {"\xc3\xa9", "\xc3\xa9"},                             // U+00E9 stays
        {"\xe9", "\\u00e9"},                                  // a Latin-1 byte: its code point
        {"\xc2\x9b\xc2\xa0", "\\u009b\xc2\xa0"},              // a C1 control; no-break space stays
        {"\xc0\xaf", "\\u00c0\\u00af"},                       // an overlong '/'
        {"\xe0\x9f\xbf", "\\u00e0\\u009f\\u00bf"},            // an overlong three-byte form
        {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},            // a surrogate
        {"\xed\x9f\xbf", "\xed\x9f\xbf"},                     // U+D7FF stays
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},             // U+1F600 stays
        {"\xf0\x8f\xbf\xbf", "\\u00f0\\u008f\\u00bf\\u00bf"}, // an overlong four-byte form
        {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"}, // above U+10FFFF
        {"a\xe2\x82", "a\\u00e2\\u0082"},                     // cut at the end
        {"\xe2\x82"
         "a",
         "\\u00e2\\u0082a"}, // cut by an ASCII byte
        {"\xff\xfe", "\\u00ff\\u00fe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped(c.bytes), c.text) << c.bytes;
    }
}

// Every string of one or two bytes, and each of those behind the beginnings of sequences
// whose next bytes decide whether they are well-formed (an overlong form, a surrogate, a
// code point above U+10FFFF), is valid JSON once written; one that is already well-formed
// UTF-8 without a control character reads back as itself.
TEST(JsonWriter, AnyBytesGiveValidJson)
{
    std::string bytes;
    std::string out;
    for (const std::string lead : {"", "\xe0", "\xed", "\xf0", "\xf4", "\xf0\x8f", "\xf4\x90"}) {
        for (unsigned first = 0; first < 256; ++first) {
            for (unsigned second = 0; second < 257; ++second) {
                bytes = lead;
                bytes += char(first);
                if (second < 256) {
                    bytes += char(second);
                }
                out.clear();
                JsonWriter(out).string(bytes);
                const auto value = readJson(out);
                ASSERT_TRUE(value.has_value()) << out;
                if (out.find("\\u") == std::string::npos) {
                    EXPECT_EQ(value->text, bytes);
                }
            }
        }
    }
}

} // namespace
