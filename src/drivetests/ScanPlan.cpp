/*
 * Turns the Tests page's start, end and block-size texts into a ScanPlan. boxDigits reads a box's
 * digits, and planScan converts start and end through the size parser, rejects a start past the
 * last sector, clamps the end, then derives the range, block size, field texts and jump steps.
 */
#include "drivetests/ScanPlan.h"

#include "access/SizeParse.h"

#include <algorithm>
#include <cctype>

namespace korvane::tests {

uint64_t boxDigits(const std::string& text) {
    std::string digits;
    for (unsigned char c : text)
        if (std::isdigit(c)) digits.push_back(char(c));
    if (digits.empty()) return 1;
    // Ten or more digits are held here, so stoull is only ever given nine.
    if (digits.size() > 9) return 999999999;
    return std::stoull(digits);
}

std::optional<ScanPlan> planScan(const std::string& startText, const std::string& endText,
                                 const std::string& blockText, uint64_t maxLba, uint32_t sectorsPerMiB,
                                 std::string& error) {
    auto start = access::parseSizeValue(startText, maxLba, sectorsPerMiB);
    // The end is parsed only after the start converts, so the error names the first field that
    // failed.
    auto end = start ? access::parseSizeValue(endText, maxLba, sectorsPerMiB) : std::nullopt;
    if (!start || !end) {
        error = access::sizeConversionError(start ? endText : startText);
        return std::nullopt;
    }
    ScanPlan p;
    // The index of the last sector; a capacity of 0 gives 0.
    const uint64_t last = maxLba > 0 ? maxLba - 1 : 0;
    // Held at the last sector, a start past the drive would become a range nobody asked for.
    if (uint64_t(std::max<int64_t>(*start, 0)) > last) {
        error = "The start LBA " + std::to_string(*start) + " lies past the drive's last LBA " + std::to_string(last);
        return std::nullopt;
    }
    p.startLba = uint64_t(std::max<int64_t>(*start, 0));
    p.endLba = std::min<uint64_t>(uint64_t(std::max<int64_t>(*end, 0)), last);
    // An end at or below the start collapses to the start: a one-sector range.
    if (p.startLba >= p.endLba) p.endLba = p.startLba;
    p.range = std::max<uint64_t>(p.endLba - p.startLba, 1);
    uint64_t block = boxDigits(blockText);
    if (block == 0) block = 1;
    // The field shows the block size before the range caps it.
    p.blockText = std::to_string(block);
    // Capped by the sectors in the range and by 0xFFFF: block 256 over LBA 0..99 gives 100.
    p.blockSize = uint32_t(std::min<uint64_t>({block, p.endLba - p.startLba + 1, 0xFFFF}));
    p.startText = std::to_string(p.startLba);
    p.endText = std::to_string(p.endLba);
    p.jumpLarge = p.range / 50;
    // A range under 1000 gives a small jump of 0; range 1000 gives 20 and 1.
    p.jumpSmall = p.range / 1000;
    return p;
}

} // namespace korvane::tests
