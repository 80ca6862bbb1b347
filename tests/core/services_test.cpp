#include "core/errcodes.h"
#include "core/services.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <set>
#include <vector>

namespace {

// What a probe's complete received, recorded outside the probe (it may delete itself).
struct Outcome {
    int label;
    int16_t error;
    uint16_t value;
    bool operator==(const Outcome&) const = default;
};

// Lets GoogleTest print the entries when two logs differ.
std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "{" << o.label << ", " << o.error << ", " << o.value << "}";
}

using Log = std::vector<Outcome>;

// A TimedService that logs each complete and then runs an optional reaction, which may
// create, arm or delete any probe, itself included.
class Probe : public TimedService {
public:
    using Reaction = std::function<void(Probe&)>;

    Probe(Log& log, int label, int16_t handle = 0)
        : TimedService(handle, 0), m_log(log), m_label(label)
    {
    }

    void complete(int16_t error, uint16_t value) override
    {
        // Logged before the reaction runs, since the reaction may delete this probe along with its
        // members.
        m_log.push_back({m_label, error, value});
        if (reaction) {
            const Reaction react = reaction; // survives the probe deleting itself
            react(*this);
        }
    }

    Reaction reaction;

private:
    // The log belongs to the fixture and must outlive the probe; TearDown deletes the remaining
    // probes while the log still exists.
    Log& m_log;
    int m_label;
};

// A service that is no TimedService: closeAll must reach it through its Service side.
class PlainService : public Service {
public:
    explicit PlainService(int& releases) : Service(1), m_releases(releases) {}
    void release() override { ++m_releases; }

private:
    int& m_releases;
};

// A timer that is no TimedService: tick must reach it through its Timer side.
class PlainTimer : public Timer {
public:
    explicit PlainTimer(int16_t seconds) : Timer(seconds) {}
    void expired() override { ++expiries; }
    int expiries = 0;
};

