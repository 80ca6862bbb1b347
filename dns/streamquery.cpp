#include "dns/streamquery.h"

#include <cstring>

#include "core/errcodes.h"
#include "dns/query.h"
#include "wire/reply.h"

namespace {

uint16_t prefixOf(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

} // namespace

StreamQuery::StreamQuery(NameQuery& query, int family) : StreamSocket(family), m_query(query) {}

void StreamQuery::start(const SocketAddress& address, uint16_t port, const uint8_t* question,
                        uint16_t length, int16_t seconds)
{
    m_frame[0] = uint8_t(length >> 8);
    m_frame[1] = uint8_t(length);
    std::memcpy(m_frame + PrefixSize, question, length);
    m_frameLength = uint16_t(PrefixSize + length);
    // The outcome always arrives through connectComplete.
    connect(address, port, seconds);
}

void StreamQuery::connectComplete(int16_t error)
{
    if (error != 0) {
        m_query.finish(error);
        return;
    }
    write(m_frame, m_frameLength);
}

void StreamQuery::writeComplete(int16_t error, int length)
{
    if (error != 0 || length != m_frameLength) {
        m_query.finish(error != 0 ? error : int16_t(err::NoBufs));
        return;
    }
    readMore();
}

void StreamQuery::readMore()
{
    // Until the length is known, the room is the longest reply; then just the rest of
    // the reply.
    const uint32_t end = m_received < PrefixSize ? ReplyRoom : PrefixSize + prefixOf(m_reply);
    read(m_reply + m_received, int(end - m_received));
}

void StreamQuery::readComplete(int16_t error, int length)
{
    if (error != 0) {
        m_query.finish(error); // a close, a reset or the time-out before the whole reply
        return;
    }
    m_received += uint32_t(length);
    if (m_received < PrefixSize) {
        readMore();
        return;
    }
    const uint16_t promised = prefixOf(m_reply);
    if (promised == 0) {
        // An empty message: no reply is that short, so the framing cannot be trusted.
        m_query.finish(err::MsgSize);
        return;
    }
    const uint32_t whole = PrefixSize + promised;
    if (m_received < whole) {
        readMore();
        return;
    }
    // The message of the promised length is the reply. A read made before the length was
    // known may also have taken bytes after it: the start of another message, which a
    // connection may carry (RFC 7766 section 6.2.1). They are not part of the reply and
    // are ignored.
    const AnswerScope scope(m_query.request);
    m_query.finish(interpretStreamReply(m_reply + PrefixSize, promised, m_query.identifier));
}
