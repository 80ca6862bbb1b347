#include "core/pointerlist.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Distinct addresses to store: the list never touches what its elements point to.
std::array<int, 16> objects{};
void* obj(int i)
{
    return &objects[std::size_t(i)];
}
void* const A = obj(0);
void* const B = obj(1);
void* const C = obj(2);
void* const D = obj(3);
void* const E = obj(4);
void* const X = obj(10);
void* const Missing = obj(15);

void fill(PointerList& list, std::initializer_list<void*> elements)
{
    for (void* element : elements) {
        ASSERT_GE(list.insert(element, -1), 0);
    }
}

std::vector<void*> contents(const PointerList& list)
{
    return std::vector<void*>(list.items, list.items + list.count);
}

// A walk that calls `body` after each step; stops after 64 steps so that a walk that
// repeats elements fails instead of hanging.
using WalkBody = std::function<void(PointerList&, void* current)>;
std::vector<void*> walk(PointerList& list, int16_t backward, const WalkBody& body)
{
    std::vector<void*> visited;
    ListCursor cursor(list, backward);
    while (void* element = cursor.next()) {
        visited.push_back(element);
        if (visited.size() == 64) {
            break;
        }
        body(list, element);
    }
    return visited;
}

// Replaces the allocator of element arrays for one scope, then restores std::realloc.
class AllocatorOverride {
public:
    explicit AllocatorOverride(void* (*allocator)(void*, std::size_t))
    {
        installCollectSeams({.reallocate = allocator});
    }
    ~AllocatorOverride() { installCollectSeams({}); }
    AllocatorOverride(const AllocatorOverride&) = delete;
    AllocatorOverride& operator=(const AllocatorOverride&) = delete;
};

void* exhaustedHeap(void*, std::size_t)
{
    return nullptr;
}

TEST(PointerListGrowth, NewListHasNoArray)
{
    PointerList list;
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.failed, 0);
    EXPECT_EQ(list.cursors, nullptr);
}

TEST(PointerListGrowth, OneElementAtATimeGrowsInStepsOfFive)
{
    struct Case {
        int elements;
        int16_t capacity;
    };
    for (const Case& c : {Case{1, 5}, Case{5, 5}, Case{6, 10}, Case{10, 10}, Case{11, 15}}) {
        SCOPED_TRACE(c.elements);
        PointerList list;
        std::vector<void*> expected;
        for (int i = 0; i < c.elements; ++i) {
            EXPECT_EQ(list.insert(obj(i), -1), i);
            expected.push_back(obj(i));
        }
        EXPECT_EQ(list.capacity, c.capacity);
        EXPECT_EQ(contents(list), expected);
    }
}

TEST(PointerListGrowth, InitialCapacity)
{
    struct Case {
        int16_t initial;
        int16_t capacity;
        int16_t afterNextGrowth; // capacity once one element more than it holds is added
    };
    for (const Case& c : {Case{0, 0, 5}, Case{-3, 0, 5}, Case{1, 5, 10}, Case{3, 3, 8}}) {
        SCOPED_TRACE(c.initial);
        PointerList list(c.initial);
        EXPECT_EQ(list.capacity, c.capacity);
        EXPECT_EQ(list.items == nullptr, c.capacity == 0);
        EXPECT_EQ(list.count, 0);
        for (int i = 0; i <= c.capacity; ++i) {
            ASSERT_EQ(list.insert(obj(i), -1), i);
        }
        EXPECT_EQ(list.capacity, c.afterNextGrowth);
    }
}

TEST(PointerListGrowth, ReserveOfSeveralEntriesAddsExactlyThoseBeyondTheCount)
{
    PointerList list;
    fill(list, {A, B});
    ASSERT_EQ(list.capacity, 5);
    EXPECT_EQ(list.reserve(3), 1); // 2 + 3 fit
    EXPECT_EQ(list.capacity, 5);
    EXPECT_EQ(list.reserve(4), 1);
    EXPECT_EQ(list.capacity, 6);
    EXPECT_EQ(list.reserve(7), 1);
    EXPECT_EQ(list.capacity, 9);
    EXPECT_EQ(contents(list), (std::vector<void*>{A, B}));
}

