#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include "core/errcodes.h"
#include "core/services.h"
#include "net/platform/hostentry.h"
#include "net/platform/hostlookup.h"
#include "net/platform/sockapi.h"
#include "net/resolver.h"
#include "net/routing.h"
#include "net/sockets.h"
#include "tests/net/nettest.h"

namespace {

// State shared with the seam lookups, which run on worker threads.
std::mutex seamMutex;
// Goes with seamMutex and is signalled when the gate opens, a gated lookup arrives or its worker
// ends. Workers and the test wait on it for different conditions, so it has to be notify_all:
// notify_one could wake a thread whose condition does not hold.
std::condition_variable seamChanged;
bool gateOpen = false;
int gatedEntered = 0;
// Counts threads, where gatedEntered counts lookups. finishGatedLookups waits for the two to be
// equal, which needs a worker thread of its own for each gated lookup.
int gatedWorkersEnded = 0;
// What failingLookup reports as its host error.
int seamHostError = HOST_NOT_FOUND;
std::vector<std::string> askedNames;

// Only a guard against a hang: every wait below is met within milliseconds.
constexpr std::chrono::seconds HangGuard{30};

// Takes seamMutex itself, which is not recursive, so a caller must not hold it.
void noteName(const char* name)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    askedNames.emplace_back(name);
}

// Reports failure as gethostbyname_r does for an unknown name: a return value of 0, a null result
// and the reason in hostError. The name is noted before the lock is taken, because noteName locks
// as well.
int failingLookup(const char* name, hostent*, char*, std::size_t, hostent** result, int* hostError)
{
    noteName(name);
    std::lock_guard<std::mutex> lock(seamMutex);
    *result = nullptr;
    *hostError = seamHostError;
    return 0;
}

// The entry the alias lookup gives: the bytes used, or -1.
int layoutServerEntry(char* buffer, std::size_t size)
{
    // These arrays end with the call, yet aliasLookup reads the entry afterwards. It relies on
    // layoutHostEntry having put the strings and addresses themselves into `buffer`.
    char alias1[] = "alias-one.example";
    char alias2[] = "alias-two.example";
    char* aliases[] = {alias1, alias2, nullptr};
    // inet_addr gives network byte order, which is how a host entry holds its addresses.
    uint32_t bytes[] = {inet_addr("192.0.2.1"), inet_addr("192.0.2.2")};
    char* addresses[] = {reinterpret_cast<char*>(&bytes[0]), reinterpret_cast<char*>(&bytes[1]),
                         nullptr};
    return layoutHostEntry(buffer, size, "server.example", aliases, addresses);
}

// An entry with aliases and two addresses, into the caller's buffer as gethostbyname_r
// does; asks for a larger buffer first, as the system's call may.
int aliasLookup(const char* name, hostent* entry, char* buffer, std::size_t size, hostent** result,
                int* hostError)
{
    noteName(name);
    *result = nullptr;
    // ERANGE is how gethostbyname_r says that the buffer is too small: the caller has to come
    // again with a larger one. A size of 4095 is still refused, 4096 is served. The name is noted
    // on each of these calls.
    if (size < 4096) {
        return ERANGE;
    }
    if (layoutServerEntry(buffer, size) < 0) {
        *hostError = NO_RECOVERY;
        return 0;
    }
    *entry = *hostEntryIn(buffer);
    *result = entry;
    return 0;
}

// An IPv6 entry, in the caller's buffer (at least 1024 bytes).
int ipv6Lookup(const char*, hostent* entry, char* buffer, std::size_t, hostent** result, int*)
{
    // One array of three pointers serves both lists: the alias list starts at lists[0] and is
    // empty at once, the address list starts at lists[1] and ends at lists[2]. With 8-byte
    // pointers they take bytes 0 to 23, clear of the address at 64 to 79 and the name at 96.
    char** lists = reinterpret_cast<char**>(buffer);
    lists[0] = nullptr;     // no alias
    lists[1] = buffer + 64; // one 16-byte address
    lists[2] = nullptr;
    std::memset(buffer + 64, 0, 16);
    std::strcpy(buffer + 96, "six.example");
    *entry = hostent{buffer + 96, lists, AF_INET6, 16, lists + 1};
    *result = entry;
    return 0;
}

// gethostbyname_r's entry for localhost as /etc/hosts gives it: 127.0.0.1 alone.
int localhostLookup(const char* name, hostent* entry, char* buffer, std::size_t size,
                    hostent** result, int*)
{
    noteName(name);
    uint32_t bytes = inet_addr("127.0.0.1");
    // The local bytes are only the source; as in layoutServerEntry, the entry's own copy is in
    // `buffer`.
    char* addresses[] = {reinterpret_cast<char*>(&bytes), nullptr};
    layoutHostEntry(buffer, size, "localhost", nullptr, addresses);
    *entry = *hostEntryIn(buffer);
    *result = entry;
    return 0;
}

// What the addresses seam gives, in place of getaddrinfo: set by a test before its
// lookup, read on the worker. No address: none found.
std::vector<std::string> seamAddresses;
std::string seamCanonical;
// Calls of the addresses seam, including those that found nothing.
int addressesAsked = 0;

// Gives the number of addresses written, or -1 when the test has set none. Addresses beyond `max`
// are dropped, and an empty seamCanonical is handed on as an empty name.
int listedAddresses(const char*, SocketAddress* out, int max, char* canonical, std::size_t size)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    ++addressesAsked;
    if (seamAddresses.empty()) {
        return -1;
    }
    int count = 0;
    for (const std::string& text : seamAddresses) {
        if (count < max) {
            out[count++] = addressOf(text.c_str());
        }
    }
    std::snprintf(canonical, size, "%s", seamCanonical.c_str());
    return count;
}

// The length comes from writeAddressText. For an address without a family the tests expect an
// empty text, which is what "" stands for in their tables.
std::string textOf(const SocketAddress& address)
{
    char text[MaxAddressText];
    return std::string(text, writeAddressText(text, address));
}

// Destroyed when the worker thread that made it ends, after the lookup has handed its
// result on: everything that worker was going to post has been posted by then.
struct WorkerEnd {
    ~WorkerEnd()
    {
        // The count changes under the mutex, so a thread that has just checked it in
        // finishGatedLookups cannot miss the notification.
        std::lock_guard<std::mutex> lock(seamMutex);
        ++gatedWorkersEnded;
        seamChanged.notify_all();
    }
};

