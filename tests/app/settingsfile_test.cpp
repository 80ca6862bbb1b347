#include "app/settingsfile.h"

#include "app/inifile.h"
#include "app/systemnameserver.h"
#include "appdatatestsupport.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using testsupport::FakeNameServerList;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

// Dromble.ini in a fresh configuration folder (XDG_CONFIG_HOME), built-in defaults in
// `settings`, and the two halves of loading run as the dialog's initialisation runs them.
// The system's name server comes from resolvConf() in the same folder, which is missing
// until a test writes it.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.valid());
        settings = Settings{};
        installSystemNameServerSeams({.resolvConfPath = m_resolvConf.c_str()});
    }
    void TearDown() override
    {
        installSystemNameServerSeams({});
        settings = m_saved;
    }

    fs::path file() const { return m_dir.path() / "Dromble.ini"; }
    fs::path resolvConf() const { return m_resolvConf; }

    // Loads `ini` (nullopt: no file) into a fresh list.
    FakeNameServerList load(const std::optional<std::string>& ini)
    {
        if (ini) {
            writeBytes(file(), *ini);
        }
        loadLine = loadSettings();
        FakeNameServerList list;
        loadNameServerList(list);
        return list;
    }

    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.path().string()};
    Settings m_saved = settings;
    std::string m_resolvConf = (m_dir.path() / "resolv.conf").string();
    std::optional<std::string> loadLine; // what the last load said
};

std::string history(int from, int to)
{
    std::string text;
    for (int n = from; n <= to; ++n) {
        text += "Nameserver-" + std::to_string(n) + "=ns" + std::to_string(n) + "\n";
    }
    return text;
}

std::vector<std::string> servers(const std::string& first, int from, int to)
{
    std::vector<std::string> list{first};
    for (int n = from; n <= to; ++n) {
        list.push_back("ns" + std::to_string(n));
    }
    return list;
}

const std::string DefaultSettings = "[Settings]\nInitialTimeout=120\nClientTimeout=10\n"
                                    "MaxResolvers=5\nMaxItemsInList=20\nFileDebug=0\n"
                                    "Details=0\n";

} // namespace

TEST_F(SettingsFile, PathFollowsXdgConfigHome)
{
    EXPECT_EQ(Profile::settingsPath(), file().string());
}

TEST_F(SettingsFile, PathFallsBackToDotConfigInHome)
{
    testsupport::ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    testsupport::ScopedEnv home("HOME", m_dir.path().string());
    EXPECT_EQ(Profile::settingsPath(), (m_dir.path() / ".config" / "Dromble.ini").string());

    FakeNameServerList list = load(std::nullopt);
    list.editText = "ns.example";
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(readBytes(m_dir.path() / ".config" / "Dromble.ini"),
              DefaultSettings + "Nameserver=ns.example\n");
}

TEST_F(SettingsFile, FirstRunStartsWithOneEmptyEntryAndSavesDefaults)
{
    FakeNameServerList list = load(std::nullopt);
    EXPECT_EQ(loadLine, std::nullopt); // a missing file is no fault
    EXPECT_EQ(list.entries, std::vector<std::string>{""});
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(settings.InitialTimeout, 120);
    EXPECT_EQ(savedNameServer(), "");

    // Names found during the run join the history; the box shows what the user typed.
    list.entries.insert(list.entries.end(), {"a.example", "b.example"});
    list.editText = "typed.example";
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(readBytes(file()), DefaultSettings +
                                     "Nameserver=typed.example\n\n[NameServers]\n"
                                     "Nameserver-1=a.example\nNameserver-2=b.example\n");
    EXPECT_EQ(savedNameServer(), "typed.example");
}