TEST(PointerListInsert, IndexOutsideTheListAddsAtTheEnd)
{
    for (int16_t index : {int16_t(-1), int16_t(-32768), int16_t(2), int16_t(3), int16_t(32767)}) {
        SCOPED_TRACE(index);
        PointerList list;
        fill(list, {A, B});
        ListCursor cursor(list);
        ASSERT_EQ(cursor.next(), A);
        EXPECT_EQ(list.insert(X, index), 2);
        EXPECT_EQ(contents(list), (std::vector<void*>{A, B, X}));
        EXPECT_EQ(cursor.position, 0);
        EXPECT_EQ(cursor.next(), B);
        EXPECT_EQ(cursor.next(), X);
    }
}

TEST(PointerListInsert, InsertKeepsTheOrderAndAppendAddsAtTheEnd)
{
    PointerList list;
    fill(list, {A, B});
    EXPECT_EQ(list.insert(X, 1), 1);
    EXPECT_EQ(list.insert(C, 0), 0);
    EXPECT_EQ(list.append(D), 4);
    EXPECT_EQ(contents(list), (std::vector<void*>{C, A, X, B, D}));
}

// Inserting before the cursor's element moves the cursor with its element.
TEST(PointerListCursor, InsertionBeforeTheCursorKeepsItsElement)
{
    PointerList list;
    fill(list, {B, C});
    ListCursor cursor(list);
    ASSERT_EQ(cursor.next(), B);
    EXPECT_EQ(list.insert(X, 0), 0);
    EXPECT_EQ(contents(list), (std::vector<void*>{X, B, C}));
    EXPECT_EQ(cursor.position, 1);
    EXPECT_EQ(cursor.next(), C);
    EXPECT_EQ(cursor.next(), nullptr);
}

TEST(PointerListCursor, RemovingTheFirstElementUnderTheCursorStartsBeforeTheNewFirst)
{
    PointerList list;
    fill(list, {A, B, C});
    ListCursor cursor(list);
    ASSERT_EQ(cursor.next(), A);
    EXPECT_EQ(list.remove(A), 0);
    EXPECT_EQ(cursor.position, ListCursor::BeforeFirst);
    EXPECT_EQ(cursor.next(), B);
}

