#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Where the transcript is shown: the read-only results box of the main dialog.
class ResultsView {
public:
    // Shows the transcript, whose whole text is now `text`, with its end visible. Since
    // the previous call its first `dropped` bytes of then have gone (more than it held
    // then when lines added since were dropped too); everything else of `text` is new.
    virtual void showText(std::string_view text, std::size_t dropped) = 0;

protected:
    ~ResultsView() = default;
};

// The text of the results box: at most Capacity characters, each line ending in CR LF,
// the oldest whole lines dropped first when a new line needs room. The buffer is fixed
// in size; appending a line allocates nothing.
class Transcript {
public:
    static constexpr std::size_t Capacity = 10000;

    explicit Transcript(ResultsView& view);
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // Writes `text` to the debug log, makes room, then appends `text` and CR LF. A text
    // that cannot fit even in an empty transcript keeps only its start there (the log
    // still receives all of it).
    void append(const char* text);
    // The same without the debug log: for a line the log holds in another form (the full
    // presentation of a reply, whose classic lines go to the log).
    void appendUnlogged(std::string_view text);
    // Empties the transcript; the next show tells the view that all it held has gone.
    void clear();
    // Puts the transcript into the results view, scrolled to its end, with what has
    // been dropped from its front since the last show.
    void show();
    // The current transcript, without the terminating zero.
    std::string_view text() const { return {m_buffer.data(), m_length}; }

private:
    ResultsView& m_view;
    std::size_t m_length = 0;
    std::size_t m_droppedSinceShow = 0;
    std::array<char, Capacity + 1> m_buffer{};
};