// Finishes only once the test opens the gate, with the alias lookup's entry.
int gatedLookup(const char* name, hostent* entry, char* buffer, std::size_t size, hostent** result,
                int* hostError)
{
    // Comes before the gate so that a call with a small buffer is not counted. A lookup that is
    // first refused and then repeated raises gatedEntered once, in step with the single end of its
    // worker.
    if (size < 4096) {
        *result = nullptr;
        return ERANGE;
    }
    {
        std::unique_lock<std::mutex> lock(seamMutex);
        // Made when the thread first gets here and destroyed when the thread exits. That is after
        // this lock has been released, so its destructor can take the mutex.
        thread_local WorkerEnd workerEnd;
        ++gatedEntered;
        seamChanged.notify_all();
        // The wait gives up the mutex, so other workers can enter and the test can open the gate.
        // A gate that is already open lets the lookup through without waiting.
        if (!seamChanged.wait_for(lock, HangGuard, [] { return gateOpen; })) {
            ADD_FAILURE() << "the gate of the lookup of " << name << " was never opened";
        }
    }
    // Outside the block above on purpose: aliasLookup notes the name, which locks seamMutex again.
    return aliasLookup(name, entry, buffer, size, result, hostError);
}

// Waits until `count` gated lookups are waiting at the gate; false when they never are.
bool awaitGatedEntries(int count)
{
    // The count is the total since SetUp and does not fall when a lookup finishes, so a test that
    // waits twice has to ask for the sum.
    std::unique_lock<std::mutex> lock(seamMutex);
    if (!seamChanged.wait_for(lock, HangGuard, [count] { return gatedEntered >= count; })) {
        ADD_FAILURE() << gatedEntered << " of " << count << " gated lookups started";
        return false;
    }
    return true;
}

void openGate()
{
    std::lock_guard<std::mutex> lock(seamMutex);
    // The gate stays open until the next SetUp, so gated lookups started later in the same test no
    // longer wait.
    gateOpen = true;
    seamChanged.notify_all();
}

// Opens the gate and waits until the worker of every gated lookup that has started has
// ended; false when one never does.
bool finishGatedLookups()
{
    // Has to come before the lock below, as openGate takes the same mutex.
    openGate();
    std::unique_lock<std::mutex> lock(seamMutex);
    // Without any gated lookup this is 0 == 0 and returns at once, so TearDown can call it after
    // every test, also after one that has called it already. A lookup whose worker has not yet
    // reached the gate is not counted, which is why tests call awaitGatedEntries first.
    if (!seamChanged.wait_for(lock, HangGuard, [] { return gatedWorkersEnded == gatedEntered; })) {
        ADD_FAILURE() << gatedWorkersEnded << " of " << gatedEntered
                      << " gated lookup workers ended";
        return false;
    }
    return true;
}

// In network byte order, as Resolver::address is; text that is no address gives all ones,
// INADDR_NONE.
uint32_t ip(const char* dotted)
{
    return inet_addr(dotted);
}

// Keeps every error its hook is given, in order, and can run an action of the test from inside the
// hook, even one that deletes this resolver. A second entry in `results` would mean that a late
// answer was not dropped.
class RecordingResolver final : public Resolver {
public:
    void resolved(int16_t error) override
    {
        // Once true it stays true, so one early call is still seen after later, proper ones.
        hookInsideResolve = hookInsideResolve || insideResolve;
        // Recorded before onResolved runs, since afterwards this object may be gone.
        results.push_back(error);
        if (onResolved) {
            onResolved(); // may destroy this resolver: nothing follows
        }
    }
    // resolve(), noting whether the hook ran inside it. Not for hooks that destroy.
    void start(const char* name, int16_t seconds)
    {
        // The flag is up exactly while resolve() runs, so a hook called from there can be told
        // from one called by the event loop. It is cleared through `this`, so the resolver has to
        // outlive resolve().
        insideResolve = true;
        resolve(name, seconds);
        insideResolve = false;
    }
    // Tests also call this after a lookup that was given up, and expect an empty name then:
    // nothing was written into hostEntry.
    std::string entryName() const { return hostEntryIn(hostEntry)->h_name; }

    std::vector<int16_t> results;
    std::function<void()> onResolved;
    bool insideResolve = false;
    bool hookInsideResolve = false;
};

class ResolverTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // Held for the resets, as workers read and write these fields under it.
        std::lock_guard<std::mutex> lock(seamMutex);
        gateOpen = false;
        gatedEntered = 0;
        gatedWorkersEnded = 0;
        seamHostError = HOST_NOT_FOUND;
        askedNames.clear();
        seamAddresses.clear();
        seamCanonical.clear();
        addressesAsked = 0;
    }
    void TearDown() override
    {
        // Runs while the layer and the seams are still in place. A worker left at the gate would
        // otherwise wait into the next test and change the counters that its SetUp has just reset.
        finishGatedLookups();
        NetTest::TearDown();
    }

    // Replaces gethostbyname_r alone. The second seam, which can refuse a lookup before it starts,
    // stays empty, and so does the third, which lists addresses in place of getaddrinfo.
    void useLookup(sock::HostLookupFunction lookup)
    {
        sock::installHostLookupSeams({lookup, nullptr});
    }

    // Counts what reached the window, whether or not a resolver took it, so it shows if a given-up
    // lookup still posted.
    long lookupMessages() const
    {
        return std::count_if(window.received.begin(), window.received.end(),
                             [](const PostedMessage& m) { return m.message == HostLookupMessage; });
    }

    // The trace lines from `first` to the end. If `first` was not traced the result is empty, and
    // the comparison in the test fails with the expected lines shown.
    std::vector<std::string> tracesFrom(const std::string& first) const
    {
        auto at = std::find(sinks.traces.begin(), sinks.traces.end(), first);
        return {at, sinks.traces.end()};
    }

    // Resolves `name` through the system resolver, as /etc/hosts has it: `canonical` and
    // `ipv4` from its IPv4 line, and the first address in the order getaddrinfo gives.
    void expectTheSystemsAnswer(const std::string& name, const std::string& canonical,
                                const std::string& ipv4)
    {
        std::vector<std::string> order;
        bool ipv6 = false;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // With one socket type getaddrinfo lists each address once; without it, an address would
        // come once for each type.
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        ASSERT_EQ(getaddrinfo(name.c_str(), nullptr, &hints, &found), 0);
        for (const addrinfo* item = found; item != nullptr; item = item->ai_next) {
            SocketAddress address = noAddress();
            // Copies only as many bytes as the address of this family has; the rest stays as
            // noAddress gave it.
            std::memcpy(&address, item->ai_addr, item->ai_addrlen);
            order.push_back(textOf(address));
            // A single IPv6 address anywhere in the list is enough: the resolver is then expected
            // to give an IPv6 entry in getaddrinfo's order.
            ipv6 = ipv6 || item->ai_family == AF_INET6;
        }
        freeaddrinfo(found);

        RecordingResolver resolver;
        resolver.start(name.c_str(), 120);
        ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
        EXPECT_EQ(resolver.results, std::vector<int16_t>{0});
        EXPECT_EQ(resolver.entryName(), canonical);
        EXPECT_EQ(hostEntryIn(resolver.hostEntry)->h_addrtype, ipv6 ? AF_INET6 : AF_INET);
        // With IPv4 alone, gethostbyname_r's entry, whose first address is the file's.
        const std::string first = ipv6 ? order.at(0) : ipv4;
        EXPECT_EQ(textOf(resolver.socketAddress), first);
        EXPECT_EQ(resolver.address,
                  familyOf(resolver.socketAddress) == AF_INET ? ip(first.c_str()) : INADDR_NONE);
        EXPECT_TRUE(sinks.traced("  " + first));
    }
};

