#pragma once

#include <string_view>

// The case of texts held as bytes (UTF-8 from the widgets, anything from files and
// replies): only the ASCII letters have a case; every other byte is itself.

// The byte with "A" to "Z" turned into "a" to "z".
char asciiLower(char c);

// True when both texts are equal once their ASCII letters are compared in lower case.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