// The id that the destructor of the probe once in `storage` left there. Read through
// volatile: the test looks at the object's storage after its end.
int16_t idLeftIn(const Probe* storage)
{
    const volatile int16_t* id = &static_cast<const Service*>(storage)->id;
    // The compiler knows the object's lifetime has ended and warns about the read;
    // reading what its destructor left there is the point of this check.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    return *id;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

// Every probe a test creates is deleted by the test or at its end; the registries are
// back where they started.
class ServicesTest : public testing::Test {
protected:
    // Other objects may be registered already, so the counts are compared with these starting
    // values and not with zero.
    void SetUp() override
    {
        m_services = serviceRegistry.count;
        m_timers = timerList.count;
    }
    void TearDown() override
    {
        // Loops over a copy, because destroy erases from m_live and would invalidate the iterator
        // in use.
        for (Probe* probe : std::set<Probe*>(m_live)) {
            destroy(probe);
        }
        EXPECT_EQ(serviceRegistry.count, m_services);
        EXPECT_EQ(timerList.count, m_timers);
        // A walk that ended without unlinking its cursor would leave a pointer here.
        EXPECT_EQ(serviceRegistry.cursors, nullptr);
        EXPECT_EQ(timerList.cursors, nullptr);
    }

    // The fixture owns the result. A test that wants it gone earlier must call destroy and not
    // plain delete, or TearDown would delete it again. A countdown of 0 leaves the timer idle.
    Probe* make(int label, int16_t countdown = 0, int16_t handle = 0)
    {
        Probe* probe = new Probe(log, label, handle);
        probe->countdown = countdown;
        m_live.insert(probe);
        return probe;
    }
    // May run inside the probe's own reaction, so nothing may touch the probe after this returns.
    void destroy(Probe* probe)
    {
        m_live.erase(probe);
        delete probe;
    }
    void tickTimes(int n)
    {
        for (int i = 0; i < n; ++i) {
            tick();
        }
    }

    Log log;

private:
    std::set<Probe*> m_live;
    int16_t m_services = 0;
    int16_t m_timers = 0;
};

TEST_F(ServicesTest, IdsCountUpAndAreNegatedOnDestruction)
{
    Probe* first = make(1);
    Probe* second = make(2);
    alignas(Probe) unsigned char storage[sizeof(Probe)];
    Probe* third = new (storage) Probe(log, 3);
    EXPECT_EQ(second->id, first->id + 1);
    EXPECT_EQ(third->id, first->id + 2);
    EXPECT_EQ(first->active, 0);
    EXPECT_EQ(first->handle, 0);

    const int16_t liveId = third->id;
    third->~Probe();
    EXPECT_EQ(idLeftIn(third), -liveId);
    EXPECT_EQ(serviceRegistry.find(static_cast<Service*>(third)), -1);
    EXPECT_EQ(timerList.find(static_cast<Timer*>(third)), -1);
}

// A bulk run makes more objects than a signed 16-bit id can count. After 32767 the ids
// start again at 1: a live object's id stays positive and a destroyed one's negative, and
// dispatch, which goes by handle, tells apart two live objects that share an id.
TEST_F(ServicesTest, SeventyThousandObjectsKeepPositiveIdsThatTurnNegativeAtTheirEnd)
{
    Probe* longLived = make(1, 0, 5);
    longLived->active = 1;
    PointerList registry; // a socket or resolver registry of TimedService pointers
    registry.insert(static_cast<TimedService*>(longLived), -1);

    alignas(Probe) unsigned char storage[sizeof(Probe)];
    int16_t previous = longLived->id;
    int restarts = 0;
    Log expected;
    for (int i = 0; i < 70000; ++i) {
        Probe* probe = new (storage) Probe(log, 2, 6);
        const int16_t live = probe->id;
        ASSERT_EQ(live, previous == 32767 ? 1 : previous + 1) << "object " << i;
        restarts += live == 1 ? 1 : 0;
        previous = live;
        if (live == longLived->id) {
            probe->active = 1;
            registry.insert(static_cast<TimedService*>(probe), -1);
            dispatch(registry, 6, 0, 66);
            dispatch(registry, 5, 0, 55);
            registry.remove(static_cast<TimedService*>(probe));
            expected.insert(expected.end(), {{2, 0, 66}, {1, 0, 55}});
        }
        probe->~Probe();
        ASSERT_EQ(idLeftIn(probe), -live) << "object " << i;
        ASSERT_LT(idLeftIn(probe), 0) << "object " << i;
    }
    EXPECT_GE(restarts, 2);
    EXPECT_GE(expected.size(), 4u) << "no object shared the long-lived one's id";
    EXPECT_EQ(log, expected);
    registry.remove(static_cast<TimedService*>(longLived));
}

TEST_F(ServicesTest, RegistriesHoldEachSideInOrderOfConstruction)
{
    Probe* first = make(1);
    Probe* second = make(2);
    const int16_t services = serviceRegistry.count;
    const int16_t timers = timerList.count;
    // The two newest probes hold the last two slots, whatever was registered before. The casts
    // matter because the registries hold untyped pointers and the Service and Timer parts of one
    // probe lie at different addresses.
    EXPECT_EQ(serviceRegistry.items[services - 2], static_cast<Service*>(first));
    EXPECT_EQ(serviceRegistry.items[services - 1], static_cast<Service*>(second));
    EXPECT_EQ(timerList.items[timers - 2], static_cast<Timer*>(first));
    EXPECT_EQ(timerList.items[timers - 1], static_cast<Timer*>(second));
    destroy(first);
    EXPECT_EQ(serviceRegistry.find(static_cast<Service*>(first)), -1);
    EXPECT_EQ(timerList.find(static_cast<Timer*>(first)), -1);
}

TEST_F(ServicesTest, TimerArmedWithThreeExpiresOnTheThirdTick)
{
    Probe* probe = make(1, 3);
    tickTimes(2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(probe->countdown, 1);
    tick();
    // The countdown goes 3, 2, 1, 0, and the timeout comes with the tick that reaches 0. It then
    // stays at 0, which means idle, so three more ticks add nothing to the log.
    EXPECT_EQ(log, (Log{{1, err::Timeout, 0}}));
    EXPECT_EQ(probe->countdown, 0);
    tickTimes(3);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ServicesTest, IdleTimersAreNeverDecremented)
{
    // At -32768 a decrement would not fit into 16 bits; wrapped to 32767 it would arm an idle
    // timer.
    for (int16_t countdown : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
        SCOPED_TRACE(countdown);
        Probe* probe = make(1, countdown);
        PlainTimer plain(countdown);
        tickTimes(3);
        EXPECT_EQ(probe->countdown, countdown);
        EXPECT_EQ(plain.countdown, countdown);
        EXPECT_EQ(plain.expiries, 0);
        destroy(probe);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ServicesTest, TickReachesPlainTimers)
{
    PlainTimer plain(2);
    Probe* probe = make(1, 1);
    // Both kinds are counted in the same pass, but the expiry of a plain timer ends in expired and
    // that of a probe in complete.
    tick();
    EXPECT_EQ(plain.countdown, 1);
    EXPECT_EQ(log, (Log{{1, err::Timeout, 0}}));
    tick();
    EXPECT_EQ(plain.expiries, 1);
    EXPECT_EQ(probe->countdown, 0);
}

TEST_F(ServicesTest, ExpiryThatDeletesALaterTimerSkipsIt)
{
    Probe* first = make(1, 1);
    Probe* second = make(2, 1);
    make(3, 1);
    // The second probe is also due in this tick but is deleted before its turn, and the walk must
    // still get to the third.
    first->reaction = [this, second](Probe&) { destroy(second); };
    tick();
    EXPECT_EQ(log, (Log{{1, err::Timeout, 0}, {3, err::Timeout, 0}}));
}

TEST_F(ServicesTest, ExpiryThatDeletesItsOwnObjectGoesOnWithTheNextTimer)
{
    Probe* first = make(1, 1);
    Probe* second = make(2, 2);
    make(3, 1);
    first->reaction = [this](Probe& self) { destroy(&self); };
    tick();
    EXPECT_EQ(log, (Log{{1, err::Timeout, 0}, {3, err::Timeout, 0}}));
    // Counted exactly once, from 2 to 1: the removal before it made the walk neither skip it nor
    // visit it twice.
    EXPECT_EQ(second->countdown, 1);
}

TEST_F(ServicesTest, ExpiryThatDeletesAnEarlierTimerKeepsTheWalk)
{
    Probe* first = make(1, 2);
    Probe* second = make(2, 1);
    Probe* third = make(3, 1);
    // Deleting an earlier timer moves the third one down a slot. A walk whose cursor was not
    // adjusted would step over it.
    second->reaction = [this, first](Probe&) { destroy(first); };
    tick();
    EXPECT_EQ(log, (Log{{2, err::Timeout, 0}, {3, err::Timeout, 0}}));
    EXPECT_EQ(third->countdown, 0);
}

TEST_F(ServicesTest, TimerReArmedByItsOwnExpiryWaitsForTheNextTick)
{
    Probe* probe = make(1, 1);
    // The reaction runs after the countdown reached 0, so tick must not write the field once the
    // callback returns, or the new value would be lost.
    probe->reaction = [](Probe& self) { self.countdown = 1; };
    tick();
    EXPECT_EQ(probe->countdown, 1);
    EXPECT_EQ(log.size(), 1u);
    tick();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ServicesTest, TimersArmedOrCreatedDuringTheWalkCountInTheSameTick)
{
    Probe* first = make(1, 1);
    Probe* armedLater = make(2, 0);
    Probe* created = nullptr;
    // Both changes land ahead of the walk. The second probe goes from 1 to 0 and expires in this
    // tick; the new one is added at the end of the list and goes from 2 to 1.
    first->reaction = [&](Probe&) {
        armedLater->countdown = 1;
        created = make(3);
        created->countdown = 2;
    };
    tick();
    EXPECT_EQ(log, (Log{{1, err::Timeout, 0}, {2, err::Timeout, 0}}));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->countdown, 1);
}

TEST_F(ServicesTest, DispatchReachesTheFirstActiveObjectWithTheHandle)
{
    PointerList registry; // a socket or resolver registry of TimedService pointers
    struct Member {
        int label;
        int16_t handle;
        int16_t active;
    };
    const Member members[] = {
        {1, 7, 0},  // matching handle but not active
        {2, 8, 1},  // active, other handle
        {3, 7, 1},  // the first that passes
        {4, 7, 1},  // shares the handle, comes later
        {5, -1, 1}, // handles compare as unsigned 16-bit values
    };
    for (const Member& m : members) {
        Probe* probe = make(m.label, 0, m.handle);
        probe->active = m.active;
        // The registry stores untyped pointers, so the cast fixes which part of the probe is
        // stored; it has to be the type dispatch reads back.
        registry.insert(static_cast<TimedService*>(probe), -1);
    }
    Probe* outsider = make(6, 0, 9); // active, but not in the registry walked
    outsider->active = 1;

    dispatch(registry, 7, err::WouldBlock, 513);
    // 65535 has the same 16 bits as the handle -1, so this reaches probe 5.
    dispatch(registry, 65535, 0, 65535);
    dispatch(registry, 9, 0, 1);
    dispatch(registry, 100, 0, 1);
    EXPECT_EQ(log, (Log{{3, err::WouldBlock, 513}, {5, 0, 65535}}));
    EXPECT_EQ(registry.cursors, nullptr);
}

TEST_F(ServicesTest, DispatchStopsAfterACompleteThatDeletesObjects)
{
    PointerList registry;
    Probe* first = make(1, 0, 4);
    Probe* second = make(2, 0, 4);
    for (Probe* probe : {first, second}) {
        probe->active = 1;
        registry.insert(static_cast<TimedService*>(probe), -1);
    }
    // The probe leaves the local registry before it is deleted, so the second dispatch does not
    // meet a dangling pointer.
    first->reaction = [&](Probe& self) {
        registry.remove(static_cast<TimedService*>(&self));
        destroy(&self);
    };
    // Both probes match, but one call completes one object at most; the second probe gets its turn
    // with the next call.
    dispatch(registry, 4, 0, 1);
    EXPECT_EQ(log, (Log{{1, 0, 1}}));
    dispatch(registry, 4, 0, 2);
    EXPECT_EQ(log, (Log{{1, 0, 1}, {2, 0, 2}}));
    registry.remove(static_cast<TimedService*>(second));
}

TEST_F(ServicesTest, CloseAllWithoutActiveServicesDoesNothing)
{
    make(1);
    make(2);
    closeAll();
    EXPECT_TRUE(log.empty());
}

TEST_F(ServicesTest, CloseAllReleasesEveryActiveService)
{
    int plainReleases = 0;
    Probe* deletesItself = make(1);
    make(2); // stays inactive
    // Its active flag is not set below, so it has to be active from construction for closeAll to
    // release it.
    PlainService plain(plainReleases);
    Probe* deletesLater = make(3);
    Probe* deletedByAnother = make(4);
    Probe* survives = make(5);
    for (Probe* probe : {deletesItself, deletesLater, deletedByAnother, survives}) {
        probe->active = 1;
    }
    deletesItself->reaction = [this](Probe& self) { destroy(&self); };
    // Removes the next service as well as the current one, and the walk must still reach probe 5.
    deletesLater->reaction = [this, deletedByAnother](Probe& self) {
        destroy(deletedByAnother);
        destroy(&self);
    };
    closeAll();
    // Probe 2 is absent because it was inactive, and probe 4 because it was deleted before its
    // turn. For a probe, release ends in complete with err::Cancelled.
    EXPECT_EQ(log, (Log{{1, err::Cancelled, 0}, {3, err::Cancelled, 0}, {5, err::Cancelled, 0}}));
    EXPECT_EQ(plainReleases, 1);
    EXPECT_EQ(serviceRegistry.cursors, nullptr);
}

} // namespace
