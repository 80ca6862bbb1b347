#include "tests/support/answer.h"

DnsMessage serverReplyTo(const Bytes& question)
{
    return DnsMessage::replyTo(question).ra();
}

DnsRecord addressRecord()
{
    return DnsRecord(DnsName::pointer(12), 1, DnsRdata().ipv4("10.1.2.3"));
}

Bytes answerTo(const Bytes& question)
{
    return serverReplyTo(question).answer(addressRecord()).wire();
}

std::string answerLine(const std::string& name)
{
    return name + "\tA\t10.1.2.3";
}

Bytes truncatedReplyTo(const Bytes& question)
{
    return serverReplyTo(question).aa().tc().wire();
}
