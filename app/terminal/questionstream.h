#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/question.h"
#include "app/terminal/questionfile.h"

// The lines of one file of questions, read as the run wants its next question: through a
// buffer of a fixed size, so that a file of any length takes the same memory. A line
// longer than MaxQuestionLine is one bad line, whatever its length; the lines after it
// keep their numbers.
class QuestionStream {
public:
    // What next() found.
    enum class Step {
        Question, // a line that asks
        Problem,  // a bad line, or a read that failed
        End,      // the file has ended (or could not be read further)
        Waiting,  // a pipe or a terminal has nothing to read yet
    };

    // Reads `descriptor`, which it closes at its end when it `owns` it; the problems name
    // the file `fileName`.
    QuestionStream(int descriptor, bool owns, std::string fileName, LineDefaults defaults);
    ~QuestionStream();
    QuestionStream(QuestionStream&& other) noexcept;
    QuestionStream& operator=(QuestionStream&&) = delete;
    QuestionStream(const QuestionStream&) = delete;
    QuestionStream& operator=(const QuestionStream&) = delete;

    // Reads on to the next line that asks (its question into `question`) or is bad (its
    // problem into `problem`, "<file>:<line number>: <what>"), or to the file's end. A read
    // that fails is one problem, "cannot read <file>: <the system's words>", and the file
    // ends there. A regular file is read as it comes; a pipe, a socket or a terminal only
    // once it has something to read, Waiting until then, so that the run goes on answering
    // while its writer is slow.
    Step next(AskedQuestion& question, std::string& problem);

    // The descriptor read, for a notifier of its readability while next() says Waiting.
    int descriptor() const { return m_descriptor; }

private:
    // What the line [m_begin, m_begin + length) asks, the line taken; nullopt when it is a
    // line to skip.
    std::optional<Step> takeLine(std::size_t length, AskedQuestion& question, std::string& problem);
    std::string problemAt(const std::string& what) const;

    int m_descriptor;
    bool m_owns;
    bool m_mayWait; // not a regular file: a read could wait for a writer
    const std::string m_fileName;
    const LineDefaults m_defaults;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0; // the bytes read and not yet taken: [m_begin, m_end)
    std::size_t m_end = 0;
    uint64_t m_line = 0;     // the number of the last line taken
    bool m_ended = false;    // no read will give more
    bool m_skipping = false; // the rest of a line too long is passed over up to its LF
};

// Opens the file of questions at `path` ("-": standard input, read from where it stands)
// with the defaults of its lines: nullopt, with the system's words in `reason`, when it
// cannot be opened or is a directory.
std::optional<QuestionStream> openQuestionStream(const std::string& path, LineDefaults defaults,
                                                 std::string& reason);
