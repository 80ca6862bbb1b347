#include "tests/support/answer.h"

#include <gtest/gtest.h>

Bytes answerWithRecord(const Bytes& question, const Bytes& record)
{
    Bytes reply = question;
    if (reply.size() < 12) {
        ADD_FAILURE() << "question of " << reply.size() << " bytes";
        return reply;
    }
    reply[2] |= 0x80; // [2] QR
    reply[3] = 0x80;  // [3] RA, RCODE 0
    reply[7] = 0x01;  // [6:8) ANCOUNT 1
    reply.insert(reply.end(), record.begin(), record.end());
    return reply;
}

Bytes answerTo(const Bytes& question)
{
    const Bytes record = {
        0xc0, 0x0c,             // owner: pointer to the question's name at 12
        0x00, 0x01,             // TYPE A
        0x00, 0x01,             // CLASS IN
        0x00, 0x00, 0x01, 0x2c, // TTL 300
        0x00, 0x04,             // RDLENGTH
        0x0a, 0x01, 0x02, 0x03, // RDATA 10.1.2.3
    };
    return answerWithRecord(question, record);
}

std::string answerLine(const std::string& name)
{
    return name + "\tA\t10.1.2.3";
}

Bytes truncatedReplyTo(const Bytes& question)
{
    Bytes reply = question;
    reply[2] |= 0x86; // [2] QR, AA, TC
    reply[3] = 0x80;  // [3] RA, RCODE 0
    return reply;
}
