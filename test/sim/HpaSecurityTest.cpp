/*
 * Checks a simulated ATA drive, driven through LabHost register by register, against the rules for
 * shrinking its addressable size, for the security lock, freeze, disable and erase, and for the
 * drive's journal of state changes. Each test builds its own LabHost, so no state carries over
 * between tests except through powerCycle within one test. Several checks read the drive's
 * reported size back through identifySize, which decodes a fresh IDENTIFY block each time it is
 * called.
 */
#include "support/LabHost.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::platform;
using testsupport::LabHost;
using testsupport::securityBlock;

namespace {
// Status after a command that completed without error; kAborted is the same status with ERR also
// set.
constexpr uint8_t kReady = status::DRDY | status::DSC;
constexpr uint8_t kAborted = kReady | status::ERR;

// Reads the 64-bit count at word 100 of a fresh IDENTIFY block, the size the drive currently
// reports to the host, so every check sees the effect of the latest SET MAX or power cycle.
uint64_t identifySize(LabHost& host) {
    return IdentifyBlock::fromBytes(host.identify().data()).qword(100);
}
} // namespace

TEST(HostProtectedArea, ReadNativeMaxAndSetMaxFollowTheRules) {
    LabHost host;
    host.waitNotBusy();
    host.command48(0x27, 0, 0);
    host.waitNotBusy();
    EXPECT_EQ(host.status(), kReady);
    // The native size is 976773168 sectors, so the highest address READ NATIVE MAX returns is
    // 976773167.
    EXPECT_EQ(host.lbaRegisters48(), 976773168u - 1);
    // The drive starts with a smaller reported size than its native one, so part of the native
    // area is hidden at power-on.
    EXPECT_EQ(identifySize(host), 976000000u);

    // SET MAX must follow READ NATIVE MAX directly.
    host.nonData(0xE5, 0, 0, 0, 0xA0);
    host.waitNotBusy();
    // SET MAX takes the last usable address, so 899999999 asks for a size of 900000000 sectors.
    host.command48(0x37, 900000000 - 1, 1);
    host.waitNotBusy();
    EXPECT_EQ(host.status(), kAborted);

    // An address beyond the native size is IDNF.
    host.command48(0x27, 0, 0);
    host.waitNotBusy();
    // 976773168 is one past the last native address (976773167), so it is out of range.
    host.command48(0x37, 976773168, 1);
    host.waitNotBusy();
    EXPECT_EQ(host.error(), error::IDNF);

    host.command48(0x27, 0, 0);
    host.waitNotBusy();
    host.command48(0x37, 900000000 - 1, 0); // VV clear: volatile
    host.waitNotBusy();
    EXPECT_EQ(host.status(), kReady);
    EXPECT_EQ(identifySize(host), 900000000u);
    // LBA 900000000 is the first address past the new 900000000-sector size.
    host.command48(0x42, 900000000, 1);
    host.waitNotBusy();
    EXPECT_EQ(host.error(), error::IDNF) << "beyond the new size";

    // Once per power cycle.
    host.command48(0x27, 0, 0);
    host.waitNotBusy();
    // Even with a fresh READ NATIVE MAX in front, a second SET MAX in the same power cycle is
    // aborted.
    host.command48(0x37, 950000000 - 1, 1);
    host.waitNotBusy();
    EXPECT_EQ(host.status(), kAborted);

    host.powerCycle();
    EXPECT_EQ(identifySize(host), 976000000u) << "a volatile size is gone after power-off";

    host.command48(0x27, 0, 0);
    host.waitNotBusy();
    host.command48(0x37, 976773168 - 1, 1); // VV set: permanent, the whole native size
    host.waitNotBusy();
    host.powerCycle();
    // The permanent setting survives the power cycle, and the whole native area is now reported.
    EXPECT_EQ(identifySize(host), 976773168u);
}

