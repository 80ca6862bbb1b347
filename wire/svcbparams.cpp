#include "wire/svcbparams.h"

#include <cstdint>

#include "core/addresstext.h"
#include "wire/fieldtext.h"
#include "wire/textescape.h"

namespace {

// Where the presentation form of the parameters goes; without a text they are only
// checked, and nothing is written.
class Out {
public:
    explicit Out(std::string* text) : m_text(text) {}

    Out& operator+=(char c)
    {
        if (m_text != nullptr) {
            *m_text += c;
        }
        return *this;
    }
    Out& operator+=(const char* piece)
    {
        if (m_text != nullptr) {
            *m_text += piece;
        }
        return *this;
    }
    Out& operator+=(const std::string& piece)
    {
        if (m_text != nullptr) {
            *m_text += piece;
        }
        return *this;
    }
    // Runs one of the field-text writers on the text, when there is one.
    template <typename Write> void write(Write write)
    {
        if (m_text != nullptr) {
            write(*m_text);
        }
    }

private:
    std::string* m_text;
};

// The keys of RFC 9460 section 14.3.2, and ohttp.
enum Key : uint16_t {
    Mandatory = 0,
    Alpn = 1,
    NoDefaultAlpn = 2,
    Port = 3,
    Ipv4Hint = 4,
    Ech = 5,
    Ipv6Hint = 6,
    DohPath = 7,
    Ohttp = 8,
};
constexpr const char* KeyNames[] = {
    "mandatory", "alpn",     "no-default-alpn", "port",  "ipv4hint",
    "ech",       "ipv6hint", "dohpath",         "ohttp",
};
constexpr uint16_t NamedKeys = sizeof KeyNames / sizeof KeyNames[0];

// The two forms of the parameters: the classic line's, with every key above named and its
// values bare; the full presentation's, with the keys of RFC 9460 named (the later ones by
// number), the alpn list and the values of the keys shown by number in double quotes.
enum class Form : uint8_t { Classic, Presentation };
constexpr uint16_t PresentedKeys = DohPath; // mandatory .. ipv6hint

uint16_t namedKeys(Form form)
{
    return form == Form::Classic ? NamedKeys : PresentedKeys;
}

void appendKeyName(Out& out, uint16_t key, Form form)
{
    if (key < namedKeys(form)) {
        out += KeyNames[key];
        return;
    }
    out += "key" + std::to_string(key);
}

// A value in double quotes, as a character-string is shown.
void appendQuotedValue(Out& out, const uint8_t* bytes, size_t n)
{
    out.write([&](std::string& text) { appendCharacterString(text, bytes, n, true); });
}

// A value shown as text: control bytes, DEL and the space as "\DDD" and a backslash
// doubled, so that the item holds no space or tab and reads back as it was; inside a
// list (an alpn id) a comma is "\," so it does not read as the separator.
void appendValueText(Out& out, const uint8_t* bytes, uint16_t n, bool listItem)
{
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t byte = bytes[i];
        if (needsEscape(byte) || byte == ' ') {
            char escaped[4];
            out += std::string(escaped, writeDecimalEscape(escaped, byte));
        } else if (byte == '\\' || (listItem && byte == ',')) {
            out += '\\';
            out += char(byte);
        } else {
            out += char(byte);
        }
    }
}

// The values that are a run of fixed-size items joined by commas: key names,
// addresses. The value holds at least one item and no part of one.
template <typename Append>
bool appendList(Out& out, WireReader& value, uint16_t itemSize, Append append)
{
    if (value.size() == 0 || value.size() % itemSize != 0) {
        return false;
    }
    while (value.has(1)) {
        if (value.offset() != 0) {
            out += ',';
        }
        append(value.take(itemSize));
    }
    return true;
}

