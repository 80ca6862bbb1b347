/*
 * Checks that writeLog appends lines to a log file in the current directory and that
 * settings.FileDebug decides, call by call, whether it does. Each test sets the flag itself, and
 * the fixture puts the global settings back afterwards.
 */
#include "app/debuglog.h"

#include "appdatatestsupport.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs in a fresh current directory with the given FileDebug value.
class DebugLog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.valid()); }
    void TearDown() override { settings = m_saved; }

    std::filesystem::path logFile() const { return m_dir.path() / "DROMBLE.LOG"; }

    testsupport::TempDir m_dir;
    testsupport::ScopedCwd m_cwd{m_dir.path()};
    // The initializer runs before the test body, so this copy holds the settings from before the
    // test.
    Settings m_saved = settings;
};

} // namespace

TEST_F(DebugLog, OffWritesNothingAndCreatesNoFile)
{
    settings.FileDebug = 0;
    writeLog("Init");
    EXPECT_FALSE(std::filesystem::exists(logFile()));
}

TEST_F(DebugLog, OnAppendsEachLineUnchangedWithALineEnd)
{
    testsupport::writeBytes(logFile(), "earlier run\n");
    settings.FileDebug = 7; // any non-zero value
    writeLog("Init");
    writeLog("");
    // The text's own line end is not recognised as one: a line feed still follows, which leaves an
    // empty line in the log.
    writeLog("carries its own\r\n");
    writeLog("bytes \xff\xfe kept");
    EXPECT_EQ(testsupport::readBytes(logFile()),
              "earlier run\nInit\n\ncarries its own\r\n\nbytes \xff\xfe kept\n");
}

TEST_F(DebugLog, SwitchingOffStopsTheLog)
{
    settings.FileDebug = 1;
    EXPECT_TRUE(logWrites());
    writeLog("one");
    settings.FileDebug = 0;
    EXPECT_FALSE(logWrites());
    writeLog("two");
    EXPECT_EQ(testsupport::readBytes(logFile()), "one\n");
}

TEST_F(DebugLog, LogThatCannotBeOpenedLosesTheLineQuietly)
{
    // A folder in the log's place cannot be opened for appending, even by root.
    std::filesystem::create_directory(logFile());
    settings.FileDebug = 1;
    // The call reports nothing, so the untouched folder is the evidence.
    writeLog("lost");
    EXPECT_TRUE(std::filesystem::is_directory(logFile()));
    EXPECT_TRUE(std::filesystem::is_empty(logFile()));
}