TEST_F(SettingsFile, ValuesAreReadAndTheDefaultServerIsShown)
{
    FakeNameServerList list = load("[Settings]\nInitialTimeout=30\nClientTimeout=0045\n"
                                   "MaxResolvers=2\nMaxItemsInList=9\nFileDebug=1\n"
                                   "Details=1\nNameserver=ns1\n[NameServers]\nNameserver-1=ns2\n"
                                   "Nameserver-2=ns3\n");
    EXPECT_EQ(settings.InitialTimeout, 30);
    EXPECT_EQ(settings.ClientTimeout, 45);
    EXPECT_EQ(settings.MaxResolvers, 2);
    EXPECT_EQ(settings.MaxItemsInList, 9);
    EXPECT_EQ(settings.FileDebug, 1);
    EXPECT_EQ(settings.Details, 1);
    EXPECT_EQ(savedNameServer(), "ns1");
    EXPECT_EQ(list.entries, (std::vector<std::string>{"ns1", "ns2", "ns3"}));
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.currentText(), "ns1");
}

TEST_F(SettingsFile, MissingKeysKeepTheCurrentValues)
{
    settings.ClientTimeout = 33;
    load("[Settings]\nMaxResolvers=3\n");
    EXPECT_EQ(settings.ClientTimeout, 33);
    EXPECT_EQ(settings.MaxResolvers, 3);
    EXPECT_EQ(settings.InitialTimeout, 120);
}

namespace {

struct FirstRunCase {
    const char* name;
    std::optional<std::string> ini;        // nullopt: no Dromble.ini
    std::optional<std::string> resolvConf; // nullopt: no resolver configuration file
    std::optional<std::string> typed;      // what the user types into the box before exit
    std::vector<std::string> entries;      // the box's list after loading
    std::string loadedDefault;             // savedNameServer() after loading
    std::string saved;                     // the Nameserver key after the save at exit
};

void PrintTo(const FirstRunCase& c, std::ostream* out)
{
    *out << c.name;
}

class FirstRun : public SettingsFile, public ::testing::WithParamInterface<FirstRunCase> {};

const std::string SystemServers =
    "# from the network\nnameserver 192.0.2.53\nnameserver 192.0.2.54\n";

} // namespace

TEST_P(FirstRun, WithoutADefaultTheBoxStartsWithTheSystemsNameServer)
{
    const FirstRunCase& c = GetParam();
    if (c.resolvConf) {
        writeBytes(resolvConf(), *c.resolvConf);
    }
    FakeNameServerList list = load(c.ini);
    EXPECT_EQ(list.entries, c.entries);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.currentText(), c.entries.front());
    // The default itself is what Dromble.ini says, whatever the box shows.
    EXPECT_EQ(savedNameServer(), c.loadedDefault);

    if (c.typed) {
        list.editText = *c.typed;
    }
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(Profile(file().string()).readString("Settings", "Nameserver", "<none>"), c.saved);
    EXPECT_EQ(savedNameServer(), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirstRun,
    ::testing::Values(
        FirstRunCase{"NoSettingsFile",
                     std::nullopt,
                     SystemServers,
                     std::nullopt,
                     {"192.0.2.53"},
                     "",
                     "192.0.2.53"},
        FirstRunCase{"EmptyNameserverKey",
                     "[Settings]\nNameserver=\n[NameServers]\n"
                     "Nameserver-1=ns1\n",
                     SystemServers,
                     std::nullopt,
                     {"192.0.2.53", "ns1"},
                     "",
                     "192.0.2.53"},
        FirstRunCase{"ASetNameserverWins",
                     "[Settings]\nNameserver=ns.example\n",
                     SystemServers,
                     "typed.example",
                     {"ns.example"},
                     "ns.example",
                     "ns.example"},
        FirstRunCase{"ATypedServerIsSavedInstead",
                     std::nullopt,
                     SystemServers,
                     "typed.example",
                     {"192.0.2.53"},
                     "",
                     "typed.example"},
        FirstRunCase{
            "NoResolverConfiguration", std::nullopt, std::nullopt, std::nullopt, {""}, "", ""},
        FirstRunCase{
            "NoNameServerInIt", std::nullopt, "search example.test\n", std::nullopt, {""}, "", ""}),
    [](const ::testing::TestParamInfo<FirstRunCase>& info) { return info.param.name; });

