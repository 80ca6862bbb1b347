#pragma once

#include <cstddef>
#include <string_view>

// Small helpers for texts held as bytes (UTF-8 from the widgets, anything from files
// and replies); their case is core/asciicase.h's.

// The length of the longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence, so a cut text never leaves half a character behind.
std::size_t utf8PrefixLength(std::string_view text, std::size_t limit);

// `text` without the blanks (space, tab, CR, VT, FF) at its ends: what the settings file
// keeps of a value, and so what a typed name server stands for.
std::string_view trimmedBlanks(std::string_view text);

// The next word of `line` from `at` on, words being separated by spaces and tabs (as in
// the lines of the resolver configuration and of a file of questions); `at` is left just
// after it. Empty at the line's end.
std::string_view nextWord(std::string_view line, std::size_t& at);
