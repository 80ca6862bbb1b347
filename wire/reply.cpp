#include "wire/reply.h"

#include <string>

#include "core/errcodes.h"
#include "core/sinks.h"
#include "core/tracestream.h"
#include "wire/recorddata.h"
#include "wire/recordtypes.h"
#include "wire/textescape.h"
#include "wire/wirereader.h"

namespace {

constexpr uint16_t FixedFieldsSize = 10; // TYPE, CLASS, TTL, RDLENGTH
constexpr uint16_t MaxTypeCode = 255;
constexpr uint8_t FlagQr = 0x80; // byte 2
constexpr uint8_t FlagAa = 0x04; // byte 2
constexpr uint8_t FlagTc = 0x02; // byte 2
constexpr uint8_t RcodeMask = 0x0f;
// Room for the longest character-string (255 bytes) with every byte escaped, and
// more than a decoded name needs.
constexpr uint16_t DataBufferSize = 4 * 255 + 1;

enum RecordType : uint16_t {
    TypeA = 1,
    TypeNs = 2,
    TypeMd = 3,
    TypeMf = 4,
    TypeCname = 5,
    TypeSoa = 6,
    TypeMb = 7,
    TypeMg = 8,
    TypeMr = 9,
    TypePtr = 12,
    TypeHinfo = 13,
    TypeMinfo = 14,
    TypeMx = 15,
    TypeTxt = 16,
    TypeRp = 17,
    TypeAfsdb = 18,
    TypeX25 = 19,
    TypeIsdn = 20,
    TypeRt = 21,
    TypeNsap = 22,
    TypeNsapPtr = 23,
};

// The verdict of RCODE (RFC 1035 section 4.1.1); null when there is nothing to say.
const char* rcodeText(uint8_t rcode, uint16_t answerCount)
{
    switch (rcode) {
    case 0:
        return answerCount == 0 ? "Server has no data for this query" : nullptr;
    case 1:
        return "Query not understood";
    case 2:
        return "Name server failed";
    case 3:
        return "Name does not exist";
    case 4:
        return "Query type not implemented";
    case 5:
        return "Query refused due to local policy";
    default:
        return nullptr;
    }
}

// A record whose own data is too short for the fields its type has (or, for an
// address, not exactly four bytes): the record line shows no data for them.
void invalidRecordData(const ResourceRecord& record)
{
    TraceStream line;
    line << "Invalid record data : Type=" << record.rrType << " Len=" << record.dataLength
         << TraceStream::ends;
    transcriptLine(line.text);
}

// Decodes the name at `position` of the message into data and appends it to the
// line; a rejected name has written its line and shows what was decoded before the
// fault. Returns the decoder's result.
int16_t appendName(TraceStream& line, char* data, const WireMessage& message, uint16_t position,
                   bool* escaped = nullptr)
{
    const int16_t used = decodeName(data, message, position, escaped);
    line << data;
    return used;
}

// The character-strings of RDATA (RFC 1035 section 3.3), each followed by a tab,
// up to the first empty one or the end of the data.
void appendStrings(TraceStream& line, char* data, const ResourceRecord& record, WireReader& rdata)
{
    while (rdata.has(1) && rdata.peek() != 0) {
        const uint8_t length = rdata.u8();
        const uint8_t* bytes = rdata.take(length);
        if (bytes == nullptr) {
            invalidRecordData(record);
            return;
        }
        *writeShown(data, bytes, length) = '\0';
        line << data << "\t";
    }
}

// Writes the line of a record of a type of today: owner, type and its data fields, or
// no fields when they do not fit. Its data may be far longer than a trace line holds
// (a key, a certificate), so the line is built whole; only one beyond LongestRecordLine
// (four characters for every byte a message can hold) is cut, and ends in a marker.
void showRecordOfToday(const ResourceRecord& record, const WireMessage& message)
{
    std::string line = record.owner;
    line += '\t';
    line += typeName(record.rrType);
    line += '\t';
    if (appendRecordData(line, record, message) == DataFit::Misfit) {
        invalidRecordData(record);
    }
    boundRecordLine(line);
    transcriptLine(line.c_str());
}

// Writes the line of one accepted record: owner, type, and the data its type shows.
void showRecord(const ResourceRecord& record, const WireMessage& message, bool& addressShown)
{
    if (formatsRecordData(record.rrType)) {
        showRecordOfToday(record, message);
        return;
    }
    char data[DataBufferSize];
    data[0] = '\0';
    // The record lies inside the received bytes; its fixed data fields are read
    // within its RDATA only. Names may point anywhere the message allows.
    WireReader rdata(message.bytes, uint16_t(record.rdata + record.dataLength), record.rdata);

    TraceStream line;
    line << record.owner << "\t" << typeName(record.rrType) << "\t";
    switch (record.rrType) {
    case TypeA: {
        // RFC 1035 section 3.4.1: the data is one 32-bit address.
        if (record.dataLength != 4) {
            invalidRecordData(record);
            break;
        }
        const uint8_t* address = rdata.take(4);
        line << uint16_t(address[0]) << "." << uint16_t(address[1]) << "." << uint16_t(address[2])
             << "." << uint16_t(address[3]);
        addressShown = true;
        break;
    }
    case TypeNs: {
        bool escaped = false;
        // Only a whole name made of printable bytes goes to the history.
        if (appendName(line, data, message, record.rdata, &escaped) != 0 && !escaped) {
            offerNameServer(data);
        }
        break;
    }
    case TypeMd:
    case TypeMf:
    case TypeCname:
    case TypeMb:
    case TypeMg:
    case TypeMr:
    case TypePtr:
        appendName(line, data, message, record.rdata);
        break;
    case TypeSoa:
    case TypeMinfo:
    case TypeRp: {
        const int16_t first = appendName(line, data, message, record.rdata);
        line << "\t";
        // Where a bad first name ends is unknown: the second is not looked for.
        if (first != 0) {
            appendName(line, data, message, uint16_t(record.rdata + first));
        }
        break;
    }
    case TypeMx:
    case TypeAfsdb:
    case TypeRt: {
        const uint16_t preference = rdata.u16();
        if (rdata.failed()) {
            invalidRecordData(record);
            break;
        }
        line << preference << "\t";
        appendName(line, data, message, rdata.offset());
        break;
    }
    case TypeHinfo:
    case TypeTxt:
    case TypeX25:
    case TypeIsdn:
    case TypeNsap:
    case TypeNsapPtr:
        appendStrings(line, data, record, rdata);
        break;
    default: {
        // NULL, WKS, 0 and everything from 24 on have no data format here.
        TraceStream unexpected;
        unexpected << "Unexpected RR " << record.rrType << " " << record.owner << TraceStream::ends;
        transcriptLine(unexpected.text);
        break;
    }
    }
    line << TraceStream::ends;
    transcriptLine(line.text);
}

} // namespace