TEST(HostProtectedArea, TwentyEightBitFormsLimitTheAddress) {
    LabHost host;
    // Switches the host to the channel at 0x170/0x376; its drive is used here through the 28-bit
    // command forms.
    host.use(0x170, 0x376);
    EXPECT_EQ(host.nonData(0xF8, 0, 0, 0, 0xE0), kReady);
    // Native size 40031712 sectors, so the returned address is 40031711.
    EXPECT_EQ(host.lbaRegisters28(), 40031712u - 1);
    host.waitNotBusy();
    host.command28(0xF9, 30000000 - 1, 1);
    host.waitNotBusy();
    EXPECT_EQ(host.status(), kReady);
    // The 28-bit size sits in the 32-bit count at word 60: address 29999999 gives 30000000
    // sectors.
    EXPECT_EQ(IdentifyBlock::fromBytes(host.identify().data()).dword(60), 30000000u);
}

TEST(Security, ALockedDriveRefusesMediaUntilUnlockedAndCountsFailedAttempts) {
    LabHost host;
    host.use(0xD400, 0xD802, true); // the locked drive
    auto& sec = host.drive().security();
    ASSERT_TRUE(sec.locked());
    // On this drive the three low bits of word 128 are all set.
    EXPECT_EQ(IdentifyBlock::fromBytes(host.identify().data()).word(128) & 0x0007, 0x0007);
    // A media command on LBA 0 is refused while the drive is locked.
    EXPECT_EQ(host.nonData(0x40, 0, 1), kAborted);

    // Every wrong unlock is aborted, and after the fifth the attempt counter has run out.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(host.dataOut(0xF2, securityBlock("wrong", false)), kAborted);
    EXPECT_TRUE(sec.countExpired());
    EXPECT_TRUE(IdentifyBlock::fromBytes(host.identify().data()).bit(128, 4));
    // Once the counter has expired even the right user password is refused.
    EXPECT_EQ(host.dataOut(0xF2, securityBlock("user123", false)), kAborted) << "expired until power-off";

    host.powerCycle();
    // The power cycle resets the attempt counter, so the right user password now unlocks the
    // drive.
    EXPECT_EQ(host.dataOut(0xF2, securityBlock("user123", false)), kReady);
    EXPECT_FALSE(sec.locked());
    EXPECT_EQ(host.nonData(0x40, 0, 1), kReady);
    host.powerCycle();
    EXPECT_TRUE(sec.locked()) << "a password-protected drive locks at every power-on";
    // At High level, which this drive was left at, the master password unlocks it too.
    EXPECT_EQ(host.dataOut(0xF2, securityBlock("KORVANE-MASTER", true)), kReady) << "High level: master unlocks";
}

TEST(Security, SetFreezeDisableAndMaximumLevel) {
    LabHost host;
    auto& sec = host.drive().security();
    // The third argument of securityBlock asks for Maximum level, which levelMax then reports.
    EXPECT_EQ(host.dataOut(0xF1, securityBlock("secret", false, true)), kReady);
    EXPECT_TRUE(sec.enabled());
    EXPECT_TRUE(sec.levelMax());
    EXPECT_FALSE(sec.locked()) << "setting a password does not lock until power-off";
    host.powerCycle();
    // At Maximum level the master password cannot unlock; only the user password can.
    EXPECT_EQ(host.dataOut(0xF2, securityBlock("KORVANE-MASTER", true)), kAborted) << "Maximum: master cannot unlock";
    EXPECT_EQ(host.dataOut(0xF2, securityBlock("secret", false)), kReady);
    EXPECT_EQ(host.dataOut(0xF6, securityBlock("KORVANE-MASTER", true)), kAborted);

    // After this command the drive reports frozen, and further security commands are refused until
    // a power cycle.
    EXPECT_EQ(host.nonData(0xF5, 0, 0, 0, 0xA0), kReady);
    EXPECT_TRUE(sec.frozen());
    EXPECT_EQ(host.dataOut(0xF6, securityBlock("secret", false)), kAborted) << "frozen";
    host.powerCycle();
    // The power cycle clears the freeze, so unlock and then disable both succeed.
    EXPECT_EQ(host.dataOut(0xF2, securityBlock("secret", false)), kReady);
    EXPECT_EQ(host.dataOut(0xF6, securityBlock("secret", false)), kReady);
    EXPECT_FALSE(sec.enabled());
    // After disabling, only bits 0 and 5 of the low nine bits of word 128 remain set.
    EXPECT_EQ(IdentifyBlock::fromBytes(host.identify().data()).word(128) & 0x01FF, 0x0021);
}

