/*
 * Steps a scan through its range in forward, reverse, random or butterfly order. beginOrder sets
 * the positions once, placeBlock places each random or butterfly block before it is read, and
 * advanceBlock moves on after it. randomBelow and PositionDraw supply the random starts, and
 * apiBlockError turns system errors into scan codes.
 */
#include "drivetests/BlockOrder.h"

#include <algorithm>

namespace korvane::tests {

void beginOrder(ScanState& s, uint16_t blockSize) {
    // The block size is clamped to between 1 and the range length: range 0..99 with 256 gives 100.
    const uint64_t bs = std::max<uint64_t>(1, std::min<uint64_t>(blockSize, s.endLba - s.startLba + 1));
    s.blockSize = uint16_t(std::min<uint64_t>(bs, 0xFFFF));
    s.btfLow = s.startLba;
    // The last start where a whole block fits: range 0..999 with blocks of 100 gives 900.
    s.btfHigh = s.endLba - s.blockSize + 1;
    s.btfMid = (s.startLba + s.btfHigh) / 2;
    s.btfPhase = false;
    s.reverseDone = false;
    s.curLba = s.direction == ScanDirection::Reverse ? s.endLba - s.blockSize + 1 : s.startLba;
}

void placeBlock(ScanState& s, uint64_t drawn) {
    if (s.direction == ScanDirection::Random) s.curLba = s.startLba + drawn;
    if (s.direction == ScanDirection::Butterfly) s.curLba = s.btfPhase ? s.btfHigh.load() : s.btfLow.load();
}

bool advanceBlock(ScanState& s) {
    const uint64_t bs = s.blockSize;
    const uint64_t cur = s.curLba;
    switch (s.direction.load()) {
    case ScanDirection::Forward:
        // Near the end the block shrinks to the tail: with end 999 and block 100, position 850
        // moves to 950 with size 50; from there, 1000 is past the end.
        if (cur + 2 * bs > s.endLba) {
            s.curLba = cur + bs;
            if (cur + bs > s.endLba) return false;
            // The tail: one block from here to endLba, inclusive.
            s.blockSize = uint16_t(s.endLba - (cur + bs) + 1);
        } else {
            s.curLba = cur + bs;
        }
        return true;
    case ScanDirection::Reverse:
        if (s.reverseDone) return false;
        if (cur >= s.startLba + bs) {
            s.curLba = cur - bs;
        } else if (cur > s.startLba) {
            s.blockSize = uint16_t(cur - s.startLba);
            s.curLba = s.startLba;
            s.reverseDone = true;
        } else {
            return false;
        }
        return true;
    case ScanDirection::Random: return true;
    case ScanDirection::Butterfly:
        // Signed, as the sides may cross: the high cursor can go below the start of the range.
        if (s.btfPhase)
            s.btfHigh = s.btfHigh - bs;
        else
            s.btfLow = s.btfLow + bs;
        s.btfPhase = !s.btfPhase;
        // Range 0..399, block 100: blocks go 0, 300, 100, 200, then low 200 reaches high 100 plus
        // 100 and the order ends.
        return !(int64_t(s.btfLow.load()) >= int64_t(s.btfHigh.load()) + int64_t(bs));
    }
    return false;
}

uint64_t randomBound(const ScanState& s) {
    const uint64_t sectors = s.endLba - s.startLba + 1;
    const uint64_t bs = std::max<uint64_t>(s.blockSize, 1);
    // 1000 sectors in blocks of 100 give 901 starts.
    return sectors > bs ? sectors - bs + 1 : 1;
}

uint64_t randomBelow(uint64_t bound, uint32_t counter) {
    const uint32_t seed = counter * 134775813u + 1u;
    if (bound <= UINT32_MAX) return (uint64_t(seed) * bound) >> 32;
    const uint32_t low = seed * 134775813u + 1u;
    const uint64_t bits = uint64_t(seed) << 32 | low;
    return uint64_t((unsigned __int128)bits * bound >> 64);
}

uint16_t apiBlockError(uint32_t systemError) {
    switch (systemError) {
    case 5: return 4;
    case 19: return 72;
    case 23: return 64;
    case 25: return 2;
    case 27: return 16;
    case 55: return 4;
    case 1117: return 4;
    case 1122: return 1;
    case 1785: return 2;
    default: return uint16_t(std::min<uint32_t>(systemError, 65535));
    }
}

} // namespace korvane::tests
