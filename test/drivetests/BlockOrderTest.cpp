/*
 * Checks the scan orders of drivetests/BlockOrder.h by walking a whole range through beginOrder,
 * placeBlock and advanceBlock, then comparing the blocks with expected lists and with per-sector
 * coverage. A second test feeds PositionDraw a counter that moves in equal steps and measures how
 * evenly and how independently its positions fall. A third keeps random placement inside its
 * range, checks the edges of randomBelow and randomBound, and checks the codes apiBlockError
 * returns.
 */
#include "drivetests/BlockOrder.h"

#include <gtest/gtest.h>

#include <array>

#include <vector>

using namespace korvane::tests;

namespace {
// One placed block as a start sector and a sector count; the defaulted == lets EXPECT_EQ compare
// whole block lists.
struct Block {
    uint64_t lba;
    uint32_t size;
    bool operator==(const Block&) const = default;
};

// The blocks of a whole scan of [start, end], as the worker walks them.
std::vector<Block> blocksOf(ScanDirection order, uint64_t start, uint64_t end, uint16_t size) {
    ScanState s;
    s.startLba = start;
    s.endLba = end;
    // range is end - start, not the sector count, raised to 1 so a one-sector scan such as 7..7
    // still has a nonzero span.
    s.range = std::max<uint64_t>(end - start, 1);
    s.direction = order;
    beginOrder(s, size);
    std::vector<Block> blocks;
    // The guard caps the walk at 100000 blocks, so an order that never reports its end fails the
    // comparison instead of hanging; Random stops after one block because this helper draws no
    // further positions.
    for (int guard = 0; guard < 100000; ++guard) {
        // Offset 0 is passed for every order; the random test below passes a drawn offset instead.
        placeBlock(s, 0);
        blocks.push_back({s.curLba, s.blockSize});
        if (!advanceBlock(s) || order == ScanDirection::Random) break;
    }
    return blocks;
}

std::vector<int> coverage(const std::vector<Block>& blocks, uint64_t end) {
    // Indexed by sector from 0 to end; sectors before start stay 0 and are never checked, and the
    // inner loop stops at end so an overrunning last block cannot index past the vector.
    std::vector<int> hits(end + 1, 0);
    for (auto b : blocks)
        for (uint64_t s = b.lba; s < b.lba + b.size && s <= end; ++s) ++hits[s];
    return hits;
}
} // namespace

TEST(BlockOrder, EveryOrderCoversItsRangeInTheBlocksItNames) {
    using D = ScanDirection;
    struct Case {
        D order;
        uint64_t start, end;
        uint16_t size;
        std::vector<Block> blocks; // empty: only the coverage is checked
    };
    const Case cases[] = {
        {D::Forward, 0, 1000, 256, {{0, 256}, {256, 256}, {512, 256}, {768, 233}}},
        {D::Forward, 0, 99, 256, {{0, 100}}},
        {D::Reverse, 0, 99, 256, {{0, 100}}},
        {D::Reverse, 0, 1000, 256, {{745, 256}, {489, 256}, {233, 256}, {0, 233}}},
        {D::Butterfly, 0, 1023, 256, {{0, 256}, {768, 256}, {256, 256}, {512, 256}}},
        {D::Butterfly, 0, 1000, 256, {{0, 256}, {745, 256}, {256, 256}, {489, 256}}},
        {D::Forward, 7, 7, 256, {{7, 1}}},
        {D::Reverse, 7, 7, 256, {{7, 1}}},
        {D::Butterfly, 7, 7, 256, {{7, 1}}},
        {D::Forward, 0, 999, 256, {}},
        {D::Reverse, 10, 11, 256, {}},
        {D::Reverse, 5, 5000, 1, {}},
        {D::Forward, 0, 257, 256, {}},
        {D::Butterfly, 0, 4095, 256, {}},
    };
    for (const auto& c : cases) {
        auto blocks = blocksOf(c.order, c.start, c.end, c.size);
        if (!c.blocks.empty()) EXPECT_EQ(blocks, c.blocks) << int(c.order) << " over " << c.start << ".." << c.end;
        auto hits = coverage(blocks, c.end);
        for (uint64_t s = c.start; s <= c.end; ++s) {
            ASSERT_GE(hits[s], 1) << int(c.order) << ": sector " << s << " of " << c.start << ".." << c.end;
            // Only Reverse must touch each sector exactly once; the other orders are held only to
            // at least one hit.
            if (c.order == D::Reverse) ASSERT_EQ(hits[s], 1) << "reverse scans every sector once: " << s;
        }
    }
    // A disk of 2^20 sectors: 4096 whole blocks, the last one not split into 255 + 1.
    const auto whole = blocksOf(D::Forward, 0, 1048575, 256);
    EXPECT_EQ(whole.size(), 4096u);
    // 1048576 sectors / 256 = 4096 blocks, the last starting at 1048576 - 256 = 1048320.
    EXPECT_EQ(whole.back(), (Block{1048320, 256}));
}

