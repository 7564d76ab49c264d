/*
 * Checks how planScan turns the start, end and block-size texts into a plan for a drive of maxLba
 * sectors. Each case expects the clamped LBAs, the block size and the texts written back. A start
 * at or past maxLba is refused with an error, while an end past it is held at the last LBA.
 */
#include "drivetests/ScanPlan.h"

#include <gtest/gtest.h>

using namespace korvane::tests;

TEST(ScanPlan, FieldsBecomeAClampedRangeAndABlock) {
    struct Case {
        const char* start;
        const char* end;
        const char* block;
        uint64_t startLba, endLba;
        uint32_t blockSize;
        const char* blockText;
    };
    // The drive's sector count: its last LBA is 40031711, the end every oversized case is clamped
    // to.
    const uint64_t maxLba = 40031712;
    // "50%" gives 40031712 / 2 = 20015856. With end 100 the range holds 0..100 inclusive, 101
    // sectors, so a 256 block shrinks to 101.
    const Case cases[] = {
        {"0", "40031711", "256", 0, 40031711, 256, "256"},
        {"0", "99999999999", "256", 0, 40031711, 256, "256"},   // clamped to the last sector
        {"100 Mb", "50%", "1024", 204800, 20015856, 1024, "1024"},
        {"5000", "100", "256", 5000, 5000, 1, "256"},           // the end never below the start
        {"0", "100", "256", 0, 100, 101, "256"},                // a block at most the range's 101 sectors
        {"0", "1000", "", 0, 1000, 1, "1"},                     // no digits: 1
        {"0", "1000", "0", 0, 1000, 1, "1"},                    // 0 becomes 1
        {"0", "100000", "12x8", 0, 100000, 128, "128"},         // the digits of the box
    };
    for (const auto& c : cases) {
        std::string error;
        auto p = planScan(c.start, c.end, c.block, maxLba, 2048, error);
        ASSERT_TRUE(p) << c.start << " " << c.end << ": " << error;
        EXPECT_EQ(p->startLba, c.startLba) << c.start;
        EXPECT_EQ(p->endLba, c.endLba) << c.end;
        EXPECT_EQ(p->blockSize, c.blockSize) << c.block;
        EXPECT_EQ(p->blockText, c.blockText);
        EXPECT_EQ(p->endText, std::to_string(c.endLba));
    }
    std::string error;
    auto p = planScan("0", "40031711", "256", maxLba, 2048, error);
    // 40031711 / 50 = 800634 and 40031711 / 1000 = 40031.
    EXPECT_EQ(p->jumpLarge, 40031711u / 50);
    EXPECT_EQ(p->jumpSmall, 40031711u / 1000);
    // Twenty digits exceed 64 bits, so this end is refused, not clamped like the eleven-digit one
    // above.
    EXPECT_FALSE(planScan("0", "99999999999999999999", "256", maxLba, 2048, error));
    EXPECT_EQ(error, "'99999999999999999999' is not a valid size");
}

TEST(ScanPlan, AStartPastTheDriveIsRefusedNeverMoved) {
    const uint64_t maxLba = 40031712;
    for (const char* start : {"40031712", "50000000", "101%", "1T"}) {
        std::string error;
        EXPECT_FALSE(planScan(start, "50000100", "256", maxLba, 2048, error)) << start;
        EXPECT_NE(error.find("lies past the drive's last LBA 40031711"), std::string::npos) << error;
    }
    std::string error;
    // A start exactly on the last LBA is still accepted.
    auto last = planScan("40031711", "50000000", "256", maxLba, 2048, error);
    ASSERT_TRUE(last) << error;
    EXPECT_EQ(last->startLba, 40031711u);
    EXPECT_EQ(last->endLba, 40031711u) << "an end past the drive is held at its last LBA";
}
