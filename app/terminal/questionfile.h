#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/question.h"
#include "app/terminal/commandline.h"

// A file of questions for the terminal: one "NAME [TYPE] [CLASS]" per line (the type and
// the class in either order, by the words of the command line), words separated by blanks
// or tabs, LF or CR LF line ends. Blank lines and lines whose first word starts with "#"
// are skipped.

// The longest line of a file of questions, in bytes before its LF: a name takes at most
// 253 characters (more as escapes), so anything near this is no question.
constexpr std::size_t MaxQuestionLine = 4096;

// What the lines of a file ask for when they say nothing, and how they ask an address: a
// line without a type asks for `typeCode` (none: A, PTR for an address), one without a
// class in `qclass`.
struct LineDefaults {
    std::optional<uint16_t> typeCode;
    uint16_t qclass = ClassIn;
    AddressQuestion addresses = AddressQuestion::Typed;
};

// What one line asks: a question, nothing (a blank line or a comment), or why it is bad.
struct LineQuestion {
    std::optional<AskedQuestion> question;
    std::string problem; // set for a bad line
};

// Reads one line, without its LF (a CR before it is dropped), as terminalQuestion asks a
// name. A bad line: more than three words, a word that is neither a type nor a class, two
// types or two classes, a zero byte, a name too long to ask or one the wire cannot carry.
LineQuestion readQuestionLine(std::string_view line, const LineDefaults& defaults);

// How the problems of a file name it: its path, or "standard input" for "-".
std::string questionFileName(const std::string& path);