// The counter is i * step in 32-bit arithmetic, so large steps wrap. Each case draws 20000
// positions, expects each tenth of the range to hold 2000 ± 400, and expects the mean gap between
// consecutive draws to be a third of the bound, which is the mean distance between two independent
// uniform values.
TEST(BlockOrder, AWorkersPositionsAreSpreadEvenWhenItsCounterAdvancesInEqualSteps) {
    // A counter read every 10 ms of a steady clock: the same step between any two draws; a 20 GB
    // range and a 3 TiB one (beyond 32 bits of sectors).
    for (uint64_t bound : {uint64_t(40000000), uint64_t(6442450944)})
    for (uint32_t step : {1000u, 30000000u, 4096u}) {
        SCOPED_TRACE(::testing::Message() << bound << " by " << step);
        PositionDraw draw;
        std::array<int, 10> bins{};
        double distance = 0;
        uint64_t last = 0;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            const uint64_t p = draw.next(bound, uint32_t(i) * step);
            ASSERT_LT(p, bound);
            // p < bound was just asserted, so p * 10 / bound always picks a bin from 0 to 9.
            ++bins[size_t(p * 10 / bound)];
            if (i) distance += double(p > last ? p - last : last - p);
            last = p;
        }
        for (int b : bins) EXPECT_NEAR(b, n / 10, n / 50) << "evenly over the range";
        EXPECT_NEAR(distance / (n - 1) / double(bound), 1.0 / 3.0, 0.02) << "successive draws independent";
    }
}

TEST(BlockOrder, RandomPositionsStayInsideTheRangeAndErrorCodesMap) {
    ScanState s;
    s.startLba = 1000;
    s.endLba = 101000;
    s.range = 100000;
    s.direction = ScanDirection::Random;
    beginOrder(s, 256);
    for (uint32_t counter = 0; counter < 5000; counter += 7) {
        // Offsets are drawn below range - blockSize, so every block must start in [1000, 1000 +
        // 100000 - 256).
        placeBlock(s, randomBelow(s.range - s.blockSize, counter * 2654435761u));
        ASSERT_GE(s.curLba, 1000u);
        ASSERT_LT(s.curLba, 1000u + 100000u - 256u);
    }
    EXPECT_EQ(randomBelow(0, 12345), 0u) << "range less the block 0: always the start";
    EXPECT_LT(randomBelow(1000, 12345), 1000u);
    EXPECT_GE(randomBound(s), 1u);
    s.endLba = s.startLba + 255;
    EXPECT_EQ(randomBound(s), 1u) << "a block as large as the range fits at its start only";
    s.endLba = s.startLba + 1000;
    // randomBound counts the possible starts: 1001 sectors from startLba to endLba inclusive,
    // minus 256, plus 1, gives 746; with 256 sectors the same sum gives 1.
    EXPECT_EQ(randomBound(s), 1001u - 256u + 1u) << "the last block may end at the range's last sector";
    const std::pair<uint32_t, uint16_t> codes[] = {{5, 4},  {19, 72}, {23, 64},   {25, 2},    {27, 16},
                                                   {55, 4}, {1117, 4}, {1122, 1}, {1785, 2},  {31, 31},
                                                   {70000, 65535}};
    // Each system error code must give its paired 16-bit block code; 70000 is expected to give
    // 65535.
    for (auto [system, block] : codes) EXPECT_EQ(apiBlockError(system), block) << system;
}
