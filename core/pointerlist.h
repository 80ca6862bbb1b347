#pragma once

#include <cstddef>
#include <cstdint>

class ListCursor;

// Test seam: the allocator of the lists' element arrays, which tests replace to meet an
// exhausted heap; the program never installs one.
struct CollectSeams {
    // Runs in place of std::realloc (same contract); null: std::realloc.
    void* (*reallocate)(void* block, std::size_t bytes) = nullptr;
};
// Replaces every seam of the lists; installCollectSeams({}) restores std::realloc.
void installCollectSeams(const CollectSeams& seams);

// A growable array of object pointers: the registries of live objects (services,
// timers, sockets, resolvers, queries). The list never owns, copies or frees what
// its elements point to. Every registered ListCursor is told about insertions and
// removals, so a walk may add or remove elements (the current one included)
// without skipping, repeating or running past the end.
class PointerList {
public:
    // Indices are signed 16-bit: a list never holds more elements than this.
    static constexpr int16_t MaxEntries = INT16_MAX;

    explicit PointerList(int16_t initialCapacity = 0);
    // Detaches every registered cursor, then frees the element array.
    ~PointerList();
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    // Makes room for n more elements; 1 when there is room, 0 when the allocation failed.
    int reserve(int16_t n);
    // Stores the element at the end; its index, or -1 when no room could be made.
    int16_t append(void* element);
    // Stores the element at index (below 0 or above count: at the end) and adjusts
    // the cursors; the index used, or -1 when no room could be made.
    int16_t insert(void* element, int16_t index);
    // Removes the first element equal to the argument; its old index, or -1.
    int16_t remove(void* element);
    // Index of the first element equal to the argument, or -1.
    int16_t find(const void* element) const;
    // Takes the element at index 0 out of the list; null when the list is empty.
    void* removeFirst();
    // Becomes a copy of the other list's elements; registered cursors start again.
    PointerList& assign(const PointerList& other);

    void** items = nullptr;        // null until an array has been allocated
    int16_t capacity = 0;          // entries the array can hold
    int16_t count = 0;             // elements, in entries 0..count-1
    int16_t failed = 0;            // 1 once an allocation has failed; never cleared
    ListCursor* cursors = nullptr; // head of the chain of registered cursors

private:
    friend class ListCursor;
    void adjustCursors(int16_t changePoint, int16_t delta);
};

// A walk over a PointerList that registers itself with the list, so that it keeps
// its place while the walk's body inserts or removes elements. A cursor whose list
// has been destroyed is detached: it returns null and changes nothing.
class ListCursor {
public:
    static constexpr int16_t BeforeFirst = -1;
    static constexpr int16_t Detached = -2;

    explicit ListCursor(PointerList& list, int16_t backward = 0);
    // Registers, then stands on the element (see positionAt).
    ListCursor(PointerList& list, void* element, int16_t backward = 0);
    ~ListCursor();
    ListCursor(const ListCursor&) = delete;
    ListCursor& operator=(const ListCursor&) = delete;

    // Stands on the element: 1 when it is in the list, else 0 (and the next step
    // starts the walk from its beginning).
    int positionAt(void* element);
    // The next element of the walk, or null at its end (a further call starts again).
    void* next();

    ListCursor* link = nullptr;  // next cursor in the list's chain
    PointerList* list = nullptr; // the list it walks
    int16_t position = BeforeFirst;
    int16_t backward = 0;
};
