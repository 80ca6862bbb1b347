#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A writer of JSON text (RFC 8259) that appends to a string: objects, arrays, members,
// strings, numbers and booleans, with the commas between them. Whatever bytes a string is
// given, what is written is valid JSON and valid UTF-8 (RFC 3629): well-formed UTF-8
// sequences stay as they are, and every other byte is written as the escape of the code
// point of its value ("\u00e9" for a lone byte 0xE9). Control characters (below 0x20, DEL
// and the C1 range U+0080..U+009F) are escaped the same way, so no string can move a
// terminal's cursor; '"' and '\' are escaped with a backslash. Nothing is allocated but the
// string's own growth.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The name of the next member of the object being written; its value follows.
    void key(std::string_view name);

    void string(std::string_view bytes);
    void number(uint64_t value);
    // A number written with the fewest digits that read back as `value`, without an
    // exponent; a value that is not finite, which JSON cannot hold, is written as null.
    void number(double value);
    void boolean(bool value);

private:
    // A value or member begins: after another one, a comma comes first.
    void beginItem();

    std::string& m_out;
    bool m_afterItem = false; // an item of the innermost object or array has been written
};

// Appends `bytes` as the body of a JSON string (without its quotes), escaped as
// JsonWriter::string escapes them.
void appendJsonEscaped(std::string& out, std::string_view bytes);
