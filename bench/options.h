#pragma once

#include <map>
#include <optional>
#include <string>

// The command line of a benchmark tool: every argument is a pair "--name value".
class Options {
public:
    // Reads argv; false (with the reason on standard error) for a lone or unknown name.
    // `known` lists the names the tool takes, each with its default ("" for none).
    bool parse(int argc, char** argv, const std::map<std::string, std::string>& known);

    // The value given for `name`, or its default.
    const std::string& text(const std::string& name) const { return m_values.at(name); }
    // The value as a whole number from 1 to `max`; nullopt (with the reason on standard
    // error) for anything else.
    std::optional<long> count(const std::string& name, long max) const;

private:
    std::map<std::string, std::string> m_values;
};
