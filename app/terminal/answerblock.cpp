#include "app/terminal/answerblock.h"

#include <vector>

#include "dns/answertext.h"

void appendTerminalLine(std::string& out, std::string_view line)
{
    for (std::size_t feed; (feed = line.find("\r\n")) != std::string_view::npos;) {
        out.append(line.substr(0, feed)).push_back('\n');
        line.remove_prefix(feed + 2);
    }
    out.append(line).push_back('\n');
}

int16_t appendAnswerBlock(std::string& out, Presentation presentation, const AskedQuestion& asked,
                          const QueryAnswer& answer, std::span<const std::string> notes)
{
    // A converted name's IDNA line goes before the notes said in flight.
    std::vector<std::string> withIdna;
    if (presentation != Presentation::Classic && !asked.unicodeName.empty()) {
        withIdna.push_back(idnaNoteLine(asked));
        withIdna.insert(withIdna.end(), notes.begin(), notes.end());
        notes = withIdna;
    }
    switch (presentation) {
    case Presentation::Classic:
        appendTerminalLine(out, queryLine(asked));
        for (const std::string& note : notes) {
            appendTerminalLine(out, note);
        }
        for (const std::string& line : answer.classic.lines) {
            appendTerminalLine(out, line);
        }
        appendTerminalLine(out, completeLine(answer.code, asked.name.c_str()));
        return answer.code;
    case Presentation::Full: {
        const int16_t code = appendFullPresentation(out, answer, notes, "\n");
        out.push_back('\n');
        return code;
    }
    case Presentation::Short:
        return appendShortPresentation(out, answer, "\n");
    case Presentation::Json:
        return appendJsonPresentation(out, {asked.name, asked.typeCode, asked.qclass}, answer,
                                      notes);
    }
    return answer.code;
}