uint16_t readRecordHeader(ResourceRecord& record, const WireMessage& message, uint16_t received,
                          uint16_t position)
{
    const int16_t n = decodeName(record.owner, message, position);
    if (n == 0) {
        return 0;
    }
    const uint16_t end = received < message.size ? received : message.size;
    WireReader fields(message.bytes, end, uint16_t(position + n));
    if (!fields.has(FixedFieldsSize)) {
        TraceStream line;
        line << "Record cut short : Pos=" << position << " Received=" << end << TraceStream::ends;
        transcriptLine(line.text);
        return 0;
    }
    record.rrType = fields.u16();
    record.rrClass = fields.u16();
    record.ttl = fields.u32();
    record.dataLength = fields.u16();
    record.rdata = fields.offset();

    const uint32_t total = uint32_t(n) + FixedFieldsSize + record.dataLength;
    const uint32_t recordEnd = position + total;
    const uint32_t afterHeader = recordEnd > HeaderSize ? recordEnd - HeaderSize : 0;
    // Types above 255 are refused unless they are decoded (CAA).
    const bool knownType = record.rrType <= MaxTypeCode || formatsRecordData(record.rrType);
    if (knownType && record.rrClass == ClassIn && recordEnd <= message.recordLimit) {
        return uint16_t(total);
    }
    TraceStream line;
    line << "Unexpected data : Type=" << record.rrType << " Class=" << record.rrClass
         << " Len=" << record.dataLength << " Total=" << afterHeader << TraceStream::ends;
    transcriptLine(line.text);
    return 0;
}