// The address and canonical name that /etc/hosts gives `name`, as the files source of
// the system resolver reads it; empty when the file has no IPv4 line for it.
std::pair<std::string, std::string> hostsEntry(const std::string& name)
{
    // Host names compare without regard to case. The lambda takes unsigned char because tolower is
    // undefined for negative values, which a plain char can have.
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string address, canonical, word;
        in_addr parsed{};
        // Passes over blank lines, lines with an address but no name, and IPv6 lines, which
        // inet_pton does not accept as AF_INET.
        if (!(words >> address >> canonical) || inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
            continue;
        }
        for (bool first = true; first || (words >> word); first = false) {
            if (lower(first ? canonical : word) == lower(name)) {
                return {address, canonical};
            }
        }
    }
    return {};
}

TEST_F(ResolverTest, NumericNameAnswersThroughTheQueue)
{
    RecordingResolver resolver;
    const std::string n = std::to_string(resolver.id);
    EXPECT_EQ(sinks.lastTrace(), n + " Resolver::Construct");
    EXPECT_EQ(resolver.address, INADDR_NONE);
    EXPECT_EQ(familyOf(resolver.socketAddress), AF_UNSPEC);

    resolver.start("10.1.2.3", 120);
    // The answer is only posted so far: the hook must not run before resolve() has returned, even
    // though a numeric name needs no lookup.
    EXPECT_TRUE(resolver.results.empty());
    EXPECT_EQ(resolver.active, 1);
    EXPECT_EQ(resolver.countdown, 120);
    ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
    EXPECT_FALSE(resolver.hookInsideResolve);
    EXPECT_EQ(resolver.results, std::vector<int16_t>{0});
    EXPECT_EQ(resolver.address, ip("10.1.2.3"));
    EXPECT_TRUE(sameEndpoint(resolver.socketAddress, ipv4Address(ip("10.1.2.3"))));
    EXPECT_EQ(resolver.active, 0);
    EXPECT_EQ(resolver.countdown, 0);
    EXPECT_EQ(resolver.entryName(), "10.1.2.3");
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].message, HostLookupMessage);
    // The handle is what ties the message to its resolver. An lParam of 0 has no error and no
    // entry length in it.
    EXPECT_EQ(window.received[0].wParam, uint16_t(resolver.handle));
    EXPECT_EQ(window.received[0].lParam, 0u);
    EXPECT_TRUE(askedNames.empty()) << "a numeric name never goes to the platform";

    // The address comes twice because the entry's name is the text that was asked; the third line
    // is that name, the fourth its address.
    const std::vector<std::string> expected = {
        n + " Resolver::resolve 10.1.2.3 (120)",
        n + " Resolver::complete ",
        "  10.1.2.3",
        "  10.1.2.3",
    };
    EXPECT_EQ(tracesFrom(expected[0]), expected);
}

