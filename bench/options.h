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

// The command line of a tool that asks one name a number of times:
// --server ADDRESS [--port 53] --name NAME --count N [--INFLIGHT 5], where INFLIGHT names
// how many questions are in flight at once, and any options of the tool's own.
struct QuestionRun {
    std::string server;
    std::string name;
    long port = 0;     // 1 to 65535
    long count = 0;    // 1 to 1000000
    long inflight = 0; // 1 to 1024
    Options options;   // every value, the tool's own options among them
};

// Reads argv; nullopt (with the reason on standard error) for anything the tool cannot
// run with. `inflightName` is the tool's own name for --INFLIGHT; `more` lists the tool's
// own options, each with its default.
std::optional<QuestionRun> parseQuestionRun(int argc, char** argv, const std::string& inflightName,
                                            const std::map<std::string, std::string>& more = {});