TEST(Security, EraseUnitNeedsPrepareTakesTheAnnouncedTimeAndClearsEverything) {
    LabHost host;
    auto& drive = host.drive();
    std::vector<uint8_t> data(512, 0xAB);
    // A non-zero sector at LBA 100 lets the test see that the erase zeroes media.
    ASSERT_TRUE(host.writeSectors(100, data));
    EXPECT_EQ(host.dataOut(0xF1, securityBlock("pw", false)), kReady);

    EXPECT_EQ(host.dataOut(0xF4, securityBlock("pw", false)), kAborted) << "no erase prepare";
    EXPECT_EQ(host.nonData(0xF3, 0, 0, 0, 0xA0), kReady);
    host.nonData(0xE5, 0, 0, 0, 0xA0);
    // The intervening command voids the prepare, so the erase is aborted again.
    EXPECT_EQ(host.dataOut(0xF4, securityBlock("pw", false)), kAborted) << "prepare must come directly before";

    // The erase is issued step by step here so that the clock can be read before it starts and
    // after it ends.
    host.nonData(0xF3, 0, 0, 0, 0xA0);
    uint64_t before = host.clock.nowNs();
    host.waitNotBusy();
    host.command28(0xF4, 0, 1, 0, 0xA0);
    ASSERT_TRUE(host.waitDrq());
    host.writeData(securityBlock("pw", false));
    ASSERT_TRUE(host.waitNotBusy(10000000));
    EXPECT_EQ(host.status(), kReady);
    uint16_t word89 = IdentifyBlock::fromBytes(host.identify().data()).word(89);
    // The low 15 bits of word 89 count two-minute units; for example, a value of 5 means at least
    // 10 minutes, i.e. 600000000000 ns on the virtual clock.
    EXPECT_GE(host.clock.nowNs() - before, uint64_t(word89 & 0x7FFF) * 2 * 60'000'000'000ull);
    EXPECT_FALSE(drive.security().enabled()) << "the user password is gone";
    EXPECT_EQ(host.readSectors(100, 1), std::vector<uint8_t>(512, 0));
    EXPECT_FALSE(drive.unreadable(123456)) << "every sector was rewritten";
}

TEST(Journal, SizeChangesAndACommandSentWhileAnotherRunsAreRecorded) {
    LabHost host;
    host.waitNotBusy();
    // A freshly built drive has journalled nothing.
    EXPECT_TRUE(host.drive().stateChanges().empty());
    host.command48(0x27, 0, 0);
    host.waitNotBusy();
    host.command48(0x37, 900000000 - 1, 0);
    host.waitNotBusy();
    ASSERT_EQ(host.drive().stateChanges().size(), 1u);
    // The volatile SET MAX is journalled as exactly one Size change.
    EXPECT_EQ(host.drive().stateChanges()[0].kind, sim::AtaDevice::StateChange::Kind::Size);

    // A second command while the first is still busy: the host broke the one-command rule.
    EXPECT_EQ(host.drive().overlappingCommands(), 0u);
    // With stuckBusy set, the next command the drive takes leaves it busy for good.
    host.drive().faults.stuckBusy = true;
    host.command28(0xE5, 0, 0, 0, 0xA0);
    // The first command arrives while the drive is idle, so it is not counted.
    EXPECT_EQ(host.drive().overlappingCommands(), 0u);
    host.command28(0xE5, 0, 0, 0, 0xA0);
    // The second command arrives while the first is still busy and is counted as overlapping.
    EXPECT_EQ(host.drive().overlappingCommands(), 1u);
}
