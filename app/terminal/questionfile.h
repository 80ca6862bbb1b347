#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/question.h"
#include "app/terminal/commandline.h"

// A file of questions for the terminal: one "NAME [TYPE] [CLASS]" per line (the type and
// the class in either order, by the words of the command line), words separated by blanks
// or tabs, LF or CR LF line ends. Blank lines and lines whose first word starts with "#"
// are skipped.

// The largest file of questions read: 64 MiB, some millions of questions.
constexpr std::size_t MaxQuestionFileSize = std::size_t(64) << 20;

// The questions of one file, and one line for each bad line of it.
struct FileQuestions {
    std::vector<AskedQuestion> questions;
    // "<file>:<line number>: <what>"; the other lines are still asked.
    std::vector<std::string> problems;
};

// Reads the lines of `text` into `into` as terminalQuestion asks them, their addresses as
// `addresses` says: a line without a type asks for `typeCode` (none: A, PTR for an
// address), one without a class in `qclass`.
// A bad line (more than three words, a word that is neither a type nor a class, two types or
// two classes, a zero byte, a name too long to ask or one the wire cannot carry) adds a
// problem naming `fileName` and its line number.
void readQuestionLines(std::string_view text, std::string_view fileName,
                       std::optional<uint16_t> typeCode, FileQuestions& into,
                       uint16_t qclass = ClassIn,
                       AddressQuestion addresses = AddressQuestion::Typed);

// The whole of the file at `path` ("-": standard input), at most MaxQuestionFileSize
// bytes: its bytes, or nullopt with `reason` saying why it could not be read (the
// system's words, or "larger than 64 MiB"). A regular file is refused by its size before
// anything of it is read; a stream (a pipe, a device) is read until it passes the bound.
std::optional<std::string> readQuestionFile(const std::string& path, std::string& reason);

// How the problems of a file name it: its path, or "standard input" for "-".
std::string questionFileName(const std::string& path);