TEST_F(ResolverTest, NumericFormsAndBrackets)
{
    struct Case {
        const char* name;
        const char* address;
    };
    // inet_addr reads a part with a leading zero as octal, so 010 is 8, and lets the last part of
    // a short form fill the bytes that are left, so 10.1 is 10.0.0.1.
    const Case cases[] = {
        {"[10.1.2.3]", "10.1.2.3"},
        {"[10.1.2.3", "10.1.2.3"},
        {"[010.001.002.003]", "8.1.2.3"}, // 17 characters still qualify; octal parts
        {"10.1", "10.0.0.1"},             // the short forms inet_addr accepts
        {"127.1", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingResolver resolver;
        resolver.start(c.name, 120);
        ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
        EXPECT_EQ(resolver.results, std::vector<int16_t>{0});
        EXPECT_EQ(resolver.address, ip(c.address));
        EXPECT_EQ(resolver.entryName(), c.name) << "the entry keeps the name as given";
    }
    EXPECT_TRUE(askedNames.empty());
}

TEST_F(ResolverTest, NumericIpv6NamesAnswerThroughTheQueueWithTheirScope)
{
    // Any name that reached the platform would fail.
    sock::installHostLookupSeams({failingLookup, nullptr, listedAddresses});
    // The index of the loopback interface is asked for, as the scope in the table has to be this
    // machine's.
    const uint32_t lo = if_nametoindex("lo");
    struct Case {
        const char* name;
        const char* address; // socketAddress, as text
        uint32_t scope;
        const char* traced; // the entry's address line
        const char* ipv4;   // `address`; null: all ones
    };
    // The scope belongs to the socket address only. A host entry has just the 16 address bytes, so
    // fe80::1%lo is traced as fe80::1.
    const Case cases[] = {
        {"::1", "::1", 0, "  ::1", nullptr},
        {"[2001:db8::1]", "2001:db8::1", 0, "  2001:db8::1", nullptr},
        {"fe80::1%lo", "fe80::1%lo", lo, "  fe80::1", nullptr},
        {"[FE80::0:1%lo]", "fe80::1%lo", lo, "  fe80::1", nullptr},
        // An IPv4-mapped address goes over IPv4.
        {"::ffff:192.0.2.1", "192.0.2.1", 0, "  192.0.2.1", "192.0.2.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sinks.traces.clear();
        RecordingResolver resolver;
        resolver.start(c.name, 120);
        EXPECT_TRUE(resolver.results.empty());
        ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
        EXPECT_FALSE(resolver.hookInsideResolve);
        EXPECT_EQ(resolver.results, std::vector<int16_t>{0});
        EXPECT_EQ(textOf(resolver.socketAddress), c.address);
        EXPECT_EQ(portOf(resolver.socketAddress), 0);
        // An IPv4-mapped name gives an IPv4 socket address, in which the v6 scope has no meaning.
        if (c.ipv4 == nullptr) {
            EXPECT_EQ(resolver.socketAddress.v6.sin6_scope_id, c.scope);
        }
        EXPECT_EQ(resolver.address, c.ipv4 != nullptr ? ip(c.ipv4) : INADDR_NONE);
        const hostent* entry = hostEntryIn(resolver.hostEntry);
        // Holds for the mapped address too: the entry stays IPv6 with 16 bytes, although the
        // socket address is IPv4.
        EXPECT_EQ(entry->h_addrtype, AF_INET6);
        EXPECT_EQ(entry->h_length, 16);
        EXPECT_EQ(resolver.entryName(), c.name) << "the entry keeps the name as typed";
        const std::string n = std::to_string(resolver.id);
        const std::vector<std::string> expected = {
            n + " Resolver::resolve " + c.name + " (120)",
            n + " Resolver::complete ",
            std::string("  ") + c.name,
            c.traced,
        };
        EXPECT_EQ(tracesFrom(expected[0]), expected);
    }
    EXPECT_TRUE(askedNames.empty()) << "a numeric name never goes to the platform";
    EXPECT_EQ(addressesAsked, 0);
}

TEST_F(ResolverTest, HostNamesTakeTheSystemResolversOrder)
{
    const std::vector<std::string> serverNames = {"  server.example", "  alias-one.example",
                                                  "  alias-two.example"};
    // Builds the lines expected in the trace, names first and then the addresses, each indented by
    // two spaces.
    const auto lines = [](std::vector<std::string> names, std::vector<std::string> addresses) {
        for (const std::string& address : addresses) {
            names.push_back("  " + address);
        }
        return names;
    };
    struct Case {
        const char* what;
        sock::HostLookupFunction lookup; // in place of gethostbyname_r
        std::vector<std::string> found;  // what stands in for getaddrinfo; empty: none
        std::string canonical;           // getaddrinfo's canonical name
        int16_t error;
        int family;                      // of the entry
        std::vector<std::string> traced; // the entry's lines
        const char* address;             // socketAddress as text; "": none
        bool ipv4;                       // `address` is socketAddress's; else all ones
    };
    // If getaddrinfo has an IPv6 address, the entry is IPv6 and takes its addresses and their
    // order from there, without repeats: the four of the first case become three. Its names come
    // from gethostbyname_r, then from the canonical name, then from the name asked. If getaddrinfo
    // has none, gethostbyname_r alone decides, including the error.
    const Case cases[] = {
        {"IPv6 first: getaddrinfo's order, each address once, and gethostbyname_r's names",
         aliasLookup,
         {"2001:db8::53", "192.0.2.2", "2001:db8::53", "192.0.2.1"},
         "canonical.example",
         0,
         AF_INET6,
         lines(serverNames, {"2001:db8::53", "192.0.2.2", "192.0.2.1"}),
         "2001:db8::53",
         false},
        {"an IPv4 address first, mapped in the entry, goes over IPv4",
         aliasLookup,
         {"192.0.2.2", "2001:db8::53"},
         "",
         0,
         AF_INET6,
         lines(serverNames, {"192.0.2.2", "2001:db8::53"}),
         "192.0.2.2",
         true},
        {"gethostbyname_r does not know the name: getaddrinfo's canonical name",
         failingLookup,
         {"2001:db8::53"},
         "canonical.example",
         0,
         AF_INET6,
         lines({"  canonical.example"}, {"2001:db8::53"}),
         "2001:db8::53",
         false},
        {"neither gives a name: the name asked",
         failingLookup,
         {"2001:db8::53"},
         "",
         0,
         AF_INET6,
         lines({"  host.example"}, {"2001:db8::53"}),
         "2001:db8::53",
         false},
        {"gethostbyname_r's own IPv6 entry and getaddrinfo's IPv6 address",
         ipv6Lookup,
         {"2001:db8::6"},
         "",
         0,
         AF_INET6,
         lines({"  six.example"}, {"2001:db8::6"}),
         "2001:db8::6",
         false},
        {"no lookup in place of gethostbyname_r: it is not asked",
         nullptr,
         {"2001:db8::53"},
         "canonical.example",
         0,
         AF_INET6,
         lines({"  canonical.example"}, {"2001:db8::53"}),
         "2001:db8::53",
         false},
        // Without IPv6 addresses, everything is as gethostbyname_r has it.
        {"IPv4 alone: gethostbyname_r's entry and order",
         aliasLookup,
         {"192.0.2.2", "192.0.2.1"},
         "canonical.example",
         0,
         AF_INET,
         lines(serverNames, {"192.0.2.1", "192.0.2.2"}),
         "192.0.2.1",
         true},
        {"nothing from getaddrinfo",
         aliasLookup,
         {},
         "",
         0,
         AF_INET,
         lines(serverNames, {"192.0.2.1", "192.0.2.2"}),
         "192.0.2.1",
         true},
        {"IPv4 alone, and gethostbyname_r fails: its error",
         failingLookup,
         {"192.0.2.1"},
         "",
         err::HostNotFound,
         AF_UNSPEC,
         {},
         "",
         false},
        {"no lookup in place of gethostbyname_r, IPv4 alone",
         nullptr,
         {"192.0.2.1"},
         "",
         err::HostNotFound,
         AF_UNSPEC,
         {},
         "",
         false},
        {"gethostbyname_r's IPv6 entry alone, as before",
         ipv6Lookup,
         {},
         "",
         err::NoData,
         AF_UNSPEC,
         {},
         "",
         false},
        // localhost in /etc/hosts: a fresh Debian 12 maps it to ::1 as well, which
        // getaddrinfo puts first; other machines have 127.0.0.1 alone.
        {"localhost, ::1 first",
         localhostLookup,
         {"::1", "127.0.0.1"},
         "localhost",
         0,
         AF_INET6,
         lines({"  localhost"}, {"::1", "127.0.0.1"}),
         "::1",
         false},
        {"localhost, 127.0.0.1 alone",
         localhostLookup,
         {"127.0.0.1"},
         "localhost",
         0,
         AF_INET,
         lines({"  localhost"}, {"127.0.0.1"}),
         "127.0.0.1",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Set before the lookup starts and under the mutex, since listedAddresses reads them
            // on the worker.
            std::lock_guard<std::mutex> lock(seamMutex);
            seamAddresses = c.found;
            seamCanonical = c.canonical;
            addressesAsked = 0;
        }
        sock::installHostLookupSeams({c.lookup, nullptr, listedAddresses});
        sinks.traces.clear();
        RecordingResolver resolver;
        const char* name = c.lookup == localhostLookup ? "localhost" : "host.example";
        resolver.start(name, 120);
        ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
        EXPECT_EQ(resolver.results, std::vector<int16_t>{c.error});
        {
            std::lock_guard<std::mutex> lock(seamMutex);
            EXPECT_EQ(addressesAsked, 1);
        }
        EXPECT_EQ(textOf(resolver.socketAddress), c.address);
        EXPECT_EQ(resolver.address, c.ipv4 ? ip(c.address) : INADDR_NONE);
        // After an error there is no entry to compare.
        if (c.error != 0) {
            continue;
        }
        const hostent* entry = hostEntryIn(resolver.hostEntry);
        EXPECT_EQ(entry->h_addrtype, c.family);
        EXPECT_EQ(entry->h_length, c.family == AF_INET6 ? 16 : 4);
        std::vector<std::string> expected = c.traced;
        // The number in this line is that of the resolver just made, so it cannot be in the table.
        expected.insert(expected.begin(), std::to_string(resolver.id) + " Resolver::complete ");
        EXPECT_EQ(tracesFrom(expected[0]), expected);
    }
}

TEST_F(ResolverTest, ManyAddressesAreCutToFitTheHostEntry)
{
    {
        std::lock_guard<std::mutex> lock(seamMutex);
        // The addresses end in their position, so the text of the last one kept also tells how
        // many were kept.
        for (int i = 1; i <= 100; ++i) {
            seamAddresses.push_back("2001:db8::" + std::to_string(i));
        }
    }
    sock::installHostLookupSeams({aliasLookup, nullptr, listedAddresses});
    RecordingResolver resolver;
    resolver.start("host.example", 120);
    ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
    EXPECT_EQ(resolver.results, std::vector<int16_t>{0});
    EXPECT_EQ(textOf(resolver.socketAddress), "2001:db8::1");
    const hostent* entry = hostEntryIn(resolver.hostEntry);
    int count = 0;
    while (entry->h_addr_list[count] != nullptr) {
        // The 16 bytes of each address have to lie wholly inside the resolver's own buffer, not
        // just their first byte.
        EXPECT_GE(entry->h_addr_list[count], resolver.hostEntry);
        EXPECT_LE(entry->h_addr_list[count] + 16, resolver.hostEntry + Resolver::HostEntrySize);
        ++count;
    }
    EXPECT_GT(count, 20);
    EXPECT_LT(count, 64) << "the entry holds no more than its size allows";
    // Shows that the list was cut at its end. If 40 addresses fit, ::40 is traced and ::41 is not.
    EXPECT_TRUE(sinks.traced("  2001:db8::" + std::to_string(count)));
    EXPECT_FALSE(sinks.traced("  2001:db8::" + std::to_string(count + 1)));
}

TEST_F(ResolverTest, OtherNamesGoToThePlatformUnchanged)
{
    useLookup(failingLookup);
    const char* names[] = {
        "[10.1.2.3]        ", // 18 characters: not unwrapped
        "255.255.255.255",    // inet_addr gives all ones for it
        "[255.255.255.255]",
        "server.example",
        "2001:db8::1::2", // meant as IPv6 addresses that are none
        "[::1",
        "fe80::1%nosuchif0",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        askedNames.clear();
        sinks.traces.clear();
        RecordingResolver resolver;
        resolver.start(name, 120);
        EXPECT_NE(resolver.handle, 0);
        EXPECT_EQ(resolver.active, 1);
        ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
        EXPECT_EQ(resolver.results, std::vector<int16_t>{err::HostNotFound});
        EXPECT_EQ(resolver.address, INADDR_NONE);
        // One call, with brackets, spaces and scope as typed: what is not taken as numeric must
        // not be altered on the way.
        EXPECT_EQ(askedNames, std::vector<std::string>{name});
        EXPECT_EQ(sinks.lastTrace(),
                  std::to_string(resolver.id) + " Resolver::complete HOST_NOT_FOUND")
            << "no host-entry lines after a failure";
    }
}

TEST_F(ResolverTest, LookupErrorsReachTheHook)
{
    struct Case {
        int hostError;
        int16_t code;
    };
    // NETDB_INTERNAL has no code of its own and is reported like NO_RECOVERY.
    const Case cases[] = {
        {HOST_NOT_FOUND, err::HostNotFound}, {TRY_AGAIN, err::TryAgain},
        {NO_RECOVERY, err::NoRecovery},      {NO_DATA, err::NoData},
        {NETDB_INTERNAL, err::NoRecovery},
    };
    useLookup(failingLookup);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostError);
        {
            // The worker reads this under the same mutex; it has to be set before start().
            std::lock_guard<std::mutex> lock(seamMutex);
            seamHostError = c.hostError;
        }
        RecordingResolver resolver;
        resolver.start("failing.example", 120);
        ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
        EXPECT_EQ(resolver.results, std::vector<int16_t>{c.code});
        EXPECT_EQ(resolver.address, INADDR_NONE);
        EXPECT_EQ(familyOf(resolver.socketAddress), AF_UNSPEC);
    }

    // This lookup succeeds, but with an IPv6 entry and no address list beside it. An entry that
    // offers no IPv4 address counts as no data.
    useLookup(ipv6Lookup);
    RecordingResolver resolver;
    resolver.start("six.example", 120);
    ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
    EXPECT_EQ(resolver.results, std::vector<int16_t>{err::NoData}) << "no IPv4 address";
}

