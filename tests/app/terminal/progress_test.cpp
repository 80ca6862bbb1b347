// The progress count on standard error: when it is drawn, erased, or left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "app/terminal/progress.h"
#include "tests/app/terminal/memstream.h"

namespace {

using std::chrono::milliseconds;

struct Step {
    enum Kind { Update, Erase } kind;
    std::size_t answered = 0;
    std::size_t failed = 0;
    int atMs = 0;      // the time of an update, after the start
    const char* drawn; // what the step writes
};

// Three questions; the times are passed in, so nothing waits.
const Step Steps[] = {
    {Step::Erase, 0, 0, 0, ""}, // nothing shown yet
    {Step::Update, 1, 0, 0, "\r1/3 answered, 0 failed\033[K"},
    {Step::Update, 2, 0, 99, ""}, // within a tenth of a second of the last draw
    {Step::Update, 2, 1, 100, "\r2/3 answered, 1 failed\033[K"},
    {Step::Update, 2, 1, 150, ""}, // a tenth of a second from the start, not from the draw
    {Step::Erase, 0, 0, 0, "\r\033[K"},
    {Step::Erase, 0, 0, 0, ""},                                  // once only
    {Step::Update, 2, 1, 160, "\r2/3 answered, 1 failed\033[K"}, // erased: drawn again at once
    {Step::Update, 3, 1, 161, "\r3/3 answered, 1 failed\033[K"}, // the last is always drawn
    {Step::Update, 3, 1, 300, ""},                               // ...once: it shows already
    {Step::Erase, 0, 0, 0, "\r\033[K"},
};

void runSteps(bool shown)
{
    MemStream err;
    Progress progress(err.file(), shown, 3);
    const std::chrono::steady_clock::time_point start{std::chrono::hours(5)};
    int index = 0;
    for (const Step& step : Steps) {
        if (step.kind == Step::Update) {
            progress.update(step.answered, step.failed, start + milliseconds(step.atMs));
        } else {
            progress.erase();
        }
        EXPECT_EQ(err.fresh(), shown ? step.drawn : "") << "step " << index;
        ++index;
    }
}

TEST(Progress, IsDrawnAtMostEveryTenthOfASecondExceptTheLastAndErasedOnce)
{
    runSteps(true);
}

TEST(Progress, WritesNothingWhenNotShown)
{
    runSteps(false);
}

// While a file of questions is read, the count has no total, and no count is the last
// until the total is known; then it has it, and the last is drawn at once.
TEST(Progress, ShowsNoTotalUntilItIsKnown)
{
    MemStream err;
    Progress progress(err.file(), true, std::nullopt);
    const std::chrono::steady_clock::time_point start{std::chrono::hours(5)};
    progress.update(1, 0, start);
    EXPECT_EQ(err.fresh(), "\r1 answered, 0 failed\033[K");
    progress.update(2, 1, start + milliseconds(50));
    EXPECT_EQ(err.fresh(), "");
    progress.setTotal(3);
    progress.update(3, 1, start + milliseconds(60));
    EXPECT_EQ(err.fresh(), "\r3/3 answered, 1 failed\033[K");
}

} // namespace
