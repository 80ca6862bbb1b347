#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

// A stream into memory (open_memstream) that stands in for standard output or standard
// error, and what has been written to it.
class MemStream {
public:
    MemStream() : m_file(::open_memstream(&m_buffer, &m_size)) {}
    ~MemStream()
    {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
        std::free(m_buffer);
    }
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;

    std::FILE* file() const { return m_file; }
    // Everything written so far.
    std::string text()
    {
        std::fflush(m_file);
        return m_buffer != nullptr ? std::string(m_buffer, m_size) : std::string();
    }
    // What has been written since the last call.
    std::string fresh()
    {
        const std::string all = text();
        const std::string added = all.substr(m_taken);
        m_taken = all.size();
        return added;
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
    std::size_t m_taken = 0;
};
