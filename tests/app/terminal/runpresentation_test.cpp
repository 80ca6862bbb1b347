// What a terminal run prints for each answer (terminalrunfixture.h): the full block by
// default, the data lines of --short and the JSON lines of --json, each read back as a user
// or a program would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include "tests/app/terminal/terminalrunfixture.h"
#include "tests/support/answer.h"
#include "tests/support/question.h"
#include "tests/support/streamresponder.h"

namespace {

using namespace terminaltest;

class RunPresentationTest : public TerminalRunTest {
protected:
    // one.test and the names outside ASCII are answered, nothere.test does not exist;
    // the questions carry the IDs from FirstId on.
    void SetUp() override
    {
        TerminalRunTest::SetUp();
        freezeClockAndIds();
        responder.script = [this](const Datagram& question) {
            responder.reply(question, askedName(question.data) == "nothere.test"
                                          ? serverReplyTo(question.data).rcode(3).wire()
                                          : answerTo(question.data));
        };
    }
};

Lines linesOf(const std::string& text)
{
    Lines lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t feed = text.find('\n', at);
        lines.push_back(text.substr(at, feed - at));
        at = feed == std::string::npos ? text.size() : feed + 1;
    }
    return lines;
}

TEST_F(RunPresentationTest, TheFullBlockOfEachAnswerIsTheDefault)
{
    const Outcome outcome = run({"-j", "1", "@127.0.0.1", "one.test", "nothere.test"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "");
    const std::string port = std::to_string(responder.port());
    EXPECT_EQ(outcome.out,
              fullAnsweredBlock("one.test", FirstId, responder.port()) +
                  // 12 bytes of header and 18 of the question.
                  ";; status: NXDOMAIN, id: 4661, opcode: QUERY, flags: qr rd ra; QUERY: 1, "
                  "ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 0\n"
                  ";; QUESTION SECTION:\n"
                  ";nothere.test.\tIN\tA\n"
                  ";; SERVER: 127.0.0.1 port " +
                  port + " (UDP), 30 bytes, 0.00 ms\n\n");
}

// A note said in flight stands first in its question's block, as a comment.
TEST_F(RunPresentationTest, ALineSaidInFlightStandsFirstInTheFullBlock)
{
    const auto stream = listenBeside(responder, [this] { seams.questionPort = responder.port(); });
    ASSERT_TRUE(stream) << "no port of 127.0.0.1 was free for both UDP and TCP";
    responder.script = [this](const Datagram& question) {
        responder.reply(question, truncatedReplyTo(question.data));
    };
    stream->script = [](StreamResponder::Connection& connection) {
        if (const Bytes question = framedQuestion(connection); !question.empty()) {
            connection.send(framed(answerTo(question)));
        }
    };
    const Outcome outcome = run({"@127.0.0.1", "big.test"});
    EXPECT_EQ(outcome.status, 0);
    const Lines lines = linesOf(outcome.out);
    ASSERT_GE(lines.size(), 3u) << outcome.out;
    EXPECT_EQ(lines[0], ";; Reply truncated, asking again over TCP");
    EXPECT_EQ(lines[1].rfind(";; status: NOERROR, id: 4661, ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[lines.size() - 2].rfind(";; SERVER: 127.0.0.1 port ", 0), 0u);
    EXPECT_NE(lines[lines.size() - 2].find(" (TCP), "), std::string::npos);
}

// A name typed outside ASCII is asked as its A-labels, and its block says both first.
TEST_F(RunPresentationTest, AConvertedNameIsToldFirstInItsBlock)
{
    const Outcome outcome = run({"@127.0.0.1", "b\xc3\xbc"
                                               "cher.test"});
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(responder.received.size(), 1u);
    EXPECT_EQ(askedName(responder.received[0].data), "xn--bcher-kva.test");
    EXPECT_EQ(outcome.out, "; IDN: b\xc3\xbc"
                           "cher.test is xn--bcher-kva.test\n" +
                               fullAnsweredBlock("xn--bcher-kva.test", FirstId, responder.port()));
}

TEST_F(RunPresentationTest, ShortPrintsTheDataOfTheAnswerRecordsOnly)
{
    for (const char* word : {"--short", "+short"}) {
        const Outcome outcome =
            run({word, "-j", "1", "@127.0.0.1", "one.test", "nothere.test", "two.test"});
        EXPECT_EQ(outcome.status, 1) << word;
        EXPECT_EQ(outcome.out, "10.1.2.3\n10.1.2.3\n") << word;
        EXPECT_EQ(outcome.err, "") << word;
    }
}

// Each line is one JSON document that a JSON reader takes whole.
TEST_F(RunPresentationTest, JsonPrintsOneObjectPerAnswerOnOneLine)
{
    const Outcome outcome = run({"--json", "-j", "1", "@127.0.0.1", "one.test", "nothere.test",
                                 "b\xc3\xbc"
                                 "cher.test"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "");
    const Lines lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 3u) << outcome.out;
    std::vector<QJsonObject> objects;
    for (const std::string& line : lines) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        objects.push_back(document.object());
    }
    const QJsonObject& one = objects[0];
    EXPECT_EQ(one["ID"].toInt(), FirstId);
    EXPECT_EQ(one["RCODE"].toInt(), 0);
    EXPECT_EQ(one["QNAME"].toString(), "one.test.");
    EXPECT_EQ(one["QTYPE"].toInt(), 1);
    EXPECT_EQ(one["QCLASS"].toInt(), 1);
    const QJsonArray answers = one["answerRRs"].toArray();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].toObject()["rdataA"].toString(), "10.1.2.3");
    EXPECT_EQ(answers[0].toObject()["RDATAHEX"].toString(), "0A010203");
    EXPECT_EQ(one["server"].toString(), "127.0.0.1");
    EXPECT_EQ(one["port"].toInt(), responder.port());
    EXPECT_EQ(one["transport"].toString(), "UDP");
    EXPECT_EQ(one["completion"].toString(), "");

    EXPECT_EQ(objects[1]["RCODE"].toInt(), 3);
    EXPECT_EQ(objects[1]["answerRRs"].toArray().size(), 0);
    EXPECT_EQ(objects[1]["completion"].toString(), "NO_DATA");

    EXPECT_EQ(objects[2]["QNAME"].toString(), "xn--bcher-kva.test.");
    EXPECT_EQ(objects[2]["notes"].toArray().first().toString(),
              QString::fromUtf8("; IDN: b\xc3\xbc"
                                "cher.test is xn--bcher-kva.test"));
}

// Without a reply the line still is JSON, and names why.
TEST_F(RunPresentationTest, JsonWithoutAReplyNamesTheCompletion)
{
    // Nothing listens for TCP at the responder's port.
    const Outcome outcome = run({"--json", "+tcp", "@127.0.0.1", "one.test"});
    EXPECT_EQ(outcome.status, 1);
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out));
    ASSERT_TRUE(document.isObject()) << outcome.out;
    EXPECT_FALSE(document.object().contains("ID"));
    EXPECT_EQ(document.object()["completion"].toString(), "ECONNREFUSED");
    EXPECT_EQ(document.object()["transport"].toString(), "TCP");
    EXPECT_EQ(outcome.out.back(), '\n');
}

} // namespace
