#pragma once

#include <string>

// What `dromble --help` prints: how to call the terminal form, its options, the type
// words, the file format and the exit status.
std::string usageText();

// What `dromble --version` prints: the program's name and version, and a line end.
std::string versionText();
