#include "drivetests/ScanLab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

using namespace korvane;
using tests::ScanDirection;

namespace {
using testsupport::ScanLab;
struct Scan : ::testing::Test, ScanLab {};

} // namespace

TEST_F(Scan, APioVerifyScanWalksItsRangeAndEndsWithItsResultsInBothTimingPaths) {
    usePio();
    for (int timer : {0, 1}) {
        SCOPED_TRACE(timer ? "1 ms timer" : "100 us polling");
        app.form.setup.timers.RTChk.setItemIndex(timer, form::Origin::User);
        range("0", "10000");
        const size_t before = count(0x40);
        scan();
        EXPECT_TRUE(logged("Starting surface scan, LBA=0..10000, sequential access, timeout 10000ms"));
        EXPECT_EQ(t.lastMessage(), "***** Scan results: no warnings, no errors *****");
        // 0, 256 ... 9728, then one block of the 17 sectors 9984..10000, not split into 16 + 1.
        EXPECT_EQ(counted(), 40u);
        EXPECT_EQ(mapCells().size(), 40u);
        EXPECT_EQ(count(0x40) - before, 40u);
        const auto& last = fujitsu().commandsReceived().back();
        EXPECT_EQ(last.command, 0x40);
        EXPECT_EQ(last.lbaLow | last.lbaMid << 8, 9984);
        EXPECT_EQ(last.count28(), 17u);
        EXPECT_EQ(page.ScanStartBtn.caption(), "Start");
        EXPECT_TRUE(page.ScBlockSizeBox.enabled());
        EXPECT_EQ(page.ScanPercentLed.caption(), " 100");
        EXPECT_EQ(page.LbaOut.text(), "10000");
    }
}

TEST(ScanModes, AnUnreadableSectorIsABadBlockWithItsLineLetterAndCountInBothModes) {
    struct Case {
        bool api;
        int mode;
        const char* line;
    };
    for (auto c : {Case{false, 0, "Block 30768 Error: UNCR"}, Case{false, 1, "Block 30768 Error: UNCR"},
                   Case{true, 1, "Block 30768 Error: UNCR"}, Case{true, 0, "Block 30768 Error: UNCR"}}) {
        SCOPED_TRACE(std::string(c.api ? "API" : "PIO") + (c.mode ? " read" : " verify"));
        ScanLab lab;
        if (c.api)
            lab.useApi(2);
        else
            lab.usePio();
        lab.page.ScanRWGrp.setItemIndex(c.mode, form::Origin::User);
        lab.range("30000", "32000");
        lab.scan();
        EXPECT_TRUE(lab.logged(c.line)) << ::testing::PrintToString(lab.t.messages());
        EXPECT_EQ(lab.page.ErLab.caption(), "1");
        EXPECT_NE(lab.mapCells().find('x'), std::string::npos);
        EXPECT_EQ(lab.t.lastMessage(), "***** Scan results: Warnings - 0, errors - 1 *****");
    }
}

