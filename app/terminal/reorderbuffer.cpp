#include "app/terminal/reorderbuffer.h"

#include <algorithm>
#include <utility>

ReorderBuffer::ReorderBuffer(std::size_t capacity) : m_slots(std::max<std::size_t>(capacity, 1)) {}

std::size_t ReorderBuffer::room(uint64_t number) const
{
    const uint64_t end = m_next + m_slots.size();
    return number < end ? std::size_t(end - number) : 0;
}

void ReorderBuffer::put(uint64_t number, std::string block, std::string& out)
{
    m_slots[number % m_slots.size()] = std::move(block);
    for (std::optional<std::string>* slot = &m_slots[m_next % m_slots.size()]; slot->has_value();
         slot = &m_slots[m_next % m_slots.size()]) {
        out += **slot;
        // Its memory goes: a long run keeps no more than the blocks waiting now.
        slot->reset();
        ++m_next;
    }
}

void ReorderBuffer::drain(std::string& out)
{
    for (std::size_t i = 0; i < m_slots.size(); ++i, ++m_next) {
        if (std::optional<std::string>& slot = m_slots[m_next % m_slots.size()]) {
            out += *slot;
            slot.reset();
        }
    }
}