namespace {

struct HistoryLoadCase {
    const char* name;
    std::string names; // the NameServers section's lines
    uint16_t maxItems;
    std::vector<std::string> expected;
};

void PrintTo(const HistoryLoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class HistoryLoad : public SettingsFile, public ::testing::WithParamInterface<HistoryLoadCase> {};

} // namespace

TEST_P(HistoryLoad, ReadsEntriesBelowTheBoundUpToTheFirstMissingOne)
{
    const HistoryLoadCase& c = GetParam();
    const FakeNameServerList list =
        load("[Settings]\nMaxItemsInList=" + std::to_string(c.maxItems) +
             "\nNameserver=dflt\n[NameServers]\n" + c.names);
    EXPECT_EQ(list.entries, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HistoryLoad,
    ::testing::Values(
        HistoryLoadCase{"TwentyFiveKeysBoundTwenty", history(1, 25), 20, servers("dflt", 1, 19)},
        HistoryLoadCase{"BoundZero", history(1, 5), 0, {"dflt"}},
        HistoryLoadCase{"BoundOne", history(1, 5), 1, {"dflt"}},
        HistoryLoadCase{"BoundTwo", history(1, 5), 2, {"dflt", "ns1"}},
        HistoryLoadCase{
            "GapEndsTheHistory", "Nameserver-1=ns1\nNameserver-3=ns3\n", 20, {"dflt", "ns1"}},
        HistoryLoadCase{"EmptyValueEndsTheHistory",
                        "Nameserver-1=ns1\nNameserver-2=\nNameserver-3=ns3\n",
                        20,
                        {"dflt", "ns1"}},
        HistoryLoadCase{"OrderOfLinesDoesNotMatter",
                        "Nameserver-2=ns2\nnameserver-1=ns1\nNAMESERVER-3 = ns3\n", 20,
                        servers("dflt", 1, 3)},
        HistoryLoadCase{"LeadingZerosAreOtherKeys", "Nameserver-01=ns1\n", 20, {"dflt"}},
        HistoryLoadCase{"DuplicatesAreKept",
                        "Nameserver-1=dflt\nNameserver-2=DFLT\n",
                        20,
                        {"dflt", "dflt", "DFLT"}},
        HistoryLoadCase{"LongEntriesLoadWhole",
                        "Nameserver-1=" + std::string(300, 'h') + "\n",
                        20,
                        {"dflt", std::string(300, 'h')}}),
    [](const ::testing::TestParamInfo<HistoryLoadCase>& info) { return info.param.name; });

TEST_F(SettingsFile, GapIsKeptBeyondTheSavedHistory)
{
    FakeNameServerList list = load("[Settings]\nNameserver=dflt\n[NameServers]\n"
                                   "Nameserver-1=ns1\nNameserver-3=ns3\n");
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(readBytes(file()), "[Settings]\nNameserver=dflt\nInitialTimeout=120\n"
                                 "ClientTimeout=10\nMaxResolvers=5\nMaxItemsInList=20\n"
                                 "FileDebug=0\nDetails=0\n[NameServers]\nNameserver-1=ns1\n"
                                 "Nameserver-3=ns3\n");
}

TEST_F(SettingsFile, SavingTwentyOneEntriesWritesTwentyKeys)
{
    FakeNameServerList list = load(std::nullopt);
    list.entries = servers("dflt", 1, 20);
    list.editText = "dflt";
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(readBytes(file()),
              DefaultSettings + "Nameserver=dflt\n\n[NameServers]\n" + history(1, 20));
}

TEST_F(SettingsFile, HistorySaveStopsAtTheFirstEmptyEntry)
{
    FakeNameServerList list = load(std::nullopt);
    list.entries = {"dflt", "ns1", "", "ns3"};
    list.editText = "dflt";
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(readBytes(file()),
              DefaultSettings + "Nameserver=dflt\n\n[NameServers]\nNameserver-1=ns1\n");
}

TEST_F(SettingsFile, SaveButtonMakesTheBoxTextTheDefaultServer)
{
    FakeNameServerList list = load("[Settings]\nNameserver=old\n[NameServers]\n"
                                   "Nameserver-1=ns1\n");
    list.select(1); // the user picks ns1 from the list
    EXPECT_EQ(saveAsDefaultNameServer(list), std::nullopt);
    EXPECT_EQ(savedNameServer(), "ns1");
    // The old default stays at position 0 of the list but is not part of the history.
    EXPECT_EQ(list.entries, (std::vector<std::string>{"old", "ns1"}));
    const Profile saved(file().string());
    EXPECT_EQ(saved.readString("Settings", "Nameserver", ""), "ns1");
    EXPECT_EQ(saved.readString("NameServers", "Nameserver-1", ""), "ns1");
    EXPECT_EQ(saved.readString("NameServers", "Nameserver-2", "<none>"), "<none>");
}

TEST_F(SettingsFile, ShutdownKeepsTheLoadedDefaultServer)
{
    FakeNameServerList list = load("[Settings]\nNameserver=keep\n");
    list.editText = "typed but not saved";
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(Profile(file().string()).readString("Settings", "Nameserver", ""), "keep");
}

TEST_F(SettingsFile, LongDefaultServerIsCutToFitItsBuffer)
{
    // 126 letters, then a two-byte character across the 127th and 128th bytes.
    const std::string longName = std::string(126, 'n') + "\xc3\xa9" + std::string(50, 'z');
    FakeNameServerList list = load("[Settings]\nNameserver=" + longName + "\n");
    EXPECT_EQ(savedNameServer(), std::string(126, 'n'));
    ASSERT_FALSE(list.entries.empty());
    EXPECT_EQ(list.entries.front(), std::string(126, 'n'));

    list.editText = std::string(400, 't');
    EXPECT_EQ(saveAsDefaultNameServer(list), std::nullopt);
    EXPECT_EQ(savedNameServer(), std::string(SavedNameServerMax, 't'));
}

TEST_F(SettingsFile, ValuesAboveSignedRangeRoundTripAndLargerOnesAreLimited)
{
    FakeNameServerList list = load("[Settings]\nInitialTimeout=40000\nClientTimeout=65535\n"
                                   "MaxResolvers=70000\nMaxItemsInList=0045\nFileDebug=1x\n"
                                   "Nameserver=d\n");
    EXPECT_EQ(settings.InitialTimeout, 40000);
    EXPECT_EQ(settings.MaxResolvers, 65535);
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(readBytes(file()), "[Settings]\nInitialTimeout=40000\nClientTimeout=65535\n"
                                 "MaxResolvers=65535\nMaxItemsInList=45\nFileDebug=1\n"
                                 "Nameserver=d\nDetails=0\n");
}

TEST_F(SettingsFile, DetailsIsOneOrZeroAndAnyOtherValueReadsAsZero)
{
    const std::pair<const char*, uint16_t> cases[] = {
        {"Details=1\n", 1},   {"Details=0\n", 0},   {"details = 1 \n", 1},  {"Details=2\n", 0},
        {"Details=yes\n", 0}, {"Details=\n", 0},    {"Details=65537\n", 0}, {"Details=-1\n", 0},
        {"Details=01\n", 1},  {"FileDebug=1\n", 0}, // a missing key keeps the default
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        settings = Settings{};
        FakeNameServerList list = load("[Settings]\n"s + line);
        EXPECT_EQ(settings.Details, expected);
        // What is saved is what the dialog goes on with.
        EXPECT_EQ(saveSettings(list), std::nullopt);
        EXPECT_EQ(Profile(file().string()).readInt("Settings", "Details", 99), expected);
    }
}

TEST_F(SettingsFile, LoadThenSaveChangesNothingElse)
{
    // Comments, stray lines, a repeated section, odd bytes, a long value, CR LF line ends,
    // keys in any case and no final line end: all kept, as every value is already canonical.
    const std::string ini = "; Dromble settings\r\n"
                            "stray line without equals\r\n"
                            "[settings]\r\n"
                            "  initialtimeout = 120\r\n"
                            "CLIENTTIMEOUT=10\r\n"
                            "MaxResolvers=5\r\n"
                            "Other=\xff\xfe\r\n"
                            "MaxItemsInList=20\r\n"
                            "FileDebug=0\r\n"
                            "details=1\r\n"
                            "Nameserver=ns.example\r\n"
                            "\r\n"
                            "[Elsewhere]\r\n"
                            "Long=" +
                            std::string(3000, 'L') +
                            "\r\n"
                            "[NameServers]\r\n"
                            "Nameserver-1=a.example\r\n"
                            "Nameserver-2=b.example\r\n"
                            "Nameserver-4=orphan\r\n"
                            "[Settings]\r\n"
                            "ClientTimeout=99";
    FakeNameServerList list = load(ini);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"ns.example", "a.example", "b.example"}));
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(readBytes(file()), ini);
    EXPECT_EQ(saveAsDefaultNameServer(list), std::nullopt);
    EXPECT_EQ(readBytes(file()), ini);
}

