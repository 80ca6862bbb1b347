#include "core/errcodes.h"
#include "core/tracestream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct Named {
    int16_t code;
    const char* name;
};

const std::string unknownPrefix = "Unknown code ";

// Builds (and destroys) one stream holding `content`; returns its text.
const char* line(const char* content)
{
    TraceStream stream;
    stream << content << TraceStream::ends;
    return stream.text;
}

// Codes a user meets in transcript and trace lines, each with the name it must show:
// Dromble's own two, socket errors, the last code of the table (stored before 10091) and
// the resolver's codes.
TEST(ErrorName, KnownCodesHaveTheirNames)
{
    const Named cases[] = {
        {5000, "TIMEOUT"},         {5001, "CANCELLED"},    {10004, "EINTR"},
        {10024, "EMFILE"},         {10035, "EWOULDBLOCK"}, {10038, "ENOTSOCK"},
        {10040, "EMSGSIZE"},       {10054, "ECONNRESET"},  {10061, "ECONNREFUSED"},
        {10065, "EHOSTUNREACH"},   {10071, "EREMOTE"},     {10091, "SYSNOTREADY"},
        {10093, "NOTINITIALISED"}, {10101, "EDISCON"},     {11001, "HOST_NOT_FOUND"},
        {11002, "TRY_AGAIN"},      {11004, "NO_DATA"},
    };
    for (const Named& c : cases) {
        EXPECT_STREQ(errorName(c.code), c.name) << c.code;
    }
    // The enumerators other modules use carry the numbers of their names.
    const Named enumerators[] = {
        {err::Timeout, "TIMEOUT"},
        {err::Cancelled, "CANCELLED"},
        {err::MFile, "EMFILE"},
        {err::WouldBlock, "EWOULDBLOCK"},
        {err::NotSock, "ENOTSOCK"},
        {err::MsgSize, "EMSGSIZE"},
        {err::ConnRefused, "ECONNREFUSED"},
        {err::Discon, "EDISCON"},
        {err::SysNotReady, "SYSNOTREADY"},
        {err::HostNotFound, "HOST_NOT_FOUND"},
        {err::NoData, "NO_DATA"},
    };
    for (const Named& c : enumerators) {
        EXPECT_STREQ(errorName(c.code), c.name) << c.code;
    }
}

// Walking every 16-bit code: 0 has the empty text, every other code either a name of its
// own (capitals and underscores, given to no other code) or "Unknown code " and its
// unsigned value.
TEST(ErrorName, EveryCodeHasItsOwnNameOrTheUnknownText)
{
    std::map<std::string, int> codeOfName;
    for (int code = -32768; code <= 32767; ++code) {
        const std::string name = errorName(int16_t(code));
        if (code == 0) {
            EXPECT_EQ(name, "");
        } else if (name.rfind(unknownPrefix, 0) == 0) {
            ASSERT_EQ(name, unknownPrefix + std::to_string(uint16_t(code)));
        } else {
            ASSERT_FALSE(name.empty()) << code;
            EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos)
                << code << " " << name;
            const auto [other, added] = codeOfName.emplace(name, code);
            EXPECT_TRUE(added) << name << " names " << other->second << " and " << code;
        }
    }
}

TEST(ErrorName, UnknownCodesShowTheirUnsignedValue)
{
    const Named cases[] = {
        {-1, "Unknown code 65535"},    {-5000, "Unknown code 60536"},
        {10000, "Unknown code 10000"}, {-32768, "Unknown code 32768"},
        {10090, "Unknown code 10090"}, {4999, "Unknown code 4999"},
        {32767, "Unknown code 32767"}, {1, "Unknown code 1"},
    };
    for (const Named& c : cases) {
        EXPECT_STREQ(errorName(c.code), c.name);
    }
}

// Names of known codes are static texts: no later stream overwrites them.
TEST(ErrorName, KnownNamesOutliveTheRing)
{
    const char* name = errorName(err::HostNotFound);
    for (int i = 0; i < 2 * TraceStream::RingSize; ++i) {
        line("filler text that is longer than any name");
    }
    EXPECT_STREQ(name, "HOST_NOT_FOUND");
}

TEST(ErrorName, UnknownCodeTextLastsFifteenStreams)
{
    const char* text = errorName(10000);
    for (int i = 0; i < TraceStream::RingSize - 1; ++i) {
        line("x");
        ASSERT_STREQ(text, "Unknown code 10000") << "after " << i + 1 << " streams";
    }
    TraceStream sixteenth;
    EXPECT_EQ(sixteenth.text, text);
    EXPECT_STREQ(text, "Unknown code 10000"); // construction alone does not clear it
    sixteenth << "overwritten" << TraceStream::ends;
    EXPECT_STREQ(text, "overwritten");
}

TEST(TraceStream, SeventeenthStreamReusesTheFirstBuffer)
{
    std::vector<const char*> texts;
    for (int i = 0; i <= TraceStream::RingSize; ++i) {
        texts.push_back(line("ring"));
    }
    const std::set<const char*> distinct(texts.begin(), texts.end() - 1);
    EXPECT_EQ(distinct.size(), std::size_t(TraceStream::RingSize));
    EXPECT_EQ(texts.back(), texts.front());
}

