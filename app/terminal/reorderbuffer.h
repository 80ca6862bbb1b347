#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// --ordered: the blocks of a run's questions in the order the questions were read, while
// the questions run in parallel and complete in any order. A question's number is its
// place in that order, from 0. A block that completes before an earlier one waits here,
// as its text only; the run starts a question only while room() lets it, so that the
// questions in flight and the blocks waiting for an earlier one stay within `capacity`.
class ReorderBuffer {
public:
    explicit ReorderBuffer(std::size_t capacity);

    // How many questions from `number` on may start: those within `capacity` of the oldest
    // one whose block has not been handed on yet.
    std::size_t room(uint64_t number) const;
    // Takes the block of question `number` (one room() let start, once), and appends to
    // `out` every block that is next in order now.
    void put(uint64_t number, std::string block, std::string& out);
    // Appends the blocks still waiting to `out`, in order, for a run that ends before some
    // earlier question did.
    void drain(std::string& out);

private:
    // Indexed by the question's number modulo the capacity.
    std::vector<std::optional<std::string>> m_slots;
    uint64_t m_next = 0; // the question whose block goes out next
};