TEST_F(SettingsFile, HistoryEntryThatCannotBeStoredLeavesItsKey)
{
    FakeNameServerList list = load("[Settings]\nNameserver=d\n[NameServers]\n"
                                   "Nameserver-1=ns1\nNameserver-2=ns2\n");
    list.entries = {"d", "new1", "bad\nname", "new3"};
    EXPECT_EQ(saveSettings(list), std::nullopt);
    const Profile saved(file().string());
    EXPECT_EQ(saved.readString("NameServers", "Nameserver-1", ""), "new1");
    EXPECT_EQ(saved.readString("NameServers", "Nameserver-2", ""), "ns2");
    EXPECT_EQ(saved.readString("NameServers", "Nameserver-3", ""), "new3");
}

TEST_F(SettingsFile, BrokenFilesStartWithWhatCanBeRead)
{
    const std::string cases[] = {
        ""s,
        "\n\n\n"s,
        "no sections at all\nClientTimeout=3\n"s,
        "[Settings\nClientTimeout=3"s,
        "[Settings]\n=\n==\n=5\nClientTimeout\nClientTimeout=3\n"s,
        "\0\0\0[Settings]\n"s,
        std::string(100000, 'x'),
        "[Settings]\nNameserver=" + std::string(100000, 'n') + "\n",
    };
    for (const std::string& ini : cases) {
        settings = Settings{};
        FakeNameServerList list = load(ini);
        EXPECT_EQ(list.entries.size(), 1u);
        EXPECT_LE(savedNameServer().size(), SavedNameServerMax);
        // Whatever was in the file, a save keeps it and only adds what was missing.
        EXPECT_EQ(saveSettings(list), std::nullopt);
        const std::string after = readBytes(file());
        EXPECT_NE(after.find(ini.substr(0, ini.find("Nameserver="))), std::string::npos);
        const Profile saved(file().string());
        EXPECT_EQ(saved.readInt("Settings", "MaxItemsInList", 0), 20);
    }
}

