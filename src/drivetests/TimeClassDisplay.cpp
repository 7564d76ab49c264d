/*
 * Carries the time classes onto the Tests page through a ScanState and a TestsPage held by
 * reference. applyLimits stores the limits and captions the five limit labels. classify sorts a
 * good block by the stored limits, counts it, sets its map code and may log it, and showCounts
 * later copies the counts into the six counter labels. Limits must be applied before classify
 * reads them.
 */
#include "drivetests/TimeClassDisplay.h"

#include <algorithm>

namespace korvane::tests {

TimeClassDisplay::TimeClassDisplay(form::TestsPage& page, ScanState& state, access::LogFn log)
    : page_(page), state_(state), log_(std::move(log)) {}

void TimeClassDisplay::applyLimits(const ClassLimits& limits) {
    state_.classLimits = limits;
    const auto& t = limits.t;
    const uint32_t u = limits.unitsPerMs;
    // T1 and T2 stay plain milliseconds and T3-T5 may turn compact: a T5 of 12000 units at 10 per
    // ms shows as "1.2s".
    page_.scTim5.setCaption(limitLabel(t[0], u, false));
    page_.scTim20.setCaption(limitLabel(t[1], u, false));
    page_.scTim50.setCaption(limitLabel(t[2], u, true));
    page_.scTim200.setCaption(limitLabel(t[3], u, true));
    page_.scTim600.setCaption(limitLabel(t[4], u, true));
}

void TimeClassDisplay::directionChanged(ScanDirection order) {
    const bool linear = order == ScanDirection::Forward || order == ScanDirection::Reverse;
    // Only M and the last caption change here; the stored limits stay as they are until new ones
    // are applied.
    state_.directionFactor = linear ? 1 : 2;
    page_.scTim600.setCaption(linear ? "600" : "1.2s");
}

form::Label& TimeClassDisplay::counter(int cls) {
    form::Label* labels[6] = {&page_.Tim1Lab, &page_.Tim2Lab, &page_.Tim3Lab,
                              &page_.Tim4Lab, &page_.Tim5Lab, &page_.Tim6Lab};
    // cls must be 1 to 6: class 1 is Tim1Lab and class 6 is Tim6Lab.
    return *labels[cls - 1];
}

int TimeClassDisplay::classify(uint64_t lba, uint64_t blockTime) {
    // Clamped before narrowing, so a time beyond 32 bits stays in class 6 instead of wrapping into
    // a fast class.
    const int cls = classifyBlock(uint32_t(std::min<uint64_t>(blockTime, UINT32_MAX)), state_.classLimits);
    state_.cellCode = char('0' + cls);
    ++state_.classCounts[size_t(cls - 1)];
    // Defectoscope scans and classes 1 and 2 never log; class 3 reads ErLogBx50 and class 6 reads
    // ErLogBxbig.
    if (state_.defectoscope || cls < 3) return cls;
    form::CheckBox* boxes[4] = {&page_.ErLogBx50, &page_.ErLogBx200, &page_.ErLogBx600, &page_.ErLogBxbig};
    if (!boxes[cls - 3]->checked()) return cls;
    // A zero unit count is read as 1. At 10 units per ms, a time of 5230 logs as 523 ms, prefixed
    // "Warning! " for classes 5 and 6.
    const uint32_t u = state_.classLimits.unitsPerMs ? state_.classLimits.unitsPerMs : 1;
    const std::string text = std::string(cls >= 5 ? "Warning! " : "") + "Block start at " +
                             std::to_string(lba) + " = " + std::to_string(blockTime / u) + " ms";
    log_(text, 0, 4);
    ++state_.warningCount;
    return cls;
}

void TimeClassDisplay::showCounts() {
    for (int cls = 1; cls <= 6; ++cls) counter(cls).setCaption(std::to_string(state_.classCounts[size_t(cls - 1)]));
}

void TimeClassDisplay::resetCounters() {
    state_.classCounts.fill(0);
    for (int cls = 1; cls <= 6; ++cls) counter(cls).setCaption("0");
}

} // namespace korvane::tests