// The lab's QEMU disk leaves DSC clear after a failed command (41h) and cannot read 20480 (the
// first sector of a block) and 21100 (inside the next-but-one block).
TEST(ScanModes, ADriveThatClearsDscOnAnErrorHasItsBadBlocksFoundAndStaysReady) {
    struct Case {
        int mode, timer;
    };
    for (auto c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
        SCOPED_TRACE(std::string(c.mode ? "read" : "verify") + (c.timer ? ", 1 ms timer" : ", polling"));
        ScanLab lab("qemu");
        lab.usePio();
        ASSERT_EQ(lab.app.passport.Model, "QEMU HARDDISK");
        lab.app.form.setup.timers.RTChk.setItemIndex(c.timer, form::Origin::User);
        lab.page.ScanRWGrp.setItemIndex(c.mode, form::Origin::User);
        lab.range("20480", "21247"); // the last block is the one with the bad sector inside
        const uint64_t t0 = lab.t.clock.nowNs();
        lab.scan();
        const auto lines = lab.t.messages();
        EXPECT_TRUE(lab.logged("Block 20480 Error: UNCR")) << ::testing::PrintToString(lines);
        EXPECT_TRUE(lab.logged("Block 20992 Error: UNCR"));
        EXPECT_EQ(lab.t.lastMessage(), "***** Scan results: Warnings - 0, errors - 2 *****");
        // In the lab's time the whole scan takes less than one block's time-out (10 s): each bad
        // sector costs the drive's retries, not a wait for a ready bit or for data after it.
        EXPECT_LT(lab.t.clock.nowNs() - t0, 10'000'000'000ull);

        // The drive may still show the error: the next command finds it ready all the same.
        const size_t before = lines.size();
        lab.app.form.commands.PasspBtn.click();
        const auto after = lab.t.messages();
        ASSERT_GT(after.size(), before);
        const std::vector<std::string> passport(after.begin() + long(before) - 1, after.end());
        EXPECT_NE(std::find(passport.begin(), passport.end(), "Get passport... OK"), passport.end())
            << ::testing::PrintToString(passport);
        for (const auto& line : passport) EXPECT_EQ(line.find("not ready"), std::string::npos) << line;
    }
}

TEST_F(Scan, AnEndOutsideTheDriveIsClampedAndARangeOfOneSectorIsOneBlock) {
    usePio();
    const uint64_t last = app.session.maxLba - 1;
    ASSERT_EQ(last, 40031711u);
    struct Case {
        const char *start, *end, *block;
        std::string startShown, endShown;
        uint64_t blocks;
    };
    const Case cases[] = {
        {"40031711", "99999999999", "256", std::to_string(last), std::to_string(last), 1},
        {"5000", "100", "256", "5000", "5000", 1}, // start above end: the end follows the start
        {"7", "7", "256", "7", "7", 1},
        {"0", "9", "0", "0", "9", 10}, // block 0 becomes 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + ".." + c.end + " / " + c.block);
        range(c.start, c.end, c.block);
        scan();
        EXPECT_EQ(page.StartLbaEdit.text(), c.startShown);
        EXPECT_EQ(page.EndLbaEdit.text(), c.endShown);
        EXPECT_EQ(counted() + app.scan.errorCount, c.blocks);
        EXPECT_EQ(t.lastMessage().rfind("***** Scan results: ", 0), 0u);
    }
    // A size that does not convert, or a start past the drive (never moved onto it), stops the
    // start with the error box, and nothing is sent.
    for (const char* start : {"99999999999999999999", "99999999999"}) {
        SCOPED_TRACE(start);
        range(start, "99999999999");
        const size_t boxes = t.dialogs.shown.size();
        const uint64_t sent = fujitsu().commandsTotal();
        app.startUp.guards[shell::StartUp::ScanGuard] = true; // as the 10-second timer re-arms it
        page.ScanStartBtn.click();
        EXPECT_FALSE(app.scan.scanStarted);
        ASSERT_EQ(t.dialogs.shown.size(), boxes + 1);
        EXPECT_EQ(fujitsu().commandsTotal() - sent, 1u) << "only the passport's IDENTIFY";
    }
    EXPECT_EQ(t.dialogs.shown.back().text, "The start LBA 99999999999 lies past the drive's last LBA 40031711");
}

TEST_F(Scan, ADriveThatLeavesTheBusMidScanTimesOutItsBlocksAndTheScanEnds) {
    usePio();
    page.ScanTimeEdit.setText("20", form::Origin::User);
    page.ScanRWGrp.setItemIndex(1, form::Origin::User);
    range("0", "3000");
    fujitsu().faults.disappearAfterWords = 256 * 256 * 3; // three blocks in
    scan();
    EXPECT_GE(app.scan.errorCount, 1u);
    EXPECT_EQ(t.lastMessage().rfind("***** Scan results: Warnings - 0, errors - ", 0), 0u) << t.lastMessage();
    EXPECT_EQ(page.ScanStartBtn.caption(), "Start");

    // In API mode the vanished drive fails every request: bad blocks, and the scan still ends.
    ScanLab api;
    api.useApi(2);
    api.range("0", "400000"); // many batches: the drive goes while blocks are still to come
    api.page.ScanRWGrp.setItemIndex(1, form::Origin::User);
    api.page.ScanStartBtn.click();
    api.waitFor([&] { return api.counted() > 2; });
    {
        auto& drive = *api.t.lab->disks()[2].device;
        std::lock_guard bus(drive.busLock()); // the worker is on the same bus
        drive.setPowered(false);
    }
    api.waitEnd();
    EXPECT_GE(api.app.scan.errorCount, 1u);
    EXPECT_EQ(api.t.lastMessage().rfind("***** Scan results: ", 0), 0u);
}

TEST_F(Scan, TheTimeoutBoxReadsNeverDigitsAndZeroAsOne) {
    usePio();
    struct Case {
        const char* text;
        int32_t ms;
        const char* shown;
    };
    for (auto c : {Case{"never", -1, "never"}, Case{"0", 1, "1"}, Case{"250", 250, "250"}, Case{"x5y", 5, "x5y"}}) {
        page.ScanTimeEdit.setText(c.text, form::Origin::User);
        app.surfaceScan.readTimeout();
        EXPECT_EQ(app.scan.timeoutMs, c.ms) << c.text;
        EXPECT_EQ(page.ScanTimeEdit.text(), c.shown);
    }
}

TEST_F(Scan, TheBufferWindowFollowsAReadScan) {
    useApi(0);
    // Every block of the range starts with its number, so whichever one the window catches shows.
    auto& disk = *t.lab->disks()[0].device;
    uint8_t marker[512] = {'B', 'L', 'K'};
    for (uint32_t block = 1; block <= 4000; ++block) {
        std::memcpy(marker + 3, &block, 4);
        disk.store().preload(uint64_t(block) * 256, marker, 1);
    }
    app.form.MainPage.setActiveIndex(2);
    auto& w = app.form.viewBuffer;
    w.show();
    ASSERT_EQ(w.HexBufSw.itemIndex(), 1) << "API, Copier";
    page.ScanRWGrp.setItemIndex(1, form::Origin::User);
    range("256", "1024000");
    page.ScanStartBtn.click();
    auto shown = [&] { return w.HexV.data().size() == 512 && std::memcmp(w.HexV.data().data(), "BLK", 3) == 0; };
    waitFor(shown);
    EXPECT_TRUE(shown()) << "the window's timer loads what the scan reads";
    app.form.commands.BreakBtn.click();
    waitEnd();
    w.close();
}

// 28-bit commands carry at most 256 sectors: when "48 bit" goes off during a scan in blocks of
// 1024, the scan goes on in blocks of 256 and still finds a bad sector at 700 into a block.
TEST_F(Scan, UncheckingFortyEightBitDuringAScanKeepsEveryBlockWhole) {
    t.startPio(0x1F0, 0x3F6); // the main drive: 48-bit
    app.form.commands.PasspBtn.click();
    auto& drive = t.drive(0x1F0);
    drive.makeUnreadable(300000 + 391 * 1024 + 700);
    ASSERT_TRUE(app.form.log.biglbaChk.checked());
    range("300000", "709599", "1024");
    page.ScanStartBtn.click();
    waitFor([&] { return app.scan.curLba >= 302048; });
    ASSERT_TRUE(running()) << "unchecked while the scan runs";
    app.form.log.biglbaChk.setChecked(false, form::Origin::User);
    waitEnd();
    EXPECT_EQ(app.scan.errorCount, 1u) << ::testing::PrintToString(t.messages());
    EXPECT_TRUE(logged("Block 700896 Error: UNCR")) << ::testing::PrintToString(t.messages());
    std::lock_guard bus(drive.busLock());
    for (const auto& tf : drive.commandsReceived())
        if (tf.command == 0x40) EXPECT_LE(tf.count28(), 256u) << tf.lba28();
}

// The rate shown at the end counts the sectors of the blocks it was measured on: the short last
// block does not scale the whole last sample down.
TEST_F(Scan, TheRateAtTheEndIsTheRateOfTheScan) {
    usePio();
    range("0", std::to_string(103 * 256 + 56 - 1)); // 104 blocks, the last of 56 sectors
    scan();
    ASSERT_EQ(counted(), 104u);
    const double overall = double(app.surfaceScan.sectorsScanned()) * 512 / double(app.surfaceScan.elapsedMs());
    const double shown = std::stod(page.SpeedLed.caption());
    EXPECT_NEAR(shown, overall, overall * 0.2) << page.SpeedLed.caption();
}

// A random scan's duration counts across the tick count's wrap at 2^32 ms (49.7 days up): it
// runs its minute, not up to the wrap.
TEST(ScanClock, ARandomScanRunsItsDurationAcrossTheTickCountsWrap) {
    ScanLab lab;
    lab.t.clock.advanceMs((uint64_t(1) << 32) - 20000); // 20 s before the wrap
    lab.usePio();
    lab.page.ImgRND.mouseDown();
    lab.page.RndScTimeEdit.setValue(1.0 / 1440.0, form::Origin::User);
    lab.range("0", "1000000");
    const uint64_t began = lab.t.clock.nowNs();
    lab.scan();
    EXPECT_GE(lab.t.clock.nowNs() - began, 60000000000ull) << "the minute ran out, not the tick count";
    EXPECT_GE(lab.app.surfaceScan.elapsedMs(), 60000u);
    EXPECT_LT(lab.app.surfaceScan.elapsedMs(), 120000u);
    EXPECT_EQ(lab.t.lastMessage(), "***** Scan results: no warnings, no errors *****");
}

// In API mode a transfer cannot be cut short, but one slower than the time-out is a time-out.
TEST_F(Scan, InApiModeABlockSlowerThanTheTimeoutIsATimeout) {
    useApi(2);
    fujitsu().makeSlow(5000, 400);
    page.ScanTimeEdit.setText("200", form::Origin::User);
    range("0", "10239");
    scan();
    EXPECT_TRUE(logged("Block 4864 Timeout")) << ::testing::PrintToString(t.messages());
    EXPECT_EQ(app.scan.errorCount, 1u);
    EXPECT_EQ(mapCells()[19], 'T');
    EXPECT_EQ(t.lastMessage(), "***** Scan results: Warnings - 0, errors - 1 *****");
}

// The labels of the class limits show, before any start, the limits the start will take: a new
// passport and another timer choice change them at once.
TEST_F(Scan, TheClassLimitsFollowThePassportAndTheTimerChoiceBeforeAStart) {
    auto labels = [&] {
        return std::vector<std::string>{page.scTim5.caption(), page.scTim20.caption(), page.scTim50.caption(),
                                        page.scTim200.caption(), page.scTim600.caption()};
    };
    const auto defaults = labels();
    t.startPio(0x1F0, 0x3F6); // the main drive: UDMA 6, a host protected area
    app.form.commands.PasspBtn.click();
    const auto shown = labels();
    EXPECT_NE(shown, defaults) << "this drive's limits are not the defaults";
    for (int timer : {1, 0}) {
        SCOPED_TRACE(timer ? "1 ms timer" : "100 us polling");
        app.form.setup.timers.RTChk.setItemIndex(timer, form::Origin::User);
        const tests::ClassLimits before = app.scan.classLimits;
        EXPECT_EQ(before.unitsPerMs, timer ? 1u : 10u);
        range("0", "2047");
        scan();
        EXPECT_EQ(labels(), shown);
        EXPECT_EQ(app.scan.classLimits.t, before.t);
        EXPECT_EQ(app.scan.classLimits.unitsPerMs, before.unitsPerMs);
    }
}