TEST_F(SettingsFile, FolderThatCannotBeWrittenLosesOnlyTheSave)
{
    // The configuration folder's parent is a regular file, so even root cannot create it.
    writeBytes(m_dir.path() / "plain", "untouched");
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (m_dir.path() / "plain" / "cfg").string());
    FakeNameServerList list = load(std::nullopt);
    EXPECT_EQ(loadLine, std::nullopt);
    list.editText = "ns.example";
    const std::string line =
        "Settings not saved: " + (m_dir.path() / "plain" / "cfg" / "Dromble.ini").string() +
        ": Not a directory";
    EXPECT_EQ(saveSettings(list), line);
    EXPECT_EQ(saveAsDefaultNameServer(list), line);
    EXPECT_EQ(readBytes(m_dir.path() / "plain"), "untouched");
    EXPECT_EQ(savedNameServer(), "ns.example");
}

TEST_F(SettingsFile, ReadOnlyFolderKeepsTheOldFile)
{
    if (!testsupport::permissionsBind()) {
        GTEST_SKIP() << "running as root: a read-only folder is still writable";
    }
    const std::string ini = "[Settings]\nNameserver=d\n";
    FakeNameServerList list = load(ini);
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(saveSettings(list), "Settings not saved: " + file().string() + ": Permission denied");
    fs::permissions(m_dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readBytes(file()), ini);
}

