#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/question.h"

// A file of questions named with -f, and the type its lines ask for when they name none.
struct QuestionFile {
    std::string path;  // "-": standard input
    uint16_t typeCode; // what its lines without a type ask for
};

// What the terminal's command line asks for.
struct CommandLine {
    enum class Action { Lookup, Help, Version };
    Action action = Action::Lookup;
    std::optional<std::string> server;    // the text after the last "@"
    uint16_t inFlight = 0;                // -j: questions in flight; 0: MaxResolvers
    std::vector<AskedQuestion> questions; // the command line's own, in the order given
    std::vector<QuestionFile> files;      // in the order given
    // Set: the words are a usage error, and this is its one line (without "dromble: ").
    std::string error;
};

// The most questions in flight that -j accepts.
constexpr uint16_t MaxInFlight = 1024;
// The type of a name that is given none, as other DNS tools ask: A.
constexpr uint16_t DefaultTypeCode = 1;

// Reads the words after the program's name, in any order: options (-t TYPE, -j N,
// -f FILE, each also with its value attached; -h, --help, --version), "@SERVER", names
// and type words. A type word sets the type of the latest name while that name has none
// of its own yet, otherwise that of the next name; -t sets the type of every later name
// and -f file. A name is taken as asked (an address under its reversed name) and checked
// for its labels and its length on the wire (unaskableNameLine). The words are read in order up to
// the first error, --help or --version. With no name and no file, that is an error too.
CommandLine parseCommandLine(const std::vector<std::string>& words);
