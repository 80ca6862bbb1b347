/*
 * Checks Profile, which reads an INI file into memory, answers lookups from there, changes values
 * in place and writes the text back with save(). Lookups ignore letter case and use the first
 * section and first key that match; edits leave the other bytes as they were. A file that exists
 * but could not be read is remembered through readProblem(), gives defaults, and makes save()
 * refuse, so its contents are not lost. The later tests provoke such failures with real files,
 * pipes, links, limits and permissions, and check that the old file survives.
 */
#include "app/inifile.h"

#include "appdatatestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

// A profile file in a fresh folder.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.valid()); }

    fs::path file() const { return m_dir.path() / "Dromble.ini"; }
    // Puts the bytes on disk and parses them from there, so the returned profile knows its path
    // and a later save() goes back to the same file.
    Profile load(std::string_view bytes) const
    {
        writeBytes(file(), bytes);
        return Profile(file().string());
    }

    TempDir m_dir;
};

// Long enough to show that neither reading nor writing works with a short fixed line length.
const std::string LongValue(5000, 'v');

// The contents are a std::string because some cases hold zero bytes; their literals need the s
// suffix, as a plain literal would be cut at the first zero.
struct StringCase {
    const char* name;
    std::string file; // contents of Dromble.ini
    const char* section;
    const char* key;
    std::string expected; // "<default>" when the default must come back
};

void PrintTo(const StringCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the parameter through WithParamInterface because ProfileTest is already a Test;
// TestWithParam would bring in that base class a second time.
class ProfileReadString : public ProfileTest, public ::testing::WithParamInterface<StringCase> {};

} // namespace

// The default is a text that no case has as a stored value, so a missing key cannot be confused
// with a key whose value is empty.
TEST_P(ProfileReadString, GivesTheFirstMatchingValueOrTheDefault)
{
    const StringCase& c = GetParam();
    const Profile profile = load(c.file);
    EXPECT_EQ(profile.readString(c.section, c.key, "<default>"), c.expected);
}

// Blanks around section names, keys and values are dropped, but blanks inside a value stay. A
// value ends at a zero byte and is trimmed after that cut, so " ab \0 cd " reads as "ab". A second
// [Settings] section is not searched even when the first lacks the key. A byte order mark is
// skipped at the start of the file only; further down it belongs to the line, which is then no
// section header, so the key below it still counts towards [A].
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileReadString,
    ::testing::Values(
        StringCase{"EmptyFile", "", "Settings", "Nameserver", "<default>"},
        StringCase{"Plain", "[Settings]\nNameserver=ns1\n", "Settings", "Nameserver", "ns1"},
        StringCase{"NamesIgnoreCase", "[sETTINGS]\nNAMESERVER=ns1\n", "Settings", "Nameserver",
                   "ns1"},
        StringCase{"BlanksAroundEverything", "  [ Settings ]  \n \t Nameserver \t=  ns1 \t \n",
                   "Settings", "Nameserver", "ns1"},
        StringCase{"BlanksInsideValueKept", "[Settings]\nNameserver= a b \n", "Settings",
                   "Nameserver", "a b"},
        StringCase{"EmptyValueIsNotMissing", "[Settings]\nNameserver=\n", "Settings", "Nameserver",
                   ""},
        StringCase{"LinesWithoutEqualsIgnored",
                   "[Settings]\nNameserver\njunk line\n; note\nNameserver=ns1\n", "Settings",
                   "Nameserver", "ns1"},
        StringCase{"ValueMayHoldEquals", "[Settings]\nNameserver=a=b\n", "Settings", "Nameserver",
                   "a=b"},
        StringCase{"KeyIsNotAPrefix", "[NameServers]\nNameserver-10=x\n", "NameServers",
                   "Nameserver-1", "<default>"},
        StringCase{"FirstKeyWins", "[Settings]\nNameserver=one\nNameserver=two\n", "Settings",
                   "Nameserver", "one"},
        StringCase{"OnlyFirstSectionCounts",
                   "[Settings]\nA=1\n[Other]\nB=0\n[Settings]\nNameserver=late\n", "Settings",
                   "Nameserver", "<default>"},
        StringCase{"KeyInOtherSectionIgnored", "[Other]\nNameserver=x\n[Settings]\n", "Settings",
                   "Nameserver", "<default>"},
        StringCase{"KeyBeforeAnySectionIgnored", "Nameserver=x\n[Settings]\n", "Settings",
                   "Nameserver", "<default>"},
        StringCase{"SectionWithoutClosingBracket", "[Settings\nNameserver=ns1\n", "Settings",
                   "Nameserver", "ns1"},
        StringCase{"CrLfLineEnds", "[Settings]\r\nNameserver=ns1\r\nX=1\r\n", "Settings",
                   "Nameserver", "ns1"},
        StringCase{"NoFinalLineEnd", "[Settings]\nNameserver=ns1", "Settings", "Nameserver", "ns1"},
        StringCase{"ThousandsOfCharacters", "[Settings]\nNameserver=" + LongValue + "\n",
                   "Settings", "Nameserver", LongValue},
        StringCase{"BytesThatAreNotUtf8", "[Settings]\nNameserver=\xff\xfe\x80ns\n", "Settings",
                   "Nameserver", "\xff\xfe\x80ns"},
        StringCase{"ZeroByteEndsTheValue", "[Settings]\nNameserver=ab\0cd\n"s, "Settings",
                   "Nameserver", "ab"},
        StringCase{"BlanksBeforeAZeroByteAreNotPartOfTheValue",
                   "[Settings]\nNameserver= ab \0 cd \n"s, "Settings", "Nameserver", "ab"},
        StringCase{"ByteOrderMarkBeforeFirstSection", "\xEF\xBB\xBF[Settings]\nNameserver=ns1\n",
                   "Settings", "Nameserver", "ns1"},
        StringCase{"ByteOrderMarkOnlyAtTheStart", "[A]\n\xEF\xBB\xBF[Settings]\nNameserver=ns1\n",
                   "Settings", "Nameserver", "<default>"},
        StringCase{"ZeroByteElsewhereHarmless", "\0\0\n[Settings]\nNameserver=ns1\n"s, "Settings",
                   "Nameserver", "ns1"}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return info.param.name; });

