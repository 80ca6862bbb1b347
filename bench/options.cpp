#include "bench/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool Options::parse(int argc, char** argv, const std::map<std::string, std::string>& known)
{
    m_values = known;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0 || known.count(arg.substr(2)) == 0 || i + 1 >= argc) {
            std::fprintf(stderr, "%s: unknown or lone argument %s\nusage: %s", argv[0], arg.c_str(),
                         argv[0]);
            for (const auto& [name, fallback] : known) {
                std::fprintf(stderr, " --%s VALUE", name.c_str());
            }
            std::fputc('\n', stderr);
            return false;
        }
        m_values[arg.substr(2)] = argv[i + 1];
    }
    return true;
}

std::optional<QuestionRun> parseQuestionRun(int argc, char** argv, const std::string& inflightName,
                                            const std::map<std::string, std::string>& more)
{
    std::map<std::string, std::string> known = more;
    known.insert(
        {{"server", ""}, {"port", "53"}, {"name", ""}, {"count", ""}, {inflightName, "5"}});
    Options options;
    if (!options.parse(argc, argv, known)) {
        return std::nullopt;
    }
    const std::optional<long> count = options.count("count", 1000000);
    // As many as the terminal form's -j takes.
    const std::optional<long> inflight = options.count(inflightName, 1024);
    const std::optional<long> port = options.count("port", 65535);
    if (!count || !inflight || !port) {
        return std::nullopt;
    }
    return QuestionRun{
        options.text("server"), options.text("name"), *port, *count, *inflight, options};
}

std::optional<long> Options::count(const std::string& name, long max) const
{
    const std::string& value = text(name);
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || number < 1 || number > max) {
        std::fprintf(stderr, "--%s must be a whole number from 1 to %ld, not \"%s\"\n",
                     name.c_str(), max, value.c_str());
        return std::nullopt;
    }
    return number;
}