namespace {

// The fixed header of a message (RFC 1035 section 4.1.1).
struct Header {
    uint16_t id;
    uint8_t flags; // QR, OPCODE, AA, TC, RD
    uint8_t codes; // RA, Z, RCODE
    uint16_t questionCount;
    uint16_t answerCount;
    uint16_t authorityCount;
    uint16_t additionalCount;
};

// The header is read from the whole message: the bytes that a short datagram does not
// cover still hold the question, which then reads as an unexpected reply. A reply over
// TCP shorter than a header reads as all zeros, QR clear among them: unexpected too.
// (The fields of a braced list are read in order.)
Header readHeader(const WireMessage& message)
{
    WireReader reader(message.bytes, message.size);
    const Header header{reader.u16(), reader.u8(),  reader.u8(), reader.u16(),
                        reader.u16(), reader.u16(), reader.u16()};
    return reader.failed() ? Header{} : header;
}

// True when the message is a reply to the question `identifier`: its ID, one question at
// most, QR set.
bool answersQuestion(const Header& header, uint16_t identifier)
{
    return header.id == identifier && header.questionCount <= 1 && (header.flags & FlagQr) != 0;
}

int16_t interpretMessage(const WireMessage& message, uint16_t received, uint16_t identifier)
{
    const Header header = readHeader(message);
    if (!answersQuestion(header, identifier)) {
        TraceStream line;
        line << "Unexpected reply : id=" << header.id << ":" << identifier
             << " qdcount=" << header.questionCount << " qr=" << int16_t(header.flags & FlagQr)
             << TraceStream::ends;
        transcriptLine(line.text);
        return err::TryAgain;
    }
    if ((header.flags & FlagAa) != 0) {
        transcriptLine("Authoritative Answer");
    }
    const uint8_t rcode = header.codes & RcodeMask;
    if (const char* verdict = rcodeText(rcode, header.answerCount)) {
        transcriptLine(verdict);
    } else if (rcode != 0) {
        TraceStream line;
        line << "Unexpected result code " << int16_t(rcode) << TraceStream::ends;
        transcriptLine(line.text);
    }
    if (rcode != 0 || header.answerCount == 0) {
        return err::NoData;
    }

    uint32_t p = HeaderSize; // read position, always within or just past the message
    ResourceRecord record;
    if (header.questionCount == 1) {
        // The question's name is skipped, with its type and class; it is not compared
        // with what was asked.
        const int16_t n = decodeName(record.owner, message, uint16_t(p));
        if (n == 0) {
            TraceStream line;
            line << "Invalid data : namelen=" << int16_t(0) << TraceStream::ends;
            transcriptLine(line.text);
            return err::TryAgain;
        }
        p += uint16_t(n) + 4u;
    }

    // The answer, authority and additional sections are one run of records. The
    // counts are summed without wrapping, so counts that promise more records than
    // fit still end with an overflow line rather than an empty success.
    uint32_t remaining =
        uint32_t(header.answerCount) + header.authorityCount + header.additionalCount;
    bool addressShown = false;
    const char* walkError = nullptr;
    for (;;) {
        if (remaining == 0) {
            return 0;
        }
        --remaining; // the records after the current one
        if (p >= received) {
            walkError = "Data overflow : i=";
            break;
        }
        const uint16_t length = readRecordHeader(record, message, received, uint16_t(p));
        if (length == 0) {
            walkError = "Invalid data : rrlen=0 i=";
            break;
        }
        p += length; // the one place the walk moves on to the next record
        if (p > received) {
            walkError = "RR Data overflow : i=";
            break;
        }
        showRecord(record, message, addressShown);
    }

    TraceStream line;
    line << walkError << remaining << " of " << header.answerCount << "+" << header.authorityCount
         << "+" << header.additionalCount << TraceStream::ends;
    transcriptLine(line.text);
    return addressShown ? int16_t(0) : int16_t(err::TryAgain);
}

} // namespace

int16_t interpretReply(int16_t error, uint16_t count, const uint8_t* buffer, uint16_t identifier)
{
    if (error != 0) {
        return error;
    }
    const uint16_t received = count < DatagramSize ? count : DatagramSize;
    return interpretMessage(datagramMessage(buffer), received, identifier);
}

int16_t interpretStreamReply(const uint8_t* message, uint16_t length, uint16_t identifier)
{
    return interpretMessage(streamMessage(message, length), length, identifier);
}

bool replyTruncated(const uint8_t* buffer, uint16_t identifier)
{
    const Header header = readHeader(datagramMessage(buffer));
    return answersQuestion(header, identifier) && (header.flags & FlagTc) != 0;
}