TEST_F(ResolverTest, PlatformEntryIsCopiedWithItsAliasesIntoTheResolver)
{
    useLookup(aliasLookup);
    RecordingResolver resolver;
    resolver.start("server", 120);
    ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
    EXPECT_EQ(resolver.results, std::vector<int16_t>{0});
    EXPECT_EQ(resolver.address, ip("192.0.2.1"));

    const hostent* entry = hostEntryIn(resolver.hostEntry);
    // The end is exclusive: a pointer to hostEntry + HostEntrySize is already outside.
    const auto inside = [&](const char* p) {
        return p >= resolver.hostEntry && p < resolver.hostEntry + Resolver::HostEntrySize;
    };
    // Each pointer is read only once the one it is read through is known to be inside.
    EXPECT_TRUE(inside(entry->h_name));
    ASSERT_TRUE(inside(reinterpret_cast<const char*>(entry->h_aliases)));
    EXPECT_TRUE(inside(entry->h_aliases[0]));
    ASSERT_TRUE(inside(reinterpret_cast<const char*>(entry->h_addr_list)));
    EXPECT_TRUE(inside(entry->h_addr_list[1]));

    const std::string n = std::to_string(resolver.id);
    const std::vector<std::string> expected = {
        n + " Resolver::complete ", "  server.example", "  alias-one.example",
        "  alias-two.example",      "  192.0.2.1",      "  192.0.2.2",
    };
    EXPECT_EQ(tracesFrom(expected[0]), expected);
    // Lays out the same entry in a buffer of the same size to learn the length the message should
    // carry, so no number has to be written here.
    alignas(hostent) char alone[Resolver::HostEntrySize];
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].lParam, uint32_t(layoutServerEntry(alone, sizeof alone)))
        << "error 0 high, the entry's length low";
}

