#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A strict reader of JSON text (RFC 8259), for tests and fuzz targets that read back what
// the JSON writer wrote. It takes exactly one value with whitespace around it and nothing
// else, and refuses what a lenient reader lets by: a string holding bytes that are not
// well-formed UTF-8 (RFC 3629) or a control character, an escape JSON has not got, a lone
// surrogate, a number outside the grammar, an object naming one member twice.

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;               // a String as UTF-8, or a Number as it was written
    std::vector<JsonValue> items;   // Array
    std::vector<JsonValue> members; // Object, in order, each with its name
    std::string name;               // a member's name

    // The member `name` of an object, or a Null value (what a test then sees) without one.
    const JsonValue& operator[](std::string_view name) const;
    // The item `index` of an array, or a Null value.
    const JsonValue& operator[](size_t index) const;
    bool has(std::string_view name) const;
    // The names of an object's members, in order.
    std::vector<std::string> names() const;
};

// The one value `text` holds, or nothing when it is not valid JSON; `error` (when given)
// then says where and why.
std::optional<JsonValue> readJson(std::string_view text, std::string* error = nullptr);
