// Real question and reply datagrams of an authoritative server for a test zone
// (nsd-replies.txt beside this file): every question Dromble builds must match the
// one recorded, and every reply must give the lines and the code listed here.

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errcodes.h"
#include "tests/wire/bytes.h"
#include "tests/wire/replylines.h"
#include "wire/codec.h"

namespace {

using Lines = std::vector<std::string>;

struct Exchange {
    std::string name;
    uint16_t type = 0;
    uint16_t id = 0;
    Bytes question;
    Bytes reply;
};

Bytes fromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Blocks of "# <name> QTYPE=<n> ID=<n> ...", "Q <hex>", "R <hex>".
std::vector<Exchange> readExchanges()
{
    std::ifstream in(DROMBLE_NSD_REPLIES);
    std::vector<Exchange> all;
    std::string line;
    while (std::getline(in, line)) {
        char name[256];
        unsigned type = 0;
        unsigned id = 0;
        if (std::sscanf(line.c_str(), "# %255s QTYPE=%u ID=%u", name, &type, &id) == 3) {
            all.push_back({name, uint16_t(type), uint16_t(id), {}, {}});
        } else if (line.rfind("Q ", 0) == 0 && !all.empty()) {
            all.back().question = fromHex(line.substr(2));
        } else if (line.rfind("R ", 0) == 0 && !all.empty()) {
            all.back().reply = fromHex(line.substr(2));
        }
    }
    return all;
}

struct Expected {
    Lines lines;
    int16_t code;
    Lines offered;
};

Lines nearAnswers()
{
    Lines lines = {"Authoritative Answer"};
    for (int i = 1; i <= 27; ++i) {
        lines.push_back("near.example.test\tA\t10.1.0." + std::to_string(i));
    }
    return lines;
}

const std::string nsLine = "example.test\tNS\tns.example.test";
const std::string nsAddress = "ns.example.test\tA\t127.0.0.1";
const std::string soaLine = "example.test\tSOA\tns.example.test\thostmaster.example.test";

std::map<uint16_t, Expected> expectations()
{
    const std::string aa = "Authoritative Answer";
    const Lines ns = {"ns.example.test"};
    Lines near = nearAnswers();
    near.push_back(nsLine);
    near.push_back(nsAddress);
    return {
        {4097,
         {{aa, "www.example.test\tA\t192.0.2.1", "www.example.test\tA\t192.0.2.2",
           "www.example.test\tA\t192.0.2.3", nsLine, nsAddress},
          0,
          ns}},
        {4098, {{aa, "alias.example.test\tCNAME\twww.example.test", nsLine, nsAddress}, 0, ns}},
        {4099,
         {{aa, "hinfo.example.test\tHINFO\tPC-Intel-700MHz\tLinux 2.6\t", nsLine, nsAddress},
          0,
          ns}},
        {4100,
         {{aa, "mb.example.test\tMB\thost.example.test", nsLine, "host.example.test\tA\t192.0.2.1",
           nsAddress},
          0,
          ns}},
        {4101, {{aa, "mg.example.test\tMG\thost.example.test", nsLine, nsAddress}, 0, ns}},
        {4102,
         {{aa, "minfo.example.test\tMINFO\trmail.example.test\temail.example.test", nsLine,
           nsAddress},
          0,
          ns}},
        {4103, {{aa, "mr.example.test\tMR\thost.example.test", nsLine, nsAddress}, 0, ns}},
        {4104,
         {{aa, "example.test\tMX\t10\tmail.example.test",
           "example.test\tMX\t20\tmail2.example.test", nsLine, "mail.example.test\tA\t192.0.2.25",
           "mail2.example.test\tA\t192.0.2.26", nsAddress},
          0,
          ns}},
        {4105, {{aa, nsLine, nsAddress}, 0, ns}},
        // The second string is empty: the third is not shown.
        {4106, {{aa, "txt.example.test\tTXT\tfirst\t"}, 0, {}}},
        {4107, {{aa, "txtempty.example.test\tTXT\t"}, 0, {}}},
        {4108, {{aa, "rp.example.test\tRP\tadmin.example.test\ttxt.example.test"}, 0, {}}},
        {4109, {{aa, "afsdb.example.test\tAFSDB\t1\thost.example.test"}, 0, {}}},
        {4110,
         {{aa, "rt.example.test\tRT\t10\thost.example.test", "host.example.test\tA\t192.0.2.1"},
          0,
          {}}},
        {4111, {{aa, "x25.example.test\tX25\t311061700956\t"}, 0, {}}},
        {4112, {{aa, "isdn.example.test\tISDN\t150862028003217\t004\t"}, 0, {}}},
        {4113, {{aa, "Unexpected RR 11 wks.example.test", "wks.example.test\tWKS\t"}, 0, {}}},
        {4114, {{aa, "ptr.example.test\tPTR\thost.example.test"}, 0, {}}},
        {4115, {{aa, "Name does not exist"}, err::NoData, {}}},
        {4116, {{aa, "Server has no data for this query"}, err::NoData, {}}},
        {4117, {near, 0, ns}},
        // Truncated (TC) without answers.
        {4118, {{aa, "Server has no data for this query"}, err::NoData, {}}},
        {4119, {{aa, "10.2.0.192.in-addr.arpa\tPTR\texample.test"}, 0, {}}},
        {4120,
         {{aa, "1.2.0.192.in-addr.arpa\tPTR\thost.example.test",
           "1.2.0.192.in-addr.arpa\tPTR\twww.example.test"},
          0,
          {}}},
        {4121, {{aa, soaLine, nsLine, nsAddress}, 0, ns}},
        {4122, {{aa, "multi.example.test\tA\t192.0.2.50"}, 0, {}}},
    };
}

TEST(NsdReplies, QuestionsMatchTheRecordedOnes)
{
    const std::vector<Exchange> exchanges = readExchanges();
    ASSERT_EQ(exchanges.size(), 26u);
    for (const Exchange& e : exchanges) {
        uint8_t buffer[DatagramSize];
        const uint16_t length = buildQuestion(buffer, DatagramSize, e.id, e.name.c_str(), e.type);
        EXPECT_EQ(Bytes(buffer, buffer + length), e.question) << e.name << " " << e.id;
    }
}

TEST(NsdReplies, RepliesGiveTheirLines)
{
    const std::map<uint16_t, Expected> expected = expectations();
    const std::vector<Exchange> exchanges = readExchanges();
    ASSERT_EQ(exchanges.size(), expected.size());
    for (const Exchange& e : exchanges) {
        const auto it = expected.find(e.id);
        ASSERT_NE(it, expected.end()) << e.id;
        // The reply arrives in the buffer that held the question.
        auto buffer = datagram(e.question);
        std::copy(e.reply.begin(), e.reply.end(), buffer.begin());
        const ClassicLines shown = datagramLines(buffer.data(), uint16_t(e.reply.size()), e.id);
        EXPECT_EQ(shown.code, it->second.code) << e.name << " " << e.id;
        EXPECT_EQ(shown.lines, it->second.lines) << e.name << " " << e.id;
        EXPECT_EQ(shown.nameServers, it->second.offered) << e.name << " " << e.id;
    }
}

TEST(NsdReplies, ARecordedReplyToAnotherQuestionIsUnexpected)
{
    const std::vector<Exchange> exchanges = readExchanges();
    ASSERT_FALSE(exchanges.empty());
    const Exchange& e = exchanges.front();
    const auto buffer = datagram(e.reply);
    const ClassicLines shown =
        datagramLines(buffer.data(), uint16_t(e.reply.size()), uint16_t(e.id + 1));
    EXPECT_EQ(shown.code, err::TryAgain);
    EXPECT_EQ(shown.lines, Lines{"Unexpected reply : id=4097:4098 qdcount=1 qr=128"});
}

// Every reply cut short at every length ends with a line and a code, never past its
// bytes (the sanitizer build watches the reads).
TEST(NsdReplies, EveryCutOfEveryReplyEndsCleanly)
{
    for (const Exchange& e : readExchanges()) {
        for (size_t cut = 0; cut <= e.reply.size(); ++cut) {
            auto buffer = datagram(e.question);
            std::copy(e.reply.begin(), e.reply.begin() + long(cut), buffer.begin());
            const ClassicLines shown = datagramLines(buffer.data(), uint16_t(cut), e.id);
            EXPECT_TRUE(shown.code == 0 || shown.code == err::NoData || shown.code == err::TryAgain)
                << e.name << " cut at " << cut;
            EXPECT_FALSE(shown.lines.empty()) << e.name << " cut at " << cut;
        }
    }
}

} // namespace