// The alpn ids: one or more, each a non-empty character-string. The full presentation
// shows the list in double quotes, each ',' and '\\' of an id after a backslash
// (RFC 9460 appendix A.1).
bool appendAlpn(Out& out, WireReader& value, Form form)
{
    if (value.size() == 0) {
        return false;
    }
    std::string list;
    Out listOut(&list);
    Out& items = form == Form::Classic ? out : listOut;
    while (value.has(1)) {
        if (value.offset() != 0) {
            items += ',';
        }
        const uint8_t length = value.u8();
        const uint8_t* id = value.take(length);
        if (length == 0 || id == nullptr) {
            return false;
        }
        if (form == Form::Classic) {
            appendValueText(out, id, length, true);
            continue;
        }
        for (uint8_t i = 0; i < length; ++i) {
            if (id[i] == ',' || id[i] == '\\') {
                items += '\\';
            }
            items += char(id[i]);
        }
    }
    if (form == Form::Presentation) {
        appendQuotedValue(out, reinterpret_cast<const uint8_t*>(list.data()), list.size());
    }
    return true;
}

// Appends one parameter; false when its value does not fit its key.
bool appendParameter(Out& out, uint16_t key, WireReader value, Form form)
{
    appendKeyName(out, key, form);
    const uint16_t length = value.size();
    if (key == NoDefaultAlpn || key == Ohttp) {
        return length == 0;
    }
    // A key without a name, and an empty ech in the full presentation, show the key alone.
    if (length == 0 && (key >= namedKeys(form) || (key == Ech && form == Form::Presentation))) {
        return true;
    }
    out += '=';
    if (key >= namedKeys(form) && form == Form::Presentation) {
        appendQuotedValue(out, value.take(length), length);
        return true;
    }
    switch (key) {
    case Mandatory:
        return appendList(out, value, 2, [&](const uint8_t* item) {
            appendKeyName(out, uint16_t(item[0] << 8 | item[1]), form);
        });
    case Alpn:
        return appendAlpn(out, value, form);
    case Port:
        if (length != 2) {
            return false;
        }
        out += std::to_string(value.u16());
        return true;
    case Ipv4Hint:
        return appendList(out, value, Ipv4Size, [&](const uint8_t* address) {
            out.write([&](std::string& text) { appendIpv4(text, address); });
        });
    case Ech: {
        const uint8_t* bytes = value.take(length);
        out.write([&](std::string& text) { appendBase64(text, bytes, length); });
        return true;
    }
    case Ipv6Hint:
        return appendList(out, value, Ipv6Size, [&](const uint8_t* address) {
            out.write([&](std::string& text) {
                if (form == Form::Presentation) {
                    appendPresentedIpv6(text, address);
                } else {
                    appendIpv6(text, address);
                }
            });
        });
    case DohPath:
    default: // dohpath and the keys without a name: their text
        appendValueText(out, value.take(length), length, false);
        return true;
    }
}

} // namespace

namespace {

bool walkParameters(Out& out, WireReader& rdata, Form form)
{
    bool first = true;
    uint16_t previousKey = 0;
    while (rdata.has(1)) {
        const uint16_t key = rdata.u16();
        const uint16_t length = rdata.u16();
        const uint8_t* value = rdata.take(length);
        // RFC 9460 section 2.2: the keys are in strictly increasing order.
        if (value == nullptr || (!first && key <= previousKey)) {
            return false;
        }
        if (!first) {
            out += ' ';
        }
        if (!appendParameter(out, key, WireReader(value, length), form)) {
            return false;
        }
        first = false;
        previousKey = key;
    }
    return true;
}

} // namespace

bool appendServiceParameters(std::string& out, WireReader& rdata)
{
    Out text(&out);
    return walkParameters(text, rdata, Form::Classic);
}

bool appendPresentedServiceParameters(std::string& out, WireReader& rdata)
{
    Out text(&out);
    return walkParameters(text, rdata, Form::Presentation);
}

bool serviceParametersFit(WireReader& rdata)
{
    Out none(nullptr);
    return walkParameters(none, rdata, Form::Classic);
}
