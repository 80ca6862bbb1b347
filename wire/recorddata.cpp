#include "wire/recorddata.h"

#include "core/addresstext.h"
#include "wire/fieldtext.h"
#include "wire/svcbparams.h"
#include "wire/wirereader.h"

namespace {

// Reads the fields of one record's RDATA in order and appends them, tab-separated, to
// its line. The first fault is kept and every later read does nothing, so a type's
// fields are read as one run and checked once at its end.
class FieldWriter {
public:
    FieldWriter(std::string& out, const ResourceRecord& record, const WireMessage& message)
        : m_out(out), m_start(out.size()), m_message(message),
          m_rdata(message.bytes, uint16_t(record.rdata + record.dataLength), record.rdata)
    {
    }

    void u8() { number(m_rdata.u8()); }
    void u16() { number(m_rdata.u16()); }

    // A domain name, compressed or not. Its pointers may lead anywhere the message
    // allows, but its own bytes must lie in the RDATA.
    void name()
    {
        if (!fine()) {
            return;
        }
        if (!m_rdata.has(1)) {
            fail(DataFit::Misfit);
            return;
        }
        char text[NameTextSize];
        const int16_t used = decodeName(text, m_message, m_rdata.offset());
        if (used == 0) {
            fail(DataFit::BadName);
            return;
        }
        if (m_rdata.take(uint16_t(used)) == nullptr) {
            fail(DataFit::Misfit);
            return;
        }
        separate();
        m_out += text[0] == '\0' ? "." : text; // the root name
    }

    // A character-string (RFC 1035 section 3.3) as text; with `nonEmpty` an empty one
    // does not fit.
    void string(bool nonEmpty = false)
    {
        const uint8_t length = m_rdata.u8();
        const uint8_t* bytes = m_rdata.take(length);
        if (bytes == nullptr || (nonEmpty && length == 0)) {
            fail(DataFit::Misfit);
            return;
        }
        if (fine()) {
            separate();
            appendShown(m_out, bytes, length);
        }
    }

    void ipv6()
    {
        const uint8_t* address = m_rdata.take(Ipv6Size);
        if (address != nullptr && fine()) {
            separate();
            appendIpv6(m_out, address);
        }
    }

    // The rest of the RDATA, however long, as one field.
    void restAsHex() { rest(appendHex); }
    void restAsBase64() { rest(appendBase64); }
    void restAsText() { rest(appendShown); }

    // SVCB's parameters: one more field, only when any follow.
    void serviceParameters()
    {
        if (!fine() || !m_rdata.has(1)) {
            return;
        }
        separate();
        if (!appendServiceParameters(m_out, m_rdata)) {
            fail(DataFit::Misfit);
        }
    }

    // The verdict; bytes left over do not fit a type whose last field is a name, so
    // they are a misfit with `whole`. Anything but Shown takes the fields back.
    DataFit finish(bool whole)
    {
        if (m_rdata.failed() || (whole && m_rdata.has(1))) {
            fail(DataFit::Misfit);
        }
        if (m_fit != DataFit::Shown) {
            m_out.resize(m_start);
        }
        return m_fit;
    }

private:
    bool fine() const { return m_fit == DataFit::Shown && !m_rdata.failed(); }

    // Keeps the first fault only: a bad name stays one when later fields fail too.
    void fail(DataFit fit)
    {
        if (m_fit == DataFit::Shown) {
            m_fit = fit;
        }
    }

    // A tab before every field but the first.
    void separate()
    {
        if (m_fields++ != 0) {
            m_out += '\t';
        }
    }

    void number(uint32_t value)
    {
        if (fine()) {
            separate();
            m_out += std::to_string(value);
        }
    }

    void rest(void (*append)(std::string&, const uint8_t*, uint16_t))
    {
        const uint16_t n = m_rdata.has(1) ? uint16_t(m_rdata.size() - m_rdata.offset()) : 0;
        const uint8_t* bytes = m_rdata.take(n);
        if (bytes != nullptr && fine()) {
            separate();
            append(m_out, bytes, n);
        }
    }

    std::string& m_out;
    const size_t m_start; // the length of the line before the fields
    const WireMessage& m_message;
    WireReader m_rdata;
    DataFit m_fit = DataFit::Shown;
    unsigned m_fields = 0; // fields appended so far
};

// Each type's fields in wire order; the result of finish.
DataFit aaaa(FieldWriter& w) // RFC 3596 section 2.2
{
    w.ipv6();
    return w.finish(true);
}

DataFit srv(FieldWriter& w) // RFC 2782: priority, weight, port, target
{
    w.u16();
    w.u16();
    w.u16();
    w.name();
    return w.finish(true);
}

DataFit naptr(FieldWriter& w) // RFC 3403 section 4.1
{
    w.u16();    // order
    w.u16();    // preference
    w.string(); // flags
    w.string(); // services
    w.string(); // regexp
    w.name();   // replacement
    return w.finish(true);
}

DataFit ds(FieldWriter& w) // RFC 4034 section 5.1: key tag, algorithm, digest type, digest
{
    w.u16();
    w.u8();
    w.u8();
    w.restAsHex();
    return w.finish(false);
}

DataFit sshfp(FieldWriter& w) // RFC 4255 section 3.1: algorithm, type, fingerprint
{
    w.u8();
    w.u8();
    w.restAsHex();
    return w.finish(false);
}

DataFit dnskey(FieldWriter& w) // RFC 4034 section 2.1: flags, protocol, algorithm, key
{
    w.u16();
    w.u8();
    w.u8();
    w.restAsBase64();
    return w.finish(false);
}

DataFit tlsa(FieldWriter& w) // RFC 6698 section 2.1: usage, selector, matching type, data
{
    w.u8();
    w.u8();
    w.u8();
    w.restAsHex();
    return w.finish(false);
}

DataFit caa(FieldWriter& w) // RFC 8659 section 4.1: flags, a tag of one byte or more, value
{
    w.u8();
    w.string(true);
    w.restAsText();
    return w.finish(false);
}

DataFit svcb(FieldWriter& w) // RFC 9460 section 2.2: priority, target, parameters
{
    w.u16();
    w.name();
    w.serviceParameters();
    return w.finish(true);
}

struct Format {
    uint16_t type;
    DataFit (*write)(FieldWriter&);
};

constexpr Format formats[] = {
    {28, aaaa},   {33, srv},  {35, naptr}, {43, ds},   {44, sshfp},
    {48, dnskey}, {52, tlsa}, {64, svcb},  {65, svcb}, {257, caa},
};

const Format* findFormat(uint16_t type)
{
    for (const Format& format : formats) {
        if (format.type == type) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace

bool formatsRecordData(uint16_t type)
{
    return findFormat(type) != nullptr;
}

DataFit appendRecordData(std::string& fields, const ResourceRecord& record,
                         const WireMessage& message)
{
    const Format* format = findFormat(record.rrType);
    if (format == nullptr) {
        return DataFit::Misfit;
    }
    FieldWriter writer(fields, record, message);
    return format->write(writer);
}

void boundRecordLine(std::string& line)
{
    if (line.size() > LongestRecordLine) {
        line.resize(LongestRecordLine - CutMarker.size());
        line += CutMarker;
    }
}