TEST_F(ResolverTest, PseudoHandlesAndTaskHandlesFollowOnFromOneCounter)
{
    RecordingResolver first;
    RecordingResolver second;
    first.start("10.0.0.1", 120);
    second.start("10.0.0.2", 120);
    // Compared as uint16_t because handle is signed: 32767 is followed by -32768, which is 32768
    // when unsigned.
    EXPECT_EQ(uint16_t(second.handle), uint16_t(first.handle + 1));

    useLookup(failingLookup);
    RecordingResolver platform;
    platform.start("server.example", 120);
    // A lookup by the platform draws from the same counter as the numeric ones before and after
    // it.
    EXPECT_EQ(uint16_t(platform.handle), uint16_t(second.handle + 1));

    RecordingResolver after;
    after.start("10.0.0.4", 120);
    EXPECT_EQ(uint16_t(after.handle), uint16_t(platform.handle + 1));

    ASSERT_TRUE(pumpUntil([&] {
        return !first.results.empty() && !second.results.empty() && !platform.results.empty() &&
               !after.results.empty();
    }));
    // With four lookups under way at once, each address shows that the answer went to the resolver
    // that asked.
    EXPECT_EQ(first.address, ip("10.0.0.1"));
    EXPECT_EQ(second.address, ip("10.0.0.2"));
    EXPECT_EQ(platform.results, std::vector<int16_t>{err::HostNotFound});
    EXPECT_EQ(after.address, ip("10.0.0.4"));
}

TEST_F(ResolverTest, AfterTheCounterWrapsHandlesSkipZeroAndThoseStillInUse)
{
    useLookup(aliasLookup);
    RecordingResolver pending;
    // Nothing is pumped until the loop below is done. Both answers may already be posted, but
    // neither is delivered, so both handles stay in use throughout.
    pending.start("10.0.0.1", 120);
    RecordingResolver platform;
    platform.start("server", 120);
    const uint16_t held[] = {uint16_t(pending.handle), uint16_t(platform.handle)};

    // More numeric lookups than there are handles, each given up at once, so that the
    // counter passes over every value; none may take 0 or a handle still held.
    std::vector<uint16_t> taken;
    // There are 65536 values of 16 bits, so 65538 rounds take the counter past 0 and past both
    // held handles.
    for (uint32_t i = 0; i < 65536 + 2; ++i) {
        RecordingResolver passing;
        passing.start("10.0.0.9", 120);
        taken.push_back(uint16_t(passing.handle));
        // Gives the handle back before the next round, so that only the two held ones are in use.
        passing.release();
    }
    EXPECT_EQ(std::count(taken.begin(), taken.end(), uint16_t(0)), 0);
    for (const uint16_t handle : held) {
        EXPECT_EQ(std::count(taken.begin(), taken.end(), handle), 0) << handle;
    }
    // The messages of the lookups given up find no resolver; each held one gets its own.
    ASSERT_TRUE(pumpUntil([&] { return !pending.results.empty() && !platform.results.empty(); }));
    // Also delivers what the given-up lookups posted, so a message that reached a wrong resolver
    // would show in the checks below.
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_EQ(pending.results, std::vector<int16_t>{0});
    EXPECT_EQ(pending.address, ip("10.0.0.1"));
    EXPECT_EQ(platform.results, std::vector<int16_t>{0});
    EXPECT_EQ(platform.address, ip("192.0.2.1"));
}

TEST_F(ResolverTest, TaskHandlesStayClearOfPendingPseudoHandles)
{
    useLookup(aliasLookup);
    RecordingResolver first;
    RecordingResolver second;
    first.start("10.0.0.1", 120);
    second.start("10.0.0.2", 120);
    RecordingResolver platform;
    platform.start("server", 120);
    // If the platform's lookup took a handle that a numeric one still holds, one answer would go
    // to the other's resolver.
    EXPECT_GT(uint16_t(platform.handle), uint16_t(second.handle));

    ASSERT_TRUE(pumpUntil([&] {
        return !first.results.empty() && !second.results.empty() && !platform.results.empty();
    }));
    EXPECT_EQ(first.results, std::vector<int16_t>{0});
    EXPECT_EQ(first.address, ip("10.0.0.1"));
    EXPECT_EQ(first.entryName(), "10.0.0.1");
    EXPECT_EQ(second.address, ip("10.0.0.2"));
    EXPECT_EQ(platform.address, ip("192.0.2.1"));
    EXPECT_EQ(platform.entryName(), "server.example");
}

