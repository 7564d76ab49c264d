/*
 * Feeds ProgressDisplay a start time and then per-block reports with chosen tick counts, and
 * checks what it writes to the page's rate, remaining-time and percent counters, the application
 * caption and the progress bar. The calls go start, then afterBlock for each block, then finished.
 * The ScanState handed to the display also receives the rate-derived refresh interval. The
 * hour-minute-second formatter is checked on its own, including hours past 99.
 */
#include "support/TestApp.h"
#include "drivetests/ProgressDisplay.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace korvane;

TEST(ProgressDisplay, TheRateTheRemainingTimeAndThePositionRefreshAtTheirIntervals) {
    testsupport::TestApp t;
    auto& page = t.app->form.tests;
    tests::ScanState s;
    s.endLba = 1000000;
    s.blockSize = 256;
    s.speedSampleBlocks = 25;
    tests::ProgressDisplay display(page, t.app->form.Application, s);
    // At 1000 ticks per millisecond, blocks 1 to 25 arrive within 25 ticks and block 26 is stamped
    // at 100 ms, so the measured span is 100 ms.
    const uint64_t ticksPerMs = 1000;
    display.start({0, true, ticksPerMs});
    int captionChanges = 0;
    std::string lastCaption = t.app->form.Application.caption();
    for (int block = 1; block <= 26; ++block) {
        display.afterBlock({block == 26 ? 100 * ticksPerMs : uint64_t(block), true, ticksPerMs}, 2048,
                           uint64_t(block) * 256, 256);
        if (t.app->form.Application.caption() != lastCaption) {
            ++captionChanges;
            lastCaption = t.app->form.Application.caption();
        }
        // With 25 sample blocks, no rate is shown until a block after the 25th has passed.
        if (block == 25) EXPECT_EQ(page.SpeedLed.caption(), " 0") << "no rate before N blocks have passed";
    }
    // 26 × 256 × 512 = 3407872 bytes over 100 ms gives 34078.72, and the counter shows 34078.
    EXPECT_EQ(page.SpeedLed.caption(), " 34078") << "26 x 256 x 512 bytes in 100 ms";
    EXPECT_EQ(s.uiInterval, 34078 / 2048);
    // 6656 = 26 × 256 sectors are done, and 993344 / 68157 ≈ 14.6, shown as 14 seconds.
    EXPECT_EQ(page.ScTimeLed.caption(), "00:00:14") << "(1000000 - 6656) / (2 x 34078 + 1)";
    EXPECT_EQ(t.app->form.Application.caption(), "0.6%  Scan") << "last refreshed at block 24";
    EXPECT_EQ(page.ScanPercentLed.caption(), " 0.6");
    EXPECT_LE(captionChanges, 13) << "the position refreshes every other block, not every block";
    display.finished();
    EXPECT_EQ(page.ScanPercentLed.caption(), " 100");
    for (auto [seconds, text] : std::vector<std::pair<uint64_t, std::string>>{
             {3725, "01:02:05"}, {0, "00:00:00"}, {3 * 3600 + 25 * 60 + 7, "03:25:07"}, {100 * 3600 + 59, "100:00:59"}})
        EXPECT_EQ(tests::formatHms(seconds), text);
}

// The long bar under the counters follows the share of the range behind the scan (per mille) in either
// direction, starts empty and ends full.
TEST(ProgressDisplay, TheProgressBarFollowsThePosition) {
    testsupport::TestApp t;
    auto& bar = t.app->form.tests.ScanProgress;
    bar.setPosition(77); // left over from an earlier scan
    // Forward, 250000 of 1000000 is 250 per mille. Reverse counts from the far end, so it gives
    // 1000 − 250 = 750.
    for (auto [direction, lba, expected] : std::vector<std::tuple<tests::ScanDirection, uint64_t, int>>{
             {tests::ScanDirection::Forward, 250000, 250}, {tests::ScanDirection::Reverse, 250000, 750}}) {
        tests::ScanState s;
        s.endLba = 1000000;
        s.direction = direction;
        tests::ProgressDisplay display(t.app->form.tests, t.app->form.Application, s);
        display.start({0, true, 1000});
        EXPECT_EQ(bar.position(), 0);
        display.afterBlock({1, true, 1000}, 2048, lba, 256);
        display.afterBlock({2, true, 1000}, 2048, lba, 256);
        EXPECT_EQ(bar.position(), expected);
        display.finished();
        EXPECT_EQ(bar.position(), bar.max());
    }
}