// Each case walks [A, B, C, D] (or the list it names) and changes the list from inside
// the walk; the walk must visit every element it has not passed exactly once.
TEST(PointerListCursor, WalksSurviveChangesMadeInsideThem)
{
    struct Case {
        const char* name;
        std::vector<void*> initial;
        int16_t backward;
        WalkBody body;
        std::vector<void*> visited;
        std::vector<void*> remaining;
    };
    auto at = [](void* when, std::function<void(PointerList&)> change) {
        return [when, change](PointerList& list, void* current) {
            if (current == when) {
                change(list);
            }
        };
    };
    auto removeAll = [](PointerList& list) {
        while (list.removeFirst() != nullptr) {
        }
    };
    auto removeCurrent = [](PointerList& list, void* current) { list.remove(current); };
    const std::vector<void*> abcd{A, B, C, D};
    const std::vector<Case> cases{
        {"no change", abcd, 0, [](PointerList&, void*) {}, abcd, abcd},
        {"remove the current element",
         abcd,
         0,
         at(B, [](PointerList& l) { l.remove(B); }),
         abcd,
         {A, C, D}},
        {"remove an earlier element",
         abcd,
         0,
         at(C, [](PointerList& l) { l.remove(A); }),
         abcd,
         {B, C, D}},
        {"remove a later element",
         abcd,
         0,
         at(A, [](PointerList& l) { l.remove(C); }),
         {A, B, D},
         {A, B, D}},
        {"remove the current and the previous element",
         abcd,
         0,
         at(C,
            [](PointerList& l) {
                l.remove(B);
                l.remove(C);
            }),
         abcd,
         {A, D}},
        {"remove the first element from a later one",
         abcd,
         0,
         at(C, [](PointerList& l) { l.removeFirst(); }),
         abcd,
         {B, C, D}},
        {"remove each element as it is visited", abcd, 0, removeCurrent, abcd, {}},
        {"remove every element at the first step", abcd, 0, at(A, removeAll), {A}, {}},
        {"remove every element at the last step", abcd, 0, at(D, removeAll), abcd, {}},
        {"insert before the cursor",
         {B, C},
         0,
         at(B, [](PointerList& l) { l.insert(X, 0); }),
         {B, C},
         {X, B, C}},
        {"insert at the cursor's index",
         abcd,
         0,
         at(B, [](PointerList& l) { l.insert(X, 1); }),
         abcd,
         {A, X, B, C, D}},
        {"insert after the cursor",
         abcd,
         0,
         at(A, [](PointerList& l) { l.insert(X, 2); }),
         {A, B, X, C, D},
         {A, B, X, C, D}},
        {"append at the last step",
         abcd,
         0,
         at(D, [](PointerList& l) { l.append(X); }),
         {A, B, C, D, X},
         {A, B, C, D, X}},
        {"backward, no change", abcd, 1, [](PointerList&, void*) {}, {D, C, B, A}, abcd},
        {"backward, remove the current element",
         abcd,
         1,
         at(C, [](PointerList& l) { l.remove(C); }),
         {D, C, B, A},
         {A, B, D}},
        {"backward, remove the last element while on it",
         abcd,
         1,
         at(D, [](PointerList& l) { l.remove(D); }),
         {D, C, B, A},
         {A, B, C}},
        {"backward, remove the first element while on it",
         abcd,
         1,
         at(A, [](PointerList& l) { l.remove(A); }),
         {D, C, B, A},
         {B, C, D}},
        {"backward, remove each element as it is visited",
         abcd,
         1,
         removeCurrent,
         {D, C, B, A},
         {}},
        {"backward, remove an element not reached yet",
         abcd,
         1,
         at(C, [](PointerList& l) { l.remove(A); }),
         {D, C, B},
         {B, C, D}},
        {"backward, remove an element already passed",
         abcd,
         1,
         at(B, [](PointerList& l) { l.remove(D); }),
         {D, C, B, A},
         {A, B, C}},
        {"backward, insert at the front",
         abcd,
         1,
         at(B, [](PointerList& l) { l.insert(X, 0); }),
         {D, C, B, A, X},
         {X, A, B, C, D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerList list;
        for (void* element : c.initial) {
            list.insert(element, -1);
        }
        EXPECT_EQ(walk(list, c.backward, c.body), c.visited);
        EXPECT_EQ(contents(list), c.remaining);
        EXPECT_EQ(list.cursors, nullptr);
    }
}

TEST(PointerListCursor, EveryRegisteredCursorIsAdjusted)
{
    PointerList list;
    fill(list, {A, B, C, D, E});
    ListCursor outer(list);
    ASSERT_EQ(outer.next(), A);
    ASSERT_EQ(outer.next(), B);
    {
        ListCursor inner(list);
        for (int i = 0; i < 4; ++i) {
            inner.next();
        }
        ASSERT_EQ(inner.position, 3); // on D
        EXPECT_EQ(list.remove(B), 1);
        EXPECT_EQ(inner.next(), E);
    }
    EXPECT_EQ(list.cursors, &outer);
    EXPECT_EQ(outer.next(), C);
}

TEST(PointerListCursor, CursorsLeaveTheChainInAnyOrder)
{
    PointerList list;
    fill(list, {A, B, C});
    auto first = std::make_unique<ListCursor>(list);
    auto second = std::make_unique<ListCursor>(list);
    auto third = std::make_unique<ListCursor>(list);
    EXPECT_EQ(list.cursors, third.get()); // registration adds at the head
    second.reset();
    first->positionAt(C);
    third->positionAt(C);
    list.remove(A);
    EXPECT_EQ(first->position, 1);
    EXPECT_EQ(third->position, 1);
    first.reset();
    EXPECT_EQ(list.cursors, third.get());
    EXPECT_EQ(third->link, nullptr);
    third.reset();
    EXPECT_EQ(list.cursors, nullptr);
}

TEST(PointerListCursor, FinishedWalkStartsAgain)
{
    for (int16_t backward : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(backward);
        PointerList list;
        fill(list, {A, B});
        ListCursor cursor(list, backward);
        void* first = cursor.next();
        EXPECT_NE(cursor.next(), nullptr);
        EXPECT_EQ(cursor.next(), nullptr);
        EXPECT_EQ(cursor.position, ListCursor::BeforeFirst);
        EXPECT_EQ(cursor.next(), first);
    }
}

TEST(PointerListCursor, EmptyListEndsAtOnce)
{
    PointerList list;
    for (int16_t backward : {int16_t(0), int16_t(1)}) {
        ListCursor cursor(list, backward);
        EXPECT_EQ(cursor.next(), nullptr);
        EXPECT_EQ(cursor.position, ListCursor::BeforeFirst);
    }
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.find(A), -1);
    EXPECT_EQ(list.remove(A), -1);
}

TEST(PointerListCursor, CursorsOutliveTheirList)
{
    auto list = std::make_unique<PointerList>();
    fill(*list, {A, B, C});
    auto forward = std::make_unique<ListCursor>(*list);
    ListCursor backward(*list, 1);
    ASSERT_EQ(forward->next(), A);
    list.reset();
    EXPECT_EQ(forward->position, ListCursor::Detached);
    EXPECT_EQ(backward.position, ListCursor::Detached);
    EXPECT_EQ(forward->next(), nullptr);
    EXPECT_EQ(backward.next(), nullptr);
    EXPECT_EQ(backward.positionAt(A), 0);
    EXPECT_EQ(backward.position, ListCursor::Detached);
    forward.reset(); // must not touch the destroyed list (AddressSanitizer watches)
}

TEST(PointerListCursor, PositionAtAnElement)
{
    struct Case {
        void* element;
        int16_t backward;
        int found;
        void* next;
    };
    const Case cases[]{
        {B, 0, 1, C},       {B, 1, 1, A},       {A, 1, 1, nullptr},
        {C, 0, 1, nullptr}, {Missing, 0, 0, A}, {Missing, 1, 0, C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "backward " << c.backward << " found " << c.found);
        PointerList list;
        fill(list, {A, B, C});
        ListCursor constructed(list, c.element, c.backward);
        EXPECT_EQ(constructed.next(), c.next);

        ListCursor moved(list, c.backward);
        moved.next();
        moved.next();
        EXPECT_EQ(moved.positionAt(c.element), c.found);
        EXPECT_EQ(moved.next(), c.next);
    }
}

TEST(PointerListRemove, MissingElementChangesNothing)
{
    PointerList list;
    fill(list, {A, B, C});
    ListCursor cursor(list);
    cursor.next();
    cursor.next();
    EXPECT_EQ(list.remove(Missing), -1);
    EXPECT_EQ(contents(list), (std::vector<void*>{A, B, C}));
    EXPECT_EQ(cursor.position, 1);
    EXPECT_EQ(cursor.next(), C);
}

TEST(PointerListRemove, DuplicatesAreFoundAndRemovedLowestFirst)
{
    PointerList list;
    fill(list, {A, B, A, C});
    EXPECT_EQ(list.find(A), 0);
    EXPECT_EQ(list.remove(A), 0);
    EXPECT_EQ(contents(list), (std::vector<void*>{B, A, C}));
    EXPECT_EQ(list.find(A), 1);
    EXPECT_EQ(list.remove(A), 1);
    EXPECT_EQ(list.remove(A), -1);
    EXPECT_EQ(contents(list), (std::vector<void*>{B, C}));
}

TEST(PointerListRemove, RemoveFirstTakesElementsInOrder)
{
    PointerList list;
    fill(list, {A, B, C});
    EXPECT_EQ(list.removeFirst(), A);
    EXPECT_EQ(list.removeFirst(), B);
    EXPECT_EQ(list.removeFirst(), C);
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(PointerListAssign, CopiesTheOtherListsElements)
{
    PointerList other;
    fill(other, {A, B, C});
    PointerList list;
    fill(list, {D});
    EXPECT_EQ(&list.assign(other), &list);
    EXPECT_EQ(contents(list), (std::vector<void*>{A, B, C}));
    EXPECT_EQ(list.capacity, other.capacity);
    EXPECT_NE(list.items, other.items);
    other.remove(A);
    EXPECT_EQ(contents(list), (std::vector<void*>{A, B, C}));
    EXPECT_EQ(list.failed, 0);
}

TEST(PointerListAssign, RegisteredCursorsStartAgain)
{
    PointerList other;
    fill(other, {A, B, C});
    PointerList list;
    fill(list, {D, E, X});
    ListCursor forward(list);
    forward.next();
    forward.next();
    ListCursor backward(list, 1);
    backward.next();
    ListCursor backwardFromMissing(list, Missing, 1); // stands past the last element
    list.assign(other);
    for (ListCursor* cursor : {&forward, &backward, &backwardFromMissing}) {
        EXPECT_EQ(cursor->position, ListCursor::BeforeFirst);
    }
    EXPECT_EQ(forward.next(), A);
    EXPECT_EQ(backward.next(), C);
    EXPECT_EQ(backwardFromMissing.next(), C);
}

TEST(PointerListAssign, FromItselfOrFromAListWithoutArray)
{
    PointerList list;
    fill(list, {A, B});
    ListCursor cursor(list);
    cursor.next();
    list.assign(list);
    EXPECT_EQ(contents(list), (std::vector<void*>{A, B}));
    EXPECT_EQ(cursor.position, 0);

    PointerList empty;
    list.assign(empty);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(cursor.next(), nullptr);
}

TEST(PointerListAssign, FailedAllocationLeavesAnEmptyList)
{
    PointerList other;
    fill(other, {A, B, C});
    PointerList list;
    fill(list, {D, E});
    ListCursor cursor(list);
    cursor.next();
    {
        AllocatorOverride heap(exhaustedHeap);
        list.assign(other);
    }
    EXPECT_EQ(list.failed, 1);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(cursor.next(), nullptr);
    EXPECT_EQ(list.find(A), -1);
    EXPECT_EQ(list.insert(X, -1), 0);
    EXPECT_EQ(contents(list), (std::vector<void*>{X}));
    EXPECT_EQ(list.failed, 1); // never cleared
}

TEST(PointerListReserve, FailedAllocationKeepsTheList)
{
    PointerList list;
    fill(list, {A, B, C, D, E});
    void** const array = list.items;
    ListCursor cursor(list);
    cursor.next();
    cursor.next();
    {
        AllocatorOverride heap(exhaustedHeap);
        EXPECT_EQ(list.insert(X, 0), -1);
        EXPECT_EQ(list.append(X), -1);
        EXPECT_EQ(list.reserve(1), 0);
    }
    EXPECT_EQ(list.failed, 1);
    EXPECT_EQ(list.items, array);
    EXPECT_EQ(list.capacity, 5);
    EXPECT_EQ(contents(list), (std::vector<void*>{A, B, C, D, E}));
    EXPECT_EQ(cursor.position, 1);
    EXPECT_EQ(list.insert(X, 0), 0);
    EXPECT_EQ(list.capacity, 10);
    EXPECT_EQ(list.failed, 1); // never cleared
    EXPECT_EQ(cursor.next(), C);
}

TEST(PointerListReserve, FirstAllocationFailingLeavesNoArray)
{
    PointerList list;
    AllocatorOverride heap(exhaustedHeap);
    EXPECT_EQ(list.insert(A, -1), -1);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.failed, 1);
}

// Counts and indices are signed 16-bit: a list cannot grow past 32767 entries.
TEST(PointerListReserve, BeyondSixteenBitIndicesFails)
{
    PointerList list;
    fill(list, {A});
    EXPECT_EQ(list.reserve(32767), 0);
    EXPECT_EQ(list.failed, 1);
    EXPECT_EQ(list.capacity, 5);
    EXPECT_EQ(contents(list), (std::vector<void*>{A}));
}

// A list that grows one element at a time holds every entry a 16-bit count reaches; its
// last step is a short one.
TEST(PointerListReserve, OneAtATimeAListHoldsThirtyTwoThousandSevenHundredSixtySevenEntries)
{
    PointerList list;
    for (int i = 0; i < PointerList::MaxEntries; ++i) {
        ASSERT_EQ(list.append(A), i);
    }
    EXPECT_EQ(list.capacity, PointerList::MaxEntries);
    EXPECT_EQ(list.failed, 0);
    EXPECT_EQ(list.append(B), -1);
    EXPECT_EQ(list.failed, 1);
    EXPECT_EQ(list.count, PointerList::MaxEntries);
    EXPECT_EQ(list.items[list.count - 1], A);
}

} // namespace
