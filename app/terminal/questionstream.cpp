#include "app/terminal/questionstream.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room for many lines at a time, and always for a whole line that is not too long.
constexpr std::size_t BufferSize = 64 * 1024;
static_assert(BufferSize > MaxQuestionLine + 1);

// True for a descriptor whose reads may wait for a writer: anything but a regular file (a
// block device reads at once too, but is no place for questions).
bool mayWait(int descriptor)
{
    struct stat info {};
    return ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode);
}

// True when a read of `descriptor` would not wait: data, its end or an error is there.
bool readable(int descriptor)
{
    pollfd ready{descriptor, POLLIN, 0};
    int result = 0;
    do {
        result = ::poll(&ready, 1, 0);
    } while (result < 0 && errno == EINTR);
    return result != 0;
}

} // namespace

QuestionStream::QuestionStream(int descriptor, bool owns, std::string fileName,
                               LineDefaults defaults)
    : m_descriptor(descriptor), m_owns(owns), m_mayWait(mayWait(descriptor)),
      m_fileName(std::move(fileName)), m_defaults(defaults),
      m_buffer(std::make_unique<char[]>(BufferSize))
{
}

QuestionStream::~QuestionStream()
{
    if (m_owns && m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

QuestionStream::QuestionStream(QuestionStream&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_owns(other.m_owns),
      m_mayWait(other.m_mayWait), m_fileName(other.m_fileName), m_defaults(other.m_defaults),
      m_buffer(std::move(other.m_buffer)), m_begin(other.m_begin), m_end(other.m_end),
      m_line(other.m_line), m_ended(other.m_ended), m_skipping(other.m_skipping)
{
}

std::string QuestionStream::problemAt(const std::string& what) const
{
    return m_fileName + ":" + std::to_string(m_line) + ": " + what;
}

std::optional<QuestionStream::Step>
QuestionStream::takeLine(std::size_t length, AskedQuestion& question, std::string& problem)
{
    const std::string_view line(m_buffer.get() + m_begin, length);
    m_begin += length;
    if (std::exchange(m_skipping, false)) {
        return std::nullopt; // the tail of a line already told as too long
    }
    ++m_line;
    if (length > MaxQuestionLine) {
        problem = problemAt("longer than " + std::to_string(MaxQuestionLine) + " bytes");
        return Step::Problem;
    }
    LineQuestion read = readQuestionLine(line, m_defaults);
    if (read.question) {
        question = std::move(*read.question);
        return Step::Question;
    }
    if (!read.problem.empty()) {
        problem = problemAt(read.problem);
        return Step::Problem;
    }
    return std::nullopt;
}

QuestionStream::Step QuestionStream::next(AskedQuestion& question, std::string& problem)
{
    for (;;) {
        const char* const start = m_buffer.get() + m_begin;
        if (const void* feed = std::memchr(start, '\n', m_end - m_begin)) {
            const auto length = std::size_t(static_cast<const char*>(feed) - start);
            const std::optional<Step> step = takeLine(length, question, problem);
            ++m_begin; // the LF
            if (step) {
                return *step;
            }
            continue;
        }
        const std::size_t pending = m_end - m_begin;
        if (m_ended) {
            // The last line, without an LF.
            const std::optional<Step> step =
                pending != 0 ? takeLine(pending, question, problem) : std::nullopt;
            if (step) {
                return *step;
            }
            m_skipping = false;
            return Step::End;
        }
        if (pending > MaxQuestionLine) {
            // Too long whatever follows: told once now, its bytes passed over as they come.
            m_begin = m_end = 0;
            if (!std::exchange(m_skipping, true)) {
                ++m_line;
                problem = problemAt("longer than " + std::to_string(MaxQuestionLine) + " bytes");
                return Step::Problem;
            }
        }
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        // A poll that fails lets the read report why.
        if (m_mayWait && !readable(m_descriptor)) {
            return Step::Waiting;
        }
        ssize_t got = 0;
        do {
            got = ::read(m_descriptor, m_buffer.get() + m_end, BufferSize - m_end);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            m_ended = true;
            m_begin = m_end = 0;
            problem = "cannot read " + m_fileName + ": " + std::strerror(errno);
            return Step::Problem;
        }
        m_ended = got == 0;
        m_end += std::size_t(got);
    }
}

std::optional<QuestionStream> openQuestionStream(const std::string& path, LineDefaults defaults,
                                                 std::string& reason)
{
    const bool standardInput = path == "-";
    const int descriptor =
        standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    QuestionStream stream(descriptor, !standardInput, questionFileName(path), defaults);
    // A directory opens, and fails only at its first read: it is refused here, as a file
    // that cannot be read, before anything is sent.
    if (struct stat info{}; ::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
        return std::nullopt;
    }
    return stream;
}