TEST_F(ResolverTest, LocalhostFromTheHostsFile)
{
    // The expected answer is read from the file itself, apart from the resolver, so the test holds
    // for whatever address the machine gives localhost.
    const auto [address, canonical] = hostsEntry("localhost");
    if (address.empty()) {
        GTEST_SKIP() << "/etc/hosts has no IPv4 line for localhost";
    }
    // Debian's own file maps localhost to ::1 as well, which getaddrinfo then puts first;
    // other files have 127.0.0.1 alone. Both are in HostNamesTakeTheSystemResolversOrder.
    expectTheSystemsAnswer("localhost", canonical, address);
}

TEST_F(ResolverTest, OwnHostNameFromTheHostsFile)
{
    // Linux host names have at most 64 characters, so the name and its terminator fit.
    char name[128] = "unknown";
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    const auto [address, canonical] = hostsEntry(name);
    if (address.empty()) {
        GTEST_SKIP() << "/etc/hosts has no IPv4 line for " << name
                     << "; the name server is never asked in a test";
    }
    expectTheSystemsAnswer(name, canonical, address);
}

TEST_F(ResolverTest, TimeOutEndsTheLookupAndItsLateResultIsIgnored)
{
    useLookup(gatedLookup);
    RecordingResolver resolver;
    resolver.start("slow.example", 120);
    // The worker has to be at the gate before time runs out; only then does finishGatedLookups
    // count it and wait for its end.
    ASSERT_TRUE(awaitGatedEntries(1));
    // Gives 119 ticks, for 1 to 119, which bring the countdown from 120 to 1. The tick after the
    // loop is the 120th and ends the lookup.
    for (int second = 1; second < 120; ++second) {
        tick();
    }
    EXPECT_TRUE(resolver.results.empty());
    tick();
    EXPECT_EQ(resolver.results, std::vector<int16_t>{err::Timeout});
    EXPECT_EQ(resolver.active, 0);
    EXPECT_EQ(resolver.address, INADDR_NONE);
    EXPECT_EQ(sinks.lastTrace(), std::to_string(resolver.id) + " Resolver::complete TIMEOUT");

    // Carries the right handle and no error, but the resolver is no longer active and must not
    // report again.
    routeMessage({HostLookupMessage, uint16_t(resolver.handle), 0}); // a message that comes late
    ASSERT_TRUE(finishGatedLookups());
    // The worker has ended by now, so whatever it posted is in the queue; after this pump a count
    // of 0 is final.
    pumpUntilIdle();
    EXPECT_EQ(resolver.results.size(), 1u);
    EXPECT_EQ(lookupMessages(), 0) << "an abandoned lookup posts nothing";
    EXPECT_EQ(resolver.entryName(), "") << "nor writes into the resolver";
}

TEST_F(ResolverTest, ReleaseCancelsAPendingLookup)
{
    useLookup(gatedLookup);
    RecordingResolver resolver;
    resolver.start("slow.example", 120);
    ASSERT_TRUE(awaitGatedEntries(1));
    resolver.release();
    // Reported from inside release(), without any pumping.
    EXPECT_EQ(resolver.results, std::vector<int16_t>{err::Cancelled});
    EXPECT_EQ(resolver.active, 0);
    EXPECT_EQ(resolver.countdown, 0);
    // Lets the cancelled lookup finish with a good entry, which must then reach neither the hook
    // nor the resolver's buffer.
    ASSERT_TRUE(finishGatedLookups());
    pumpUntilIdle();
    EXPECT_EQ(resolver.results.size(), 1u);
    EXPECT_EQ(resolver.entryName(), "");
}

TEST_F(ResolverTest, RefusedLookupReportsFromInsideResolve)
{
    struct Case {
        const char* what;
        const char* name;
        std::function<void()> arrange;
        int16_t error;
    };
    // Each case spoils one condition before the resolver is made. Nothing can be posted then, so
    // the error has to come from inside resolve().
    const Case cases[] = {
        {"the seam refuses", "refused.example",
         [] {
             sock::installHostLookupSeams(
                 {failingLookup, [](const char*) -> int16_t { return err::NoBufs; }});
         },
         err::NoBufs},
        {"the layer is stopped", "refused.example", [] { sock::cleanup(); }, err::NotInitialised},
        {"a numeric name without a notification window", "10.1.2.3",
         [] {
             sock::cleanup();
             setNotificationWindow(nullptr);
         },
         err::NotInitialised},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sinks.traces.clear();
        c.arrange();
        RecordingResolver resolver;
        resolver.start(c.name, 120);
        EXPECT_TRUE(resolver.hookInsideResolve);
        EXPECT_EQ(resolver.results, std::vector<int16_t>{c.error});
        EXPECT_EQ(resolver.active, 0);
        EXPECT_EQ(resolver.countdown, 0);
        EXPECT_EQ(resolver.address, INADDR_NONE);
        EXPECT_FALSE(sinks.traced("Resolver::complete")) << "complete is not called";
        pumpUntilIdle();
        EXPECT_EQ(resolver.results.size(), 1u);
        EXPECT_TRUE(askedNames.empty());
        // Brings the layer and the window back for the next case, as `arrange` may have stopped
        // the one and taken away the other.
        ASSERT_EQ(sock::startup(sock::Version11, startup), 0);
        setNotificationWindow(&window);
    }
}

TEST_F(ResolverTest, CloseAllCancelsEveryPendingLookup)
{
    useLookup(gatedLookup);
    RecordingResolver numeric;
    RecordingResolver platform;
    RecordingResolver idle;
    numeric.start("10.1.2.3", 120);
    platform.start("slow.example", 120);
    // Only the platform lookup comes to the gate; the numeric one has its answer in the queue
    // already when closeAll runs.
    ASSERT_TRUE(awaitGatedEntries(1));
    closeAll();
    // Both are cancelled at once, before any message is delivered.
    EXPECT_EQ(numeric.results, std::vector<int16_t>{err::Cancelled});
    EXPECT_EQ(platform.results, std::vector<int16_t>{err::Cancelled});
    EXPECT_TRUE(idle.results.empty()) << "an idle resolver is not active";
    ASSERT_TRUE(finishGatedLookups());
    pumpUntilIdle();
    EXPECT_EQ(numeric.results.size(), 1u) << "its posted message is dropped";
    EXPECT_EQ(platform.results.size(), 1u);
    EXPECT_EQ(platform.entryName(), "") << "the cancelled lookup wrote nothing";
    EXPECT_EQ(numeric.address, INADDR_NONE);
}

