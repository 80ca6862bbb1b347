/*
 * Checks how addToHistory puts a used server name into a list whose entry 0 is the default server.
 * A name already present anywhere, entry 0 included, changes nothing; a new one goes to the end,
 * and the oldest entry after position 0 makes room once the bound is reached. The bound comes from
 * the global settings.MaxItemsInList, so the tests set it before the call and restore it
 * afterwards.
 */
#include "app/history.h"

#include "appdatatestsupport.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using testsupport::FakeNameServerList;

namespace {

// Builds a list of history + 1 entries, the oldest history entry at position 1: numbered("dflt",
// 2) gives dflt, ns1.example, ns2.example.
std::vector<std::string> numbered(const std::string& first, int history)
{
    std::vector<std::string> entries{first};
    for (int i = 1; i <= history; ++i) {
        entries.push_back("ns" + std::to_string(i) + ".example");
    }
    return entries;
}

struct HistoryCase {
    const char* name;
    uint16_t maxItems;
    std::vector<std::string> before;
    std::string added;
    std::vector<std::string> after;
};

void PrintTo(const HistoryCase& c, std::ostream* out)
{
    *out << c.name;
}

class AddToHistory : public ::testing::TestWithParam<HistoryCase> {
protected:
    void TearDown() override { settings = m_saved; }
    Settings m_saved = settings;
};

// Entries built on this differ only at character 201, so a comparison that stopped earlier would
// take different names for the same one.
const std::string Long(200, 'a');

} // namespace

TEST_P(AddToHistory, AddsOnlyNamesThatAreNotInTheList)
{
    const HistoryCase& c = GetParam();
    settings.MaxItemsInList = c.maxItems;
    FakeNameServerList list(c.before);
    addToHistory(list, c.added);
    EXPECT_EQ(list.entries, c.after);
}

// The bound counts history entries without the default, so 20 allows 21 entries in all: a list of
// 20 grows to 21, and a list of 21 drops position 1 before the new name is appended. A bound of 0
// still keeps the newest name and so gives the same result as 1. Case folding covers ASCII letters
// alone, which is why the two accented letters count as different names. An empty entry is an
// ordinary entry, not the end of the list.
INSTANTIATE_TEST_SUITE_P(
    Rules, AddToHistory,
    ::testing::Values(
        HistoryCase{"NewNameIsAppended",
                    20,
                    {"dflt", "a.example"},
                    "b.example",
                    {"dflt", "a.example", "b.example"}},
        HistoryCase{"DefaultServerCountsAsPresent",
                    20,
                    {"DNS.example", "a"},
                    "dns.EXAMPLE",
                    {"DNS.example", "a"}},
        HistoryCase{"AsciiCaseIgnored",
                    20,
                    {"dflt", "Ns1.Example.ORG"},
                    "nS1.eXAMPLE.org",
                    {"dflt", "Ns1.Example.ORG"}},
        HistoryCase{"Ipv6HexLettersFoldAndTheTextStaysAsTyped",
                    20,
                    {"dflt", "2001:DB8::1"},
                    "2001:db8::1",
                    {"dflt", "2001:DB8::1"}},
        HistoryCase{"OnlyAsciiLettersFold",
                    20,
                    {"dflt", "\xc3\x89.example"},
                    "\xc3\xa9.example",
                    {"dflt", "\xc3\x89.example", "\xc3\xa9.example"}},
        HistoryCase{
            "NotAPrefixMatch", 20, {"dflt", "ns1"}, "ns1.example", {"dflt", "ns1", "ns1.example"}},
        HistoryCase{
            "EmptyDefaultDoesNotEndTheScan", 20, {"", "a.example"}, "a.example", {"", "a.example"}},
        HistoryCase{"EmptyEntryDoesNotEndTheScan",
                    20,
                    {"dflt", "", "a.example"},
                    "A.EXAMPLE",
                    {"dflt", "", "a.example"}},
        HistoryCase{"NewNameAfterAnEmptyDefaultIsAppended",
                    20,
                    {"", "a.example"},
                    "b.example",
                    {"", "a.example", "b.example"}},
        HistoryCase{"EmptyListTakesTheName", 20, {}, "a.example", {"a.example"}},
        HistoryCase{"EmptyNameIsNotAdded", 20, {"dflt", "a"}, "", {"dflt", "a"}},
        HistoryCase{"LongEntriesCompareWhole",
                    20,
                    {"dflt", Long + "x"},
                    Long + "y",
                    {"dflt", Long + "x", Long + "y"}},
        HistoryCase{
            "LongEntriesMatchWhole", 20, {"dflt", Long + "x"}, Long + "X", {"dflt", Long + "x"}},
        HistoryCase{"TwentyEntriesGrowToTwentyOne", 20, numbered("dflt", 19), "new",
                    [] {
                        auto v = numbered("dflt", 19);
                        v.push_back("new");
                        return v;
                    }()},
        HistoryCase{"TwentyOneEntriesLoseTheOldestHistoryEntry", 20, numbered("dflt", 20), "new",
                    [] {
                        // Starts full with the default and ns1 to ns20; ns1.example is the one to
                        // go, and the size stays 21.
                        auto v = numbered("dflt", 20);
                        v.erase(v.begin() + 1);
                        v.push_back("new");
                        return v;
                    }()},
        HistoryCase{"BoundZeroKeepsDefaultAndNewest", 0, {"dflt", "old"}, "new", {"dflt", "new"}},
        HistoryCase{"BoundZeroWithOnlyDefault", 0, {"dflt"}, "new", {"dflt", "new"}},
        HistoryCase{"BoundOneKeepsDefaultAndNewest", 1, {"dflt", "old"}, "new", {"dflt", "new"}}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return info.param.name; });

TEST(AddToHistoryBound, EntryZeroSurvivesAnyNumberOfAdditions)
{
    const Settings saved = settings;
    settings.MaxItemsInList = 3;
    FakeNameServerList list({"dflt"});
    for (int i = 0; i < 50; ++i) {
        addToHistory(list, "host" + std::to_string(i));
        // The default plus the three history entries that the bound allows. Checking inside the
        // loop catches a list that outgrows the bound for a moment, which the final comparison
        // would miss.
        ASSERT_LE(list.entries.size(), 4u);
        ASSERT_EQ(list.entries.front(), "dflt");
        ASSERT_EQ(list.entries.back(), "host" + std::to_string(i));
    }
    EXPECT_EQ(list.entries, (std::vector<std::string>{"dflt", "host47", "host48", "host49"}));
    settings = saved;
}

TEST(AddToHistoryFirstRun, TheSameNameOfferedThreeTimesIsKeptOnce)
{
    const Settings saved = settings;
    settings.MaxItemsInList = 20;
    // A first run: the default server at position 0 is empty.
    FakeNameServerList list({""});
    // The first round appends the name at position 1. The later rounds must find it there, so the
    // scan has to go on past the empty entry 0.
    for (int i = 0; i < 3; ++i) {
        addToHistory(list, "ns.example.test");
    }
    EXPECT_EQ(list.entries, (std::vector<std::string>{"", "ns.example.test"}));
    settings = saved;
}