namespace {

// The value is the raw text after the equals sign, so signs, blanks and trailing words can be
// tried as a user might type them.
struct IntCase {
    const char* name;
    const char* value; // nullptr: no such key
    uint16_t expected;
};

void PrintTo(const IntCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProfileReadInt : public ProfileTest, public ::testing::WithParamInterface<IntCase> {};

} // namespace

TEST_P(ProfileReadInt, LeadingDigits)
{
    const IntCase& c = GetParam();
    std::string text = "[Settings]\n";
    // Without a value the key line is left out altogether, which differs from an empty value: the
    // missing key gives the default 77, the empty one gives 0.
    if (c.value != nullptr) {
        text += "ClientTimeout="s + c.value + "\n";
    }
    const Profile profile = load(text);
    EXPECT_EQ(profile.readInt("Settings", "ClientTimeout", 77), c.expected);
}

// Reading skips blanks, takes digits up to the first other character and stops at the top of the
// 16-bit range: "30 seconds" gives 30, while 65536 and the 24-digit number both give 65535 instead
// of wrapping round. A sign is no digit, so "-5" and "+5" give 0, not the default.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileReadInt,
    ::testing::Values(IntCase{"Missing", nullptr, 77}, IntCase{"Plain", "45", 45},
                      IntCase{"LeadingZeros", "0045", 45}, IntCase{"Blanks", "  12  ", 12},
                      IntCase{"TrailingText", "30 seconds", 30}, IntCase{"Empty", "", 0},
                      IntCase{"NoDigits", "ten", 0}, IntCase{"Sign", "-5", 0},
                      IntCase{"Plus", "+5", 0}, IntCase{"Zero", "0", 0},
                      IntCase{"Above32767", "40000", 40000}, IntCase{"Max", "65535", 65535},
                      IntCase{"JustAboveMax", "65536", 65535},
                      IntCase{"HugeNumber", "999999999999999999999999", 65535}),
    [](const ::testing::TestParamInfo<IntCase>& info) { return info.param.name; });

// A missing file is no error: lookups fall back to their defaults, and the file is not made before
// a save.
TEST_F(ProfileTest, MissingFileReadsAsEmpty)
{
    const Profile profile(file().string());
    EXPECT_EQ(profile.readString("Settings", "Nameserver", "dflt"), "dflt");
    EXPECT_EQ(profile.readInt("Settings", "MaxResolvers", 5), 5);
    EXPECT_FALSE(fs::exists(file())) << "reading must not create the file";
}