// Under the sanitizers this shows that an abandoned lookup touches no freed memory.
TEST_F(ResolverTest, LookupsOutlivingTheirResolversWriteNothing)
{
    useLookup(gatedLookup);
    auto* timedOut = new RecordingResolver;
    // Deleting the resolver also destroys this closure while it runs. The pointer is therefore
    // copied to a local and the outer variable cleared first, so that nothing captured is used
    // after the delete.
    timedOut->onResolved = [&timedOut] {
        // As the application's hooks do; this closure goes with the resolver.
        RecordingResolver* self = timedOut;
        timedOut = nullptr;
        delete self;
    };
    timedOut->resolve("slow-one.example", 1);
    auto destroyed = std::make_unique<RecordingResolver>();
    destroyed->resolve("slow-two.example", 120);
    // Both workers have to be inside their lookup before the resolvers go, otherwise nothing would
    // outlive them.
    ASSERT_TRUE(awaitGatedEntries(2));

    // One tick uses up the single second of the first lookup, whose hook then deletes its resolver
    // from inside the tick.
    tick();
    EXPECT_EQ(timedOut, nullptr);
    // The other way to go: destroyed with its lookup still pending, with no time-out or release
    // before.
    destroyed.reset();
    ASSERT_TRUE(finishGatedLookups());
    pumpUntilIdle();
    EXPECT_EQ(lookupMessages(), 0);
}

TEST_F(ResolverTest, ExpiryThatDeletesAnotherResolverKeepsTheTickWalk)
{
    auto* first = new RecordingResolver;
    auto* second = new RecordingResolver;
    RecordingResolver third;
    bool secondHook = false;
    // All three run out on the same tick. This hook deletes the second resolver while the walk
    // over them is under way, and the walk still has to reach the third without touching the
    // deleted one.
    first->onResolved = [&] {
        delete second;
        second = nullptr;
    };
    second->onResolved = [&] { secondHook = true; };
    first->resolve("10.0.0.1", 1);
    second->resolve("10.0.0.2", 1);
    third.resolve("10.0.0.3", 1);

    tick();
    EXPECT_EQ(first->results, std::vector<int16_t>{err::Timeout});
    EXPECT_EQ(second, nullptr);
    // A resolver destroyed while active does not call its hook. This also needs the walk to reach
    // the first resolver before the second, the order in which they were made.
    EXPECT_FALSE(secondHook);
    EXPECT_EQ(third.results, std::vector<int16_t>{err::Timeout});
    pumpUntilIdle();
    EXPECT_EQ(third.results.size(), 1u) << "the numeric answers that follow are dropped";
    EXPECT_EQ(first->results.size(), 1u);
    delete first;
}

TEST_F(ResolverTest, MessageGoesToTheFirstActiveResolverWithTheHandle)
{
    RecordingResolver first;
    RecordingResolver second;
    first.start("10.0.0.1", 0);
    second.handle = first.handle; // stands for a second lookup under the same handle
    second.active = 1;
    ASSERT_TRUE(pumpUntil([&] { return !first.results.empty(); }));
    EXPECT_EQ(first.results, std::vector<int16_t>{0});
    EXPECT_TRUE(second.results.empty());

    // The error is in the high half of lParam, with a length of 0 in the low half. The first
    // resolver still has this handle but is done, so the message goes on to the second.
    routeMessage({HostLookupMessage, uint16_t(first.handle), makeLParam(0, err::HostNotFound)});
    EXPECT_EQ(first.results.size(), 1u) << "no longer active";
    EXPECT_EQ(second.results, std::vector<int16_t>{err::HostNotFound});
}

TEST_F(ResolverTest, NumericAnswerAfterTheTimeOutIsDropped)
{
    RecordingResolver resolver;
    resolver.start("10.1.2.3", 1);
    tick();
    EXPECT_EQ(resolver.results, std::vector<int16_t>{err::Timeout});
    pumpUntilIdle();
    // The message does arrive, unlike that of a gated lookup that was given up: a numeric answer
    // is posted at once, and it is the resolver that drops it.
    EXPECT_EQ(lookupMessages(), 1);
    EXPECT_EQ(resolver.results.size(), 1u);
    EXPECT_EQ(resolver.address, INADDR_NONE);
}

TEST_F(ResolverTest, ResolvingAgainGivesUpTheOutstandingLookup)
{
    useLookup(gatedLookup);
    RecordingResolver resolver;
    resolver.start("slow.example", 120);
    ASSERT_TRUE(awaitGatedEntries(1));
    // The first lookup is still at the gate. Starting over gives it up without a report, so
    // `results` ends with the one 0 of the numeric name and no Cancelled.
    resolver.start("10.1.2.3", 120);
    ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
    ASSERT_TRUE(finishGatedLookups());
    pumpUntilIdle();
    EXPECT_EQ(resolver.results, std::vector<int16_t>{0});
    EXPECT_EQ(resolver.address, ip("10.1.2.3"));
    // The gated lookup ends later, with an entry for server.example; it must not replace this one.
    EXPECT_EQ(resolver.entryName(), "10.1.2.3");
}

TEST_F(ResolverTest, LongNameIsCutToFitTheHostEntry)
{
    // 2007 characters, yet still numeric, since inet_addr stops at the first space.
    const std::string name = "1.2.3.4" + std::string(2000, ' ');
    RecordingResolver resolver;
    resolver.start(name.c_str(), 120);
    ASSERT_TRUE(pumpUntil([&] { return !resolver.results.empty(); }));
    EXPECT_EQ(resolver.address, ip("1.2.3.4"));
    const std::string kept = resolver.entryName();
    EXPECT_LT(kept.size(), std::size_t(Resolver::HostEntrySize));
    // What is kept is the start of the name. Being over 900 characters long, it shows that only
    // the end was cut, to leave room for the rest of the entry.
    EXPECT_EQ(kept, name.substr(0, kept.size()));
    EXPECT_GT(kept.size(), 900u);
}

TEST_F(ResolverTest, DestructionTraces)
{
    auto resolver = std::make_unique<RecordingResolver>();
    // Copied first, as the resolver is gone when the trace is compared.
    const int16_t id = resolver->id;
    resolver.reset();
    EXPECT_EQ(sinks.lastTrace(), std::to_string(id) + " Resolver::Destroy");
}

} // namespace
