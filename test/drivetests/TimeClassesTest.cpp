/*
 * Tests the time-class arithmetic: the five limits from direction factor, timing factor, timing
 * path and UDMA mode, then which class a block time falls in. It also covers the rules for the
 * timing factor, the speed-sample size, speed from counter ticks or milliseconds, the remaining
 * time, and the label and percent texts. Each check calls a function on plain inputs, and no state
 * is shared. The only exception is the numeric locale, which the last test changes and then puts
 * back.
 */
#include "drivetests/TimeClasses.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace korvane::tests;

TEST(TimeClasses, LimitsByPathDirectionAndFactor) {
    struct Case {
        TimingPath path;
        int m, k, udma;
        std::array<uint16_t, 5> t;
        uint32_t unitsPerMs;
    };
    // API limits are in milliseconds. Polling counts 10 units a millisecond, so its limits are ten
    // times larger. With UDMA 0 the fourth limit is lower: 1000 rather than 2000 when polling, 100
    // rather than 200 with the timer.
    const Case cases[] = {
        {TimingPath::Api, 1, 5, 5, {5, 20, 50, 200, 600}, 1},
        {TimingPath::Api, 2, 5, 5, {10, 40, 100, 400, 1200}, 1}, // random or butterfly
        {TimingPath::PioPolling, 1, 5, 5, {50, 200, 500, 2000, 6000}, 10},
        {TimingPath::PioPolling, 1, 5, 0, {50, 200, 500, 1000, 6000}, 10},
        {TimingPath::PioTimer, 1, 5, 0, {5, 20, 50, 100, 600}, 1},
    };
    for (const auto& c : cases) {
        ClassLimits l = computeClassLimits(c.m, c.k, c.path, c.udma);
        EXPECT_EQ(l.t, c.t) << int(c.path) << " M=" << c.m;
        EXPECT_EQ(l.unitsPerMs, c.unitsPerMs);
        EXPECT_FALSE(l.saturated);
    }
    // 1200 x 2 x 45 = 108000 would wrap to 42464 in 16 bits: it is held at the top instead.
    ClassLimits big = computeClassLimits(2, 45, TimingPath::PioPolling, 5);
    // `saturated` reports that at least one limit was held at the 16-bit top.
    EXPECT_TRUE(big.saturated);
    EXPECT_EQ(big.t[4], 0xFFFF);
    // Holding the limits at the top keeps them ascending, so classifying by the first limit above
    // a time still works.
    EXPECT_TRUE(std::is_sorted(big.t.begin(), big.t.end())) << "the classes keep their order";
}

TEST(TimeClasses, BlocksAreClassedByTheFirstLimitTheyStayBelow) {
    ClassLimits l = computeClassLimits(1, 5, TimingPath::Api, 5); // 5 20 50 200 600
    // A time equal to a limit falls in the next class: 5 is class 2 and 600 is class 6. Times
    // below the first limit are class 1, and times at or above the last are class 6.
    const std::pair<uint32_t, int> cases[] = {{0, 1},   {4, 1},   {5, 2},   {19, 2},  {20, 3},
                                              {199, 4}, {200, 5}, {599, 5}, {600, 6}, {65535, 6}};
    for (auto [time, cls] : cases) EXPECT_EQ(classifyBlock(time, l), cls) << time;
}

TEST(TimeClasses, TimingFactorRules) {
    // The inputs start from their defaults, and each step changes one field, so every expectation
    // builds on the step before it.
    TimingFactorInputs in;
    in.udmaMode = 5;
    EXPECT_EQ(timingFactor(in), 5) << "UDMA-5, verify, 256-sector blocks: 5 x (0 + 1)";
    in.blockSize = 1024;
    EXPECT_EQ(timingFactor(in), 15) << "1024-sector blocks: 5 x 3";
    in.blockSize = 256;
    in.udmaMode = 0;
    EXPECT_EQ(timingFactor(in), 18);
    in.verifyScan = false;
    EXPECT_EQ(timingFactor(in), 5) << "read and write scans take 5";
    in.verifyScan = true;
    in.hpaSupported = true;
    in.nativeSize = 250000000;
    EXPECT_EQ(timingFactor(in), 3) << "a large drive in PIO mode";
    // A family code of 4 cancels the large-drive reduction, and the factor goes back to 18.
    in.familyCode = 4;
    EXPECT_EQ(timingFactor(in), 18) << "but not a Seagate";
    in = {};
    in.udmaMode = 6;
    in.familyCode = 15;
    // Integer division: 4 / 3 gives 1.
    EXPECT_EQ(timingFactor(in), 1) << "an SSD: 4 / 3";
    in.apiRemovable = true;
    in.maxLba = 1000;
    // The removable drive's 18 divided by 3 gives 6.
    EXPECT_EQ(timingFactor(in), 6) << "a small removable drive: 18, then the SSD third";
}

TEST(TimeClasses, SamplingRateRemainingTimeAndTheirTexts) {
    EXPECT_EQ(speedSampleBlocks(1000000, 256), 25u);
    EXPECT_EQ(speedSampleBlocks(3000000, 256), 51u);
    EXPECT_EQ(speedSampleBlocks(976773168, 2048), 250u / 3);
    // 25 blocks of 256 sectors (3.2 MB) in 32 ms: 100 MB/s, in the counter's resolution.
    EXPECT_EQ(speedFromCounter(25 * 256, 32 * 3000000 + 1500000, 3000000), 25u * 256 * 512 * 2 / 65);
    EXPECT_EQ(speedFromCounter(1, 0, 3000000), 512u * 3000000) << "no tick counts as one";
    // 6400 sectors × 512 = 3,276,800 bytes, and over 32 ms that is 102,400 bytes a millisecond.
    EXPECT_EQ(speedFromTicks(25 * 256, 32), 102400u);
    EXPECT_EQ(speedFromTicks(25 * 256, 0), 512u * 25 * 256) << "under a millisecond counts as one";
    EXPECT_EQ(remainingSeconds(ScanDirection::Forward, 1000, 0, 2001000, 0, 0, 1000), 2000000u / 2001);
    EXPECT_EQ(remainingSeconds(ScanDirection::Reverse, 1000, 0, 2001000, 0, 0, 1000), 0u);
    EXPECT_EQ(remainingSeconds(ScanDirection::Random, 1000, 0, 2001000, 0, 0, 1000), 0u);
    EXPECT_EQ(remainingSeconds(ScanDirection::Butterfly, 0, 0, 0, 100, 10100, 99), 100u);

    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied into a string at once, because the pointer `setlocale` returns may be
    // overwritten by the next call to `setlocale`.
    std::string saved = previous ? previous : "C";
    // The first of these locales that is installed is used. If neither is, the checks run in the
    // current locale. The labels must show a dot either way.
    for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) break;
    EXPECT_EQ(limitLabel(6000, 10, true), "600");
    EXPECT_EQ(limitLabel(1200, 1, true), "1.2s");
    EXPECT_EQ(limitLabel(1200, 1, false), "1200");
    // 999 ms rounds to one decimal place as "1.0s".
    EXPECT_EQ(limitLabel(999, 1, true), "1.0s");
    EXPECT_EQ(percentText(12.345), "12.3");
    EXPECT_EQ(percentText(100), "100.0");
    // Restores the saved locale so that later tests format numbers as before.
    std::setlocale(LC_NUMERIC, saved.c_str());
}
