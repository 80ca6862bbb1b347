#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/sinks.h"
#include "core/tracestream.h"
#include "wire/classiclines.h"
#include "wire/codec.h"

// Stands in for the main dialog while a fuzz target runs and aborts on any text that
// a reply could use to forge output: a line holding a control byte other than tab, or
// DEL, or longer than it can be (a trace line's buffer; for a transcript line, the longest
// record line of a type of today, with its terminating zero); an offered name holding any
// control byte.
class CheckingSinks final : public OutputSinks {
public:
    static constexpr size_t LongestTranscriptLine = LongestRecordLine + 1;

    void traceLine(const char* text) override { check(text, TraceStream::BufferSize, true); }
    void transcriptLine(const char* text) override { check(text, LongestTranscriptLine, true); }
    void offerNameServer(const char* name) override { check(name, NameTextSize, false); }

    // Aborts unless text is terminated within `bound` bytes and printable.
    static void check(const char* text, size_t bound, bool tabAllowed)
    {
        if (text == nullptr || std::memchr(text, 0, bound) == nullptr) {
            std::abort();
        }
        for (const char* c = text; *c != '\0'; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if ((byte < 32 && !(tabAllowed && byte == '\t')) || byte == 127) {
                std::abort();
            }
        }
    }

    // Aborts unless every line and every offered name of a reply's classic lines passes
    // the checks of the lines and names the sinks are given.
    static void checkLines(const ClassicLines& shown)
    {
        for (const std::string& line : shown.lines) {
            check(line.c_str(), LongestTranscriptLine, true);
        }
        for (const std::string& name : shown.nameServers) {
            check(name.c_str(), NameTextSize, false);
        }
    }

private:
    ScopedSinks m_installed{*this};
};