TEST(TraceStream, NestedStreamsUseDifferentBuffers)
{
    TraceStream outer;
    outer << int16_t(-3) << " Resolver::complete error = " << errorName(-2) << " length "
          << uint16_t(4) << TraceStream::ends;
    EXPECT_STREQ(outer.text, "-3 Resolver::complete error = Unknown code 65534 length 4");
}

TEST(TraceStream, Insertions)
{
    struct Case {
        const char* name;
        std::function<void(TraceStream&)> insert;
        const char* expected;
    };
    const Case cases[] = {
        {"signed minimum", [](TraceStream& s) { s << int16_t(-32768); }, "-32768"},
        {"signed maximum", [](TraceStream& s) { s << int16_t(32767); }, "32767"},
        {"signed minus one", [](TraceStream& s) { s << int16_t(-1); }, "-1"},
        {"signed zero", [](TraceStream& s) { s << int16_t(0); }, "0"},
        {"unsigned maximum", [](TraceStream& s) { s << uint16_t(65535); }, "65535"},
        {"unsigned zero", [](TraceStream& s) { s << uint16_t(0); }, "0"},
        {"unsigned ten", [](TraceStream& s) { s << uint16_t(10); }, "10"},
        {"32-bit maximum", [](TraceStream& s) { s << uint32_t(4294967295u); }, "4294967295"},
        {"empty text", [](TraceStream& s) { s << ""; }, ""},
        {"null text", [](TraceStream& s) { s << static_cast<const char*>(nullptr); }, ""},
        {"trace line",
         [](TraceStream& s) {
             s << int16_t(-7) << " SocketBase::select " << uint16_t(33) << " " << int16_t(-1);
         },
         "-7 SocketBase::select 33 -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line("stale content that must not show through");
        for (int i = 0; i < TraceStream::RingSize - 1; ++i) {
            line("");
        }
        TraceStream stream; // reuses the buffer of the stale content
        c.insert(stream);
        stream << TraceStream::ends;
        EXPECT_STREQ(stream.text, c.expected);
    }
}

TEST(TraceStream, BufferIsNeitherClearedNorTouchedWithoutInsertions)
{
    const char* text = line("old content here");
    for (int i = 0; i < TraceStream::RingSize - 1; ++i) {
        line("");
    }
    {
        TraceStream untouched;
        ASSERT_EQ(untouched.text, text);
    }
    EXPECT_STREQ(text, "old content here");
    for (int i = 0; i < TraceStream::RingSize - 1; ++i) {
        line("");
    }
    EXPECT_EQ(line("new"), text);
    EXPECT_STREQ(text, "new");
    EXPECT_STREQ(text + 4, "content here"); // what lies beyond the terminator stays
}

// A line keeps at most 511 characters and its terminator, wherever the 512th character
// falls; nothing written afterwards on that stream changes it, and the next ring buffer
// is never touched.
TEST(TraceStream, LongLinesAreCutAt511Characters)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces; // texts, or "#" followed by an unsigned number
        std::size_t kept;
        bool failedAtTerminator;
    };
    const std::string chars510(510, 'a');
    const std::string chars500(500, 'b');
    const Case cases[] = {
        {"510 characters", {chars510}, 510, false},
        {"511 characters", {chars510, "c"}, 511, false},
        {"512 characters", {chars510, "cd"}, 511, true},
        {"513 characters", {chars510, "cde"}, 511, true},
        {"2000 characters", {std::string(2000, 'f')}, 511, true},
        {"number that fits", {chars500, "123456", "#12345"}, 511, false},
        {"number across the end", {chars500, "1234567", "#12345"}, 511, true},
        {"many short pieces", std::vector<std::string>(300, "gh"), 511, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TraceStream> stream;
        std::optional<TraceStream> neighbour;
        // Find two streams whose buffers are adjacent in memory, so that an overrun of the
        // first would show in the second.
        for (int attempt = 0; attempt < 2; ++attempt) {
            neighbour.reset();
            stream.reset();
            stream.emplace();
            neighbour.emplace();
            if (neighbour->text == stream->text + TraceStream::BufferSize) {
                break;
            }
        }
        ASSERT_EQ(neighbour->text, stream->text + TraceStream::BufferSize);
        *neighbour << "neighbour" << TraceStream::ends;

        std::string full;
        for (const std::string& piece : c.pieces) {
            if (piece[0] == '#') {
                *stream << uint16_t(std::stoi(piece.substr(1)));
                full += piece.substr(1);
            } else {
                *stream << piece.c_str();
                full += piece;
            }
        }
        *stream << TraceStream::ends;
        EXPECT_EQ(stream->failed(), c.failedAtTerminator);
        EXPECT_EQ(std::string(stream->text), full.substr(0, c.kept));
        *stream << "tail" << uint16_t(9) << TraceStream::ends;
        EXPECT_EQ(std::string(stream->text), full.substr(0, c.kept));
        EXPECT_STREQ(neighbour->text, "neighbour");
    }
}

} // namespace