namespace {

// One file before, the writes made, and the exact bytes after saving.
struct Write {
    const char* section;
    const char* key;
    std::string value;
};

// The writes are made in order on one profile with a single save at the end.
struct WriteCase {
    const char* name;
    std::string before;
    std::vector<Write> writes;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.name;
}

// Built like the reading fixtures: the file helpers from ProfileTest plus a parameter.
class ProfileWrite : public ProfileTest, public ::testing::WithParamInterface<WriteCase> {};

} // namespace

// Compares raw bytes rather than values read back, since a changed blank, comment or line end
// would go unnoticed by the lookups.
TEST_P(ProfileWrite, KeepsEveryOtherByte)
{
    const WriteCase& c = GetParam();
    Profile profile = load(c.before);
    // Each write sees the result of the one before. In SameKeyTwiceLastWins the first makes "A=1"
    // and the second finds that line despite the other letter case, leaving "A=2". Writing "ns "
    // three times must not add a blank each time.
    for (const Write& w : c.writes) {
        EXPECT_TRUE(profile.writeString(w.section, w.key, w.value));
    }
    ASSERT_TRUE(profile.save());
    EXPECT_EQ(readBytes(file()), c.after);
}

// A replaced value takes the place of everything after the first equals sign: "  ClientTimeout =
// 10  " becomes "  ClientTimeout =45". If the trimmed old value already equals the new one, the
// line stays untouched. A new key goes after the last non-blank line of its section, so C=3 lands
// below "junk" and above the blank lines. A new section gets a blank line before it unless the
// file is empty or already ends in one. New lines copy the first line end found, and a missing
// final line end is added only when something follows.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileWrite,
    ::testing::Values(
        WriteCase{"IntoEmptyFile",
                  "",
                  {{"Settings", "A", "1"}, {"Settings", "B", "2"}, {"NameServers", "C", "3"}},
                  "[Settings]\nA=1\nB=2\n\n[NameServers]\nC=3\n"},
        WriteCase{"ReplacedInPlaceUpToTheLineEnd",
                  "; comment\n[Settings]\nFoo = bar\n  ClientTimeout =  10  \nZ=1\n",
                  {{"Settings", "ClientTimeout", "45"}},
                  "; comment\n[Settings]\nFoo = bar\n  ClientTimeout =45\nZ=1\n"},
        WriteCase{"UnchangedValueKeepsItsLine",
                  "[Settings]\n  ClientTimeout =  10  \nNameserver = ns1\t\n",
                  {{"Settings", "ClientTimeout", "10"}, {"Settings", "Nameserver", "ns1"}},
                  "[Settings]\n  ClientTimeout =  10  \nNameserver = ns1\t\n"},
        WriteCase{"BlanksAroundANewValueAreWrittenOnce",
                  "[Settings]\nNameserver=old  \n",
                  {{"Settings", "Nameserver", "ns "},
                   {"Settings", "Nameserver", "ns "},
                   {"Settings", "Nameserver", "ns "}},
                  "[Settings]\nNameserver=ns \n"},
        WriteCase{"KeyKeepsItsSpelling",
                  "[settings]\nclienttimeout=1\n",
                  {{"Settings", "ClientTimeout", "2"}},
                  "[settings]\nclienttimeout=2\n"},
        WriteCase{"EmptyOldValue",
                  "[S]\nA=\nB=   \nC\n",
                  {{"S", "A", "1"}, {"S", "B", "2"}},
                  "[S]\nA=1\nB=2\nC\n"},
        WriteCase{"EmptyNewValue", "[S]\nA = x\n", {{"S", "A", ""}}, "[S]\nA =\n"},
        WriteCase{"ValueAfterTheFirstEquals", "[S]\nA = x=y\n", {{"S", "A", "z"}}, "[S]\nA =z\n"},
        WriteCase{"AppendedAfterLastLineOfItsSection",
                  "[Settings]\nA=1\njunk\n\n\n[Other]\nB=2\n",
                  {{"Settings", "C", "3"}, {"Settings", "D", "4"}},
                  "[Settings]\nA=1\njunk\nC=3\nD=4\n\n\n[Other]\nB=2\n"},
        WriteCase{"SectionWithOnlyBlankLines",
                  "[S]\n\n\n[T]\n",
                  {{"S", "A", "1"}},
                  "[S]\nA=1\n\n\n[T]\n"},
        WriteCase{"MissingSectionAtTheEnd",
                  "[Settings]\nA=1\n",
                  {{"NameServers", "Nameserver-1", "x"}},
                  "[Settings]\nA=1\n\n[NameServers]\nNameserver-1=x\n"},
        WriteCase{"MissingSectionAfterBlankLine",
                  "[Settings]\nA=1\n\n",
                  {{"NameServers", "N", "x"}},
                  "[Settings]\nA=1\n\n[NameServers]\nN=x\n"},
        WriteCase{"RepeatedSectionWritesTheFirst",
                  "[S]\nA=1\n[T]\n[s]\nB=2\n",
                  {{"S", "B", "5"}, {"S", "A", "6"}},
                  "[S]\nA=6\nB=5\n[T]\n[s]\nB=2\n"},
        WriteCase{
            "RepeatedKeyWritesTheFirst", "[S]\nA=1\nA=2\n", {{"S", "A", "3"}}, "[S]\nA=3\nA=2\n"},
        WriteCase{"SameKeyTwiceLastWins", "", {{"S", "A", "1"}, {"s", "a", "2"}}, "[S]\nA=2\n"},
        WriteCase{
            "KeyBeforeAnySectionLeftAlone", "A=1\n[S]\n", {{"S", "A", "2"}}, "A=1\n[S]\nA=2\n"},
        WriteCase{"CrLfFileKeepsCrLf",
                  "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n",
                  {{"S", "A", "9"}, {"S", "C", "3"}, {"U", "D", "4"}},
                  "[S]\r\nA=9\r\nC=3\r\n\r\n[T]\r\nB=2\r\n\r\n[U]\r\nD=4\r\n"},
        WriteCase{"MixedLineEndsKeptNewOnesLikeTheFirst",
                  "[S]\r\nA=1\nB=2\r\n",
                  {{"S", "C", "3"}},
                  "[S]\r\nA=1\nB=2\r\nC=3\r\n"},
        WriteCase{"NoFinalLineEndReplaced", "[S]\nA=1", {{"S", "A", "22"}}, "[S]\nA=22"},
        WriteCase{"NoFinalLineEndAppended", "[S]\nA=1", {{"S", "B", "2"}}, "[S]\nA=1\nB=2\n"},
        WriteCase{"NoFinalLineEndNewSection", "[S]", {{"T", "B", "2"}}, "[S]\n\n[T]\nB=2\n"},
        WriteCase{
            "NoFinalLineEndCrLfFile", "[S]\r\nA=1", {{"S", "B", "2"}}, "[S]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"OddBytesKept",
                  "\xff\xfe junk\n[S]\n\xc3\x28=\x80\nlong=" + LongValue + "\n\0z\n"s,
                  {{"S", "A", "\xe9t\xe9"}},
                  "\xff\xfe junk\n[S]\n\xc3\x28=\x80\nlong=" + LongValue + "\n\0z\nA=\xe9t\xe9\n"s},
        WriteCase{"ByteOrderMarkKept",
                  "\xEF\xBB\xBF[S]\nA=1\n",
                  {{"S", "A", "2"}, {"S", "B", "3"}},
                  "\xEF\xBB\xBF[S]\nA=2\nB=3\n"},
        WriteCase{"LongValueReplaced",
                  "[S]\nA=" + LongValue + "\nB=1\n",
                  {{"S", "A", LongValue + "w"}},
                  "[S]\nA=" + LongValue + "w\nB=1\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// A line feed, carriage return or zero byte inside a value would split or cut its line on the next
// read, so writeString returns false and changes nothing.
TEST_F(ProfileTest, ValuesThatWouldBreakLinesAreRefused)
{
    const std::string before = "[S]\nA=old\n";
    Profile profile = load(before);
    // The three writes per value cover an existing key, a new key and a new section; a refused
    // write must not leave a bare key or section header behind either.
    for (const std::string& bad : {"x\ny"s, "x\r"s, "\n"s, "x\0y"s}) {
        EXPECT_FALSE(profile.writeString("S", "A", bad));
        EXPECT_FALSE(profile.writeString("S", "New", bad));
        EXPECT_FALSE(profile.writeString("Fresh", "A", bad));
    }
    EXPECT_EQ(profile.readString("S", "A", ""), "old");
    EXPECT_EQ(profile.readString("S", "New", "<none>"), "<none>");
    ASSERT_TRUE(profile.save());
    // Equality with the first text also shows that no empty [Fresh] section was added.
    EXPECT_EQ(readBytes(file()), before);
}

TEST_F(ProfileTest, WritesAreReadBackBeforeAndAfterSaving)
{
    Profile profile = load("[Settings]\nClientTimeout=0045\n");
    // The stored text "0045" already reads as 45, but the texts are compared, not the numbers, so
    // the line is rewritten as 45.
    profile.writeInt("Settings", "ClientTimeout", 45);
    profile.writeInt("Settings", "InitialTimeout", 65535);
    profile.writeString("NameServers", "Nameserver-1", "ns1");
    // Read from memory before any save, so a write is visible at once.
    EXPECT_EQ(profile.readInt("settings", "clienttimeout", 0), 45);
    ASSERT_TRUE(profile.save());
    EXPECT_EQ(readBytes(file()),
              "[Settings]\nClientTimeout=45\nInitialTimeout=65535\n\n[NameServers]\n"
              "Nameserver-1=ns1\n");
    // A second object proves that the values come from the disk and not from the first profile's
    // memory.
    const Profile again(file().string());
    EXPECT_EQ(again.readInt("Settings", "InitialTimeout", 0), 65535);
    EXPECT_EQ(again.readString("NameServers", "Nameserver-1", ""), "ns1");
}

TEST_F(ProfileTest, SaveCreatesTheFolderAndLeavesNoTemporaryFile)
{
    // Neither "a" nor "b" exists yet, so save() has to create both levels.
    const fs::path nested = m_dir.path() / "a" / "b" / "Dromble.ini";
    Profile profile(nested.string());
    profile.writeInt("S", "A", 1);
    ASSERT_TRUE(profile.save());
    EXPECT_EQ(readBytes(nested), "[S]\nA=1\n");
    // Listing the folder, not just reading the file, would reveal a leftover helper file next to
    // it.
    EXPECT_EQ(testsupport::entriesIn(nested.parent_path()),
              std::vector<std::string>{"Dromble.ini"});
}

TEST_F(ProfileTest, SaveKeepsTheFilesPermissions)
{
    Profile profile = load("[S]\nA=1\n");
    // Set after loading and narrower than a usual umask would give, so a save that made a new file
    // with default permissions would show.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    profile.writeInt("S", "A", 2);
    ASSERT_TRUE(profile.save());
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProfileTest, FolderInTheFilesPlaceIsNeitherReadNorReplaced)
{
    fs::create_directory(file());
    Profile profile(file().string());
    EXPECT_EQ(profile.readProblem(), "Is a directory");
    EXPECT_EQ(profile.readInt("S", "A", 3), 3);
    profile.writeInt("S", "A", 1);
    const Profile::SaveResult saved = profile.save();
    EXPECT_FALSE(saved);
    // The refusal comes from the earlier failed read; the reason therefore differs from the
    // system's text in readProblem().
    EXPECT_EQ(saved.reason, "it could not be read, so it is kept as it is");
    EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(ProfileTest, PipeInTheFilesPlaceIsNotWaitedFor)
{
    // Opening a pipe for reading waits until some process opens it for writing, and none does
    // here.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    Profile profile(file().string()); // would block if the pipe were opened
    EXPECT_EQ(profile.readProblem(), "not a regular file");
    EXPECT_EQ(profile.readString("S", "A", "dflt"), "dflt");
    profile.writeInt("S", "A", 1);
    EXPECT_FALSE(profile.save());
    // The type is checked because a save that renamed a new file over the pipe would have turned
    // it into a regular file.
    EXPECT_EQ(fs::status(file()).type(), fs::file_type::fifo);
}

TEST_F(ProfileTest, AFileUpToTheLimitIsReadAndALargerOneIsNeitherReadNorReplaced)
{
    // Sparse files: the bytes after the first line are zeros, which end no line.
    writeBytes(file(), "[S]\nA=1\n");
    // Growing the file adds zeros after the complete line "A=1", so the value stays readable. The
    // limit itself is still allowed; one byte more is not.
    fs::resize_file(file(), Profile::MaxFileSize);
    EXPECT_EQ(Profile(file().string()).readInt("S", "A", 9), 1);
    EXPECT_EQ(Profile(file().string()).readProblem(), "");

    fs::resize_file(file(), Profile::MaxFileSize + 1);
    Profile profile(file().string());
    EXPECT_EQ(profile.readProblem(), "larger than 16 MiB");
    EXPECT_EQ(profile.readInt("S", "A", 9), 9);
    profile.writeInt("S", "A", 2);
    // With the file unread, the profile holds only the new key, and saving it would throw away
    // everything else.
    EXPECT_FALSE(profile.save());
    EXPECT_EQ(fs::file_size(file()), Profile::MaxFileSize + 1);
    // Nine bytes are the eight of the original text and the first zero of the hole.
    EXPECT_EQ(testsupport::readPrefix(file(), 9), "[S]\nA=1\n"s + '\0');
}

TEST_F(ProfileTest, AHugeFileIsJudgedByItsSizeWithoutBeingRead)
{
    // 64 GiB, all of it a hole: reading it would take longer than any test may run.
    writeBytes(file(), "[S]\nA=1\n");
    std::error_code error;
    fs::resize_file(file(), std::uintmax_t(64) << 30, error);
    // Not every file system can hold a file of this size, and that says nothing about Profile, so
    // the test is skipped rather than failed.
    if (error) {
        GTEST_SKIP() << "this file system holds no sparse file of 64 GiB: " << error.message();
    }
    const Profile profile(file().string());
    EXPECT_EQ(profile.readProblem(), "larger than 16 MiB");
    EXPECT_FALSE(profile.save());
}

TEST_F(ProfileTest, FolderThatCannotBeMadeFailsTheSave)
{
    // A regular file where the folder should be: the write must fail, even for root.
    writeBytes(m_dir.path() / "plain", "x");
    Profile profile((m_dir.path() / "plain" / "Dromble.ini").string());
    // A path that leads through a regular file counts as a missing file, not as a read problem.
    // The save is therefore attempted and fails only when the folder has to be made.
    EXPECT_EQ(profile.readProblem(), "");
    profile.writeInt("S", "A", 1);
    const Profile::SaveResult saved = profile.save();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.reason, "Not a directory");
    EXPECT_EQ(readBytes(m_dir.path() / "plain"), "x");
}

TEST_F(ProfileTest, AShortWriteCancelsTheSaveAndKeepsTheOldFile)
{
    const std::string before = "[S]\nA=1\n";
    Profile profile = load(before);
    // The new text has 207 bytes: 6 for "[S]\nA=", 200 for the value and 1 for the line end, far
    // beyond the limit of 16 set below.
    profile.writeString("S", "A", std::string(200, 'v'));
    Profile::SaveResult saved;
    {
        // Writes beyond 16 bytes fail, so the new text stops part-way, even for root.
        testsupport::FileSizeLimit limit(16);
        // The limit covers this call alone. It is lifted before the checks and before the second
        // save, which must succeed with the values still held in memory.
        saved = profile.save();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.reason, "File too large");
    EXPECT_EQ(readBytes(file()), before);
    // The partly written file must be gone as well, not just kept away from the real name.
    EXPECT_EQ(testsupport::entriesIn(m_dir.path()), std::vector<std::string>{"Dromble.ini"});
    // Without the limit the same profile saves whole.
    ASSERT_TRUE(profile.save());
    EXPECT_EQ(readBytes(file()), "[S]\nA=" + std::string(200, 'v') + "\n");
}

TEST_F(ProfileTest, ASymbolicLinkIsFollowedAndStays)
{
    const fs::path real = m_dir.path() / "elsewhere" / "real.ini";
    fs::create_directory(real.parent_path());
    writeBytes(real, "[S]\nA=1\n");
    // The target is relative to the folder of the link, not to the current directory, so a save
    // that follows the link has to resolve it from there.
    fs::create_symlink(fs::path("elsewhere") / "real.ini", file());
    Profile profile(file().string());
    EXPECT_EQ(profile.readInt("S", "A", 9), 1);
    profile.writeInt("S", "A", 2);
    ASSERT_TRUE(profile.save());
    // Renaming a new file over the link's own name would leave a regular file here and the old
    // text in the target.
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(readBytes(real), "[S]\nA=2\n");
}

TEST_F(ProfileTest, ANewFileTakesThePermissionsTheUmaskLeaves)
{
    // A umask of 027 takes write from the group and everything from others, so the usual 0666 for
    // a new file becomes 0640. The mask belongs to the whole process and is put back before any
    // check can end the test.
    const mode_t old = ::umask(027);
    Profile profile(file().string());
    profile.writeInt("S", "A", 1);
    const Profile::SaveResult saved = profile.save();
    ::umask(old);
    ASSERT_TRUE(saved);
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ProfileTest, BytesAloneAreParsedAndWrittenBackButNeverSaved)
{
    // Mixes a byte order mark, a comment, CRLF line ends and a last line without an end, each of
    // which serialize() must give back unchanged.
    const std::string bytes = "\xEF\xBB\xBF; note\r\n[S]\r\nA = 1 \r\nB";
    Profile profile = Profile::fromBytes(bytes);
    EXPECT_EQ(profile.serialize(), bytes);
    EXPECT_EQ(profile.readInt("s", "a", 9), 1);
    profile.writeInt("S", "B", 2);
    // The old line "B" has no equals sign and so is no key. It gets the line end it lacked, and
    // B=2 follows as a new line.
    EXPECT_EQ(profile.serialize(), "\xEF\xBB\xBF; note\r\n[S]\r\nA = 1 \r\nB\r\nB=2\r\n");
    // There is no path to write to, so save() reports failure.
    EXPECT_FALSE(profile.save());
}

TEST_F(ProfileTest, UnreadableFileIsNeverReplaced)
{
    // The superuser is not held back by permission bits, so the failure under test could not be
    // provoked.
    if (!testsupport::permissionsBind()) {
        GTEST_SKIP() << "running as root: a file without read permission is still readable";
    }
    const std::string before = "[S]\nA=1\nkeep me\n";
    writeBytes(file(), before);
    // Writable but not readable: a save that tried just the write would succeed and lose the line
    // "keep me".
    fs::permissions(file(), fs::perms::owner_write);
    Profile profile(file().string());
    EXPECT_EQ(profile.readProblem(), "Permission denied");
    EXPECT_EQ(profile.readInt("S", "A", 9), 9);
    profile.writeInt("S", "B", 2);
    EXPECT_FALSE(profile.save());
    // Read permission has to return before the test itself can look at the contents.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readBytes(file()), before);
}

TEST_F(ProfileTest, ReadOnlyFileIsNotReplaced)
{
    if (!testsupport::permissionsBind()) {
        GTEST_SKIP() << "running as root: a read-only file is still writable";
    }
    const std::string before = "[S]\nA=1\n";
    Profile profile = load(before);
    // Taken away after loading, so the read succeeded and the refusal must come from save()
    // itself. The folder stays writable, and a rename there would get past the file's own
    // permissions unless save() checks them.
    fs::permissions(file(), fs::perms::owner_read);
    profile.writeInt("S", "A", 2);
    const Profile::SaveResult saved = profile.save();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.reason, "Permission denied");
    EXPECT_EQ(readBytes(file()), before);
    EXPECT_EQ(testsupport::entriesIn(m_dir.path()), std::vector<std::string>{"Dromble.ini"});
}

TEST_F(ProfileTest, ReadOnlyFolderFailsTheSaveAndKeepsTheFile)
{
    if (!testsupport::permissionsBind()) {
        GTEST_SKIP() << "running as root: a read-only folder is still writable";
    }
    const std::string before = "[S]\nA=1\n";
    Profile profile = load(before);
    // Read and search permission remain, so the file can still be found and opened, but no new
    // entry can be made in the folder.
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    profile.writeInt("S", "A", 2);
    const Profile::SaveResult saved = profile.save();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.reason, "Permission denied");
    // Given back before the checks, since nothing inside the folder could be deleted without write
    // permission when the test cleans up.
    fs::permissions(m_dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readBytes(file()), before);
    EXPECT_EQ(testsupport::entriesIn(m_dir.path()), std::vector<std::string>{"Dromble.ini"});
}
