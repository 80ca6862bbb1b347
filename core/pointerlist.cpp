#include "core/pointerlist.h"

#include <cstdlib>
#include <cstring>

namespace {

CollectSeams installed;

// Grows, shrinks or makes an element array: the installed seam, else std::realloc.
void* reallocate(void* block, std::size_t bytes)
{
    return installed.reallocate != nullptr ? installed.reallocate(block, bytes)
                                           : std::realloc(block, bytes);
}

} // namespace

void installCollectSeams(const CollectSeams& seams)
{
    installed = seams;
}

PointerList::PointerList(int16_t initialCapacity)
{
    if (initialCapacity > 0) {
        reserve(initialCapacity);
    }
}

PointerList::~PointerList()
{
    while (cursors != nullptr) {
        ListCursor* cursor = cursors;
        cursors = cursor->link;
        cursor->position = ListCursor::Detached;
        cursor->link = nullptr;
    }
    std::free(items);
    items = nullptr;
    capacity = 0;
    count = 0;
}

int PointerList::reserve(int16_t n)
{
    if (n < 0) {
        return 0;
    }
    if (int32_t(count) + n <= capacity) {
        return 1;
    }
    // A list that grows one element at a time grows in steps of five entries; the last
    // step stops at MaxEntries, so that such a list, too, holds every entry a count reaches.
    // A request to grow past MaxEntries is treated like an allocation that failed.
    const int32_t step = int32_t(count) + (n == 1 ? 5 : n);
    const int32_t wanted = n == 1 && step > MaxEntries ? MaxEntries : step;
    void* grown = int32_t(count) + n <= MaxEntries && wanted <= MaxEntries
                      ? reallocate(items, std::size_t(wanted) * sizeof(void*))
                      : nullptr;
    if (grown == nullptr) {
        failed = 1;
        return 0;
    }
    items = static_cast<void**>(grown);
    capacity = int16_t(wanted);
    return 1;
}

int16_t PointerList::append(void* element)
{
    return insert(element, count);
}

int16_t PointerList::insert(void* element, int16_t index)
{
    if (!reserve(1)) {
        return -1;
    }
    if (index < 0 || index > count) {
        index = count;
    }
    if (index < count) {
        std::memmove(items + index + 1, items + index, std::size_t(count - index) * sizeof(void*));
        adjustCursors(index, +1);
    }
    items[index] = element;
    ++count;
    return index;
}

int16_t PointerList::remove(void* element)
{
    const int16_t i = find(element);
    if (i < 0) {
        return -1;
    }
    --count;
    if (i < count) {
        std::memmove(items + i, items + i + 1, std::size_t(count - i) * sizeof(void*));
    }
    adjustCursors(i, -1);
    return i;
}

int16_t PointerList::find(const void* element) const
{
    for (int16_t i = 0; i < count; ++i) {
        if (items[i] == element) {
            return i;
        }
    }
    return -1;
}

void* PointerList::removeFirst()
{
    if (count == 0) {
        return nullptr;
    }
    void* first = items[0];
    --count;
    std::memmove(items, items + 1, std::size_t(count) * sizeof(void*));
    adjustCursors(0, -1);
    return first;
}

PointerList& PointerList::assign(const PointerList& other)
{
    if (&other == this) {
        return *this;
    }
    // Every walk over this list starts again from its beginning. (Shifting the positions
    // by -count would leave a backward cursor that stands at count on 0, ending its walk.)
    for (ListCursor* cursor = cursors; cursor != nullptr; cursor = cursor->link) {
        cursor->position = ListCursor::BeforeFirst;
    }
    std::free(items);
    items = nullptr;
    capacity = 0;
    count = 0;
    if (other.items == nullptr || other.capacity == 0) {
        return *this;
    }
    void* copy = reallocate(nullptr, std::size_t(other.capacity) * sizeof(void*));
    if (copy == nullptr) {
        // Without an array the list must not claim elements: it stays empty.
        failed = 1;
        return *this;
    }
    items = static_cast<void**>(copy);
    std::memcpy(items, other.items, std::size_t(other.count) * sizeof(void*));
    capacity = other.capacity;
    count = other.count;
    return *this;
}

void PointerList::adjustCursors(int16_t changePoint, int16_t delta)
{
    for (ListCursor* cursor = cursors; cursor != nullptr; cursor = cursor->link) {
        if (cursor->position < 0 || cursor->position < changePoint) {
            continue;
        }
        int16_t moved = int16_t(cursor->position + delta);
        if (moved < changePoint) {
            // Its element was removed. A forward walk goes on with the element that followed
            // it, now at changePoint; a backward walk with the one that preceded it, at
            // changePoint - 1, which is where a backward step from changePoint lands.
            moved = int16_t(cursor->backward ? changePoint : changePoint - 1);
        }
        cursor->position = moved;
    }
}

ListCursor::ListCursor(PointerList& walked, int16_t walkBackward)
    : link(walked.cursors), list(&walked), backward(walkBackward)
{
    walked.cursors = this;
}

ListCursor::ListCursor(PointerList& walked, void* element, int16_t walkBackward)
    : ListCursor(walked, walkBackward)
{
    positionAt(element);
}

ListCursor::~ListCursor()
{
    if (position == Detached) {
        return;
    }
    for (ListCursor** slot = &list->cursors; *slot != nullptr; slot = &(*slot)->link) {
        if (*slot == this) {
            *slot = link;
            return;
        }
    }
}

int ListCursor::positionAt(void* element)
{
    if (position == Detached) {
        return 0;
    }
    position = list->find(element);
    if (position >= 0) {
        return 1;
    }
    // Not found: the next step starts the walk from its first element.
    position = backward ? list->count : BeforeFirst;
    return 0;
}

void* ListCursor::next()
{
    if (position == Detached || list->count == 0) {
        return nullptr;
    }
    if (!backward) {
        if (position >= list->count - 1) {
            position = BeforeFirst;
            return nullptr;
        }
        ++position;
        return list->items[position];
    }
    int16_t q = position == BeforeFirst ? list->count : position;
    if (q > list->count) {
        q = list->count;
    }
    if (q <= 0) {
        position = BeforeFirst;
        return nullptr;
    }
    position = int16_t(q - 1);
    return list->items[position];
}
