#include "tests/dns/jsonreader.h"

#include <cstdint>
#include <cstdlib>

namespace {

const JsonValue NoValue;

// Reads one text; every function returns false at the first fault, which it names.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool document(JsonValue& value)
    {
        return whitespace() && this->value(value, 0) && whitespace() &&
               (m_at == m_text.size() || fail("text after the value"));
    }

    std::string error() const { return m_error + " at " + std::to_string(m_at); }

private:
    static constexpr int MaxDepth = 64;

    bool fail(const char* why)
    {
        m_error = why;
        return false;
    }
    bool more() const { return m_at < m_text.size(); }
    uint8_t peek() const { return uint8_t(m_text[m_at]); }
    bool take(char c)
    {
        if (more() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool whitespace()
    {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++m_at;
        }
        return true;
    }
    bool word(std::string_view w)
    {
        if (m_text.substr(m_at, w.size()) != w) {
            return fail("unknown word");
        }
        m_at += w.size();
        return true;
    }

    bool value(JsonValue& out, int depth)
    {
        if (depth > MaxDepth) {
            return fail("nested too deep");
        }
        if (!more()) {
            return fail("no value");
        }
        switch (peek()) {
        case '{':
            out.kind = JsonValue::Kind::Object;
            return object(out, depth);
        case '[':
            out.kind = JsonValue::Kind::Array;
            return array(out, depth);
        case '"':
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        case 't':
            out.kind = JsonValue::Kind::Boolean;
            out.boolean = true;
            return word("true");
        case 'f':
            out.kind = JsonValue::Kind::Boolean;
            return word("false");
        case 'n':
            return word("null");
        default:
            out.kind = JsonValue::Kind::Number;
            return number(out);
        }
    }

    bool object(JsonValue& out, int depth)
    {
        ++m_at; // '{'
        whitespace();
        if (take('}')) {
            return true;
        }
        do {
            whitespace();
            std::string name;
            if (!more() || peek() != '"') {
                return fail("no member name");
            }
            if (!string(name)) {
                return false;
            }
            if (out.has(name)) {
                return fail("a member named twice");
            }
            whitespace();
            if (!take(':')) {
                return fail("no colon after a member name");
            }
            whitespace();
            JsonValue member;
            if (!value(member, depth + 1)) {
                return false;
            }
            member.name = std::move(name);
            out.members.push_back(std::move(member));
            whitespace();
        } while (take(','));
        return take('}') || fail("no end of object");
    }

    bool array(JsonValue& out, int depth)
    {
        ++m_at; // '['
        whitespace();
        if (take(']')) {
            return true;
        }
        do {
            whitespace();
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) {
                return false;
            }
            whitespace();
        } while (take(','));
        return take(']') || fail("no end of array");
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number(JsonValue& out)
    {
        const size_t start = m_at;
        take('-');
        if (!take('0')) {
            if (!more() || peek() < '1' || peek() > '9') {
                return fail("not a value");
            }
            digits();
        }
        if (take('.') && digits() == 0) {
            return fail("no digits after the point");
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            if (digits() == 0) {
                return fail("no digits in the exponent");
            }
        }
        out.text = std::string(m_text.substr(start, m_at - start));
        out.number = std::strtod(out.text.c_str(), nullptr);
        return true;
    }
    size_t digits()
    {
        const size_t start = m_at;
        while (more() && peek() >= '0' && peek() <= '9') {
            ++m_at;
        }
        return m_at - start;
    }

    bool string(std::string& out)
    {
        ++m_at; // '"'
        while (more()) {
            const uint8_t byte = peek();
            if (byte == '"') {
                ++m_at;
                return true;
            }
            if (byte < 0x20) {
                return fail("a control character in a string");
            }
            if (byte == '\\') {
                ++m_at;
                if (!escape(out)) {
                    return false;
                }
            } else if (byte < 0x80) {
                out += char(byte);
                ++m_at;
            } else if (!sequence(out)) {
                return false;
            }
        }
        return fail("no end of string");
    }

    bool escape(std::string& out)
    {
        if (!more()) {
            return fail("no end of string");
        }
        const char c = char(peek());
        ++m_at;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return fail("an escape JSON has not got");
        }
        uint32_t code = 0;
        if (!hex4(code)) {
            return false;
        }
        if (code >= 0xdc00 && code <= 0xdfff) {
            return fail("a low surrogate alone");
        }
        if (code >= 0xd800 && code <= 0xdbff) {
            uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xdc00 || low > 0xdfff) {
                return fail("a high surrogate alone");
            }
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        }
        appendUtf8(out, code);
        return true;
    }
    bool hex4(uint32_t& code)
    {
        for (int i = 0; i < 4; ++i, ++m_at) {
            if (!more()) {
                return fail("a cut \\u escape");
            }
            const uint8_t c = peek();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return fail("not a hex digit in a \\u escape");
            }
            code = code << 4 | uint32_t(digit);
        }
        return true;
    }
    static void appendUtf8(std::string& out, uint32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xc0 | code >> 6);
            out += char(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += char(0xe0 | code >> 12);
            out += char(0x80 | (code >> 6 & 0x3f));
            out += char(0x80 | (code & 0x3f));
        } else {
            out += char(0xf0 | code >> 18);
            out += char(0x80 | (code >> 12 & 0x3f));
            out += char(0x80 | (code >> 6 & 0x3f));
            out += char(0x80 | (code & 0x3f));
        }
    }

    // One well-formed UTF-8 sequence of two to four bytes (RFC 3629 section 4): decoded,
    // its code point must need that many bytes, be no surrogate and lie within Unicode.
    bool sequence(std::string& out)
    {
        const uint8_t lead = peek();
        const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
        if (length == 0 || lead >= 0xf8) {
            return fail("a byte that begins no UTF-8 sequence");
        }
        if (m_text.size() - m_at < length) {
            return fail("a cut UTF-8 sequence");
        }
        uint32_t code = lead & (0x7f >> length);
        for (size_t i = 1; i < length; ++i) {
            const uint8_t next = uint8_t(m_text[m_at + i]);
            if ((next & 0xc0) != 0x80) {
                return fail("a cut UTF-8 sequence");
            }
            code = code << 6 | (next & 0x3f);
        }
        constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Least[length]) {
            return fail("an overlong UTF-8 sequence");
        }
        if ((code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) {
            return fail("a UTF-8 sequence of no character");
        }
        out.append(m_text.substr(m_at, length));
        m_at += length;
        return true;
    }

    std::string_view m_text;
    size_t m_at = 0;
    std::string m_error;
};

} // namespace

const JsonValue& JsonValue::operator[](std::string_view name) const
{
    for (const JsonValue& member : members) {
        if (member.name == name) {
            return member;
        }
    }
    return NoValue;
}

const JsonValue& JsonValue::operator[](size_t index) const
{
    return index < items.size() ? items[index] : NoValue;
}

bool JsonValue::has(std::string_view name) const
{
    for (const JsonValue& member : members) {
        if (member.name == name) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> JsonValue::names() const
{
    std::vector<std::string> all;
    for (const JsonValue& member : members) {
        all.push_back(member.name);
    }
    return all;
}

std::optional<JsonValue> readJson(std::string_view text, std::string* error)
{
    Reader reader(text);
    JsonValue value;
    if (!reader.document(value)) {
        if (error != nullptr) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    return value;
}
