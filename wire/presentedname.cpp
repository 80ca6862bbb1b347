#include "wire/presentedname.h"

#include "wire/message.h"
#include "wire/textescape.h"
#include "wire/wirereader.h"

namespace {

constexpr uint16_t MaxNameText = NameTextSize - 1; // what the decoder takes of a name

// The characters of a label that the master-file format gives a meaning (RFC 1035 section
// 5.1): each is written after a backslash.
bool special(uint8_t byte)
{
    switch (byte) {
    case '.':
    case '\\':
    case '"':
    case '(':
    case ')':
    case ';':
    case '@':
    case '$':
        return true;
    default:
        return false;
    }
}

void appendLabel(std::string& out, const uint8_t* label, uint8_t length)
{
    for (uint8_t i = 0; i < length; ++i) {
        const uint8_t byte = label[i];
        if (byte < 0x21 || byte > 0x7e) {
            char escaped[4];
            out.append(escaped, writeDecimalEscape(escaped, byte));
        } else {
            if (special(byte)) {
                out += '\\';
            }
            out += char(byte);
        }
    }
}

} // namespace

bool appendPresentedName(std::string& out, const Message& message, uint16_t at)
{
    WireReader reader(message.bytes, message.size, at);
    // The decoder's bound on a name: its labels and the dots between them fill at most 255
    // characters. A chain of more pointers than there are places below the pointer limit
    // has come back to one of them: a loop, which the decoder refuses too.
    uint32_t length = 0;
    uint32_t pointers = 0;
    bool root = true;
    for (;;) {
        const uint8_t b = reader.u8();
        if (reader.failed()) {
            return false;
        }
        if (b == 0) {
            if (root) {
                out += '.';
            }
            return true;
        }
        if (b <= MaxLabel) {
            length += b + (root ? 0 : 1);
            const uint8_t* label = reader.take(b);
            if (label == nullptr || length > MaxNameText) {
                return false;
            }
            appendLabel(out, label, b);
            out += '.';
            root = false;
            continue;
        }
        // A compression pointer (RFC 1035 section 4.1.4); label types 64..191 are refused.
        const uint16_t target = uint16_t((b & 0x3f) << 8 | reader.u8());
        if (b < 0xc0 || reader.failed() || target >= message.pointerLimit ||
            ++pointers > message.pointerLimit) {
            return false;
        }
        reader.seek(target);
    }
}
