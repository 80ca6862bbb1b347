#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The type words of the terminal: the mnemonic in brackets at the end of each Type list
// row's label ("Mail Exchange (MX)": MX), and ANY for ALL, matched without regard to ASCII
// case.

// The Type list row of `word`, or -1 when it is no type word.
int16_t typeRowOfWord(std::string_view word);

// The mnemonic of a row: the text in the brackets of its label.
std::string_view typeWordOf(int16_t row);

// Every type word in the Type list's order, joined by spaces, then "ANY".
std::string typeWordList();