TEST_F(SettingsFile, ATypedServerWithBlanksAroundItIsSavedWithoutThem)
{
    FakeNameServerList list = load(std::nullopt);
    list.editText = " ns.example.test \t";
    EXPECT_EQ(saveAsDefaultNameServer(list), std::nullopt);
    const std::string first = readBytes(file());
    EXPECT_EQ(first, DefaultSettings + "Nameserver=ns.example.test\n");
    // Every later save, by the button or at exit, leaves the file as it is.
    EXPECT_EQ(saveAsDefaultNameServer(list), std::nullopt);
    EXPECT_EQ(saveSettings(list), std::nullopt);
    EXPECT_EQ(readBytes(file()), first);
    EXPECT_EQ(savedNameServer(), "ns.example.test");
}

TEST_F(SettingsFile, AFileLargerThan16MiBLeavesTheDefaultsSaysSoAndIsKept)
{
    settings.ClientTimeout = 10;
    writeBytes(file(), "[Settings]\nClientTimeout=3\nNameserver=ns1\n");
    fs::resize_file(file(), Profile::MaxFileSize + 1); // sparse: nothing is written
    FakeNameServerList list = load(std::nullopt);
    EXPECT_EQ(loadLine,
              "Settings not read, defaults in use: " + file().string() + ": larger than 16 MiB");
    EXPECT_EQ(settings.ClientTimeout, 10);
    EXPECT_EQ(list.entries, std::vector<std::string>{""});

    list.editText = "ns.example.test";
    const std::string notSaved =
        "Settings not saved: " + file().string() + ": it could not be read, so it is kept as it is";
    EXPECT_EQ(saveSettings(list), notSaved);
    EXPECT_EQ(saveAsDefaultNameServer(list), notSaved);
    EXPECT_EQ(fs::file_size(file()), Profile::MaxFileSize + 1);
    EXPECT_EQ(testsupport::readPrefix(file(), 27), "[Settings]\nClientTimeout=3\n");
}

TEST_F(SettingsFile, AnUnreadableFileLeavesTheDefaultsSaysSoAndIsKept)
{
    if (!testsupport::permissionsBind()) {
        GTEST_SKIP() << "running as root: a file without read permission is still readable";
    }
    const std::string ini = "[Settings]\nClientTimeout=3\n";
    writeBytes(file(), ini);
    fs::permissions(file(), fs::perms::owner_write);
    FakeNameServerList list = load(std::nullopt);
    EXPECT_EQ(loadLine,
              "Settings not read, defaults in use: " + file().string() + ": Permission denied");
    EXPECT_EQ(settings.ClientTimeout, 10);
    EXPECT_NE(saveSettings(list), std::nullopt);
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readBytes(file()), ini);
}

TEST_F(SettingsFile, AShortWriteLeavesTheOldFileAndSaysWhy)
{
    const std::string ini = "[Settings]\nNameserver=d\n";
    FakeNameServerList list = load(ini);
    std::optional<std::string> line;
    {
        testsupport::FileSizeLimit limit(ini.size());
        line = saveSettings(list);
    }
    EXPECT_EQ(line, "Settings not saved: " + file().string() + ": File too large");
    EXPECT_EQ(readBytes(file()), ini);
}
