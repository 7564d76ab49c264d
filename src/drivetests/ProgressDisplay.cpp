/*
 * Shows a running scan's rate, remaining time, position and percentage on the Tests page.
 * afterBlock is called after every block and throttles the two refreshes. A rate sample comes
 * after more than speedSampleBlocks blocks. Position and percentage are refreshed after more than
 * uiInterval blocks, and each sample recomputes that interval from the rate. start resets the
 * counters, resumed moves the sample time after a pause, and finished forces the 100% display.
 */
#include "drivetests/ProgressDisplay.h"

#include <algorithm>
#include <cstdio>

namespace korvane::tests {

ProgressDisplay::ProgressDisplay(form::TestsPage& page, form::Control& application, ScanState& state)
    : page_(page), application_(application), state_(state) {}

// For example, 3725 seconds gives "01:02:05", and 360000 gives "100:00:00".
std::string formatHms(uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", (unsigned long long)(seconds / 3600),
                  (unsigned long long)(seconds / 60 % 60), (unsigned long long)(seconds % 60));
    return text;
}

void ProgressDisplay::start(const Clock& clock) {
    lastSample_ = clock.now;
    sampled_ = false;
    blocksSinceSample_ = blocksSinceRefresh_ = 0;
    sectorsSinceSample_ = 0;
    // Until the first sample, the rate reads 1 and the position is refreshed after every second
    // block.
    state_.speedKBs = 1;
    state_.uiInterval = 1;
    page_.ScanProgress.setPosition(0);
}

void ProgressDisplay::sampleRate(const Clock& clock) {
    const uint64_t dt = clock.now - lastSample_;
    lastInterval_ = dt;
    sampled_ = true;
    // The rate counts only the sectors scanned since the last sample, over the elapsed counter
    // ticks or milliseconds.
    const uint64_t kbs = clock.counter ? speedFromCounter(sectorsSinceSample_, dt, clock.ticksPerMs)
                                       : speedFromTicks(sectorsSinceSample_, dt);
    sectorsSinceSample_ = 0;
    state_.speedKBs = uint32_t(std::min<uint64_t>(kbs, UINT32_MAX));
    // A faster drive refreshes less often: 10000 KB/s gives 4, so the position is shown after more
    // than 4 blocks, while anything under 2048 KB/s gives 0, which refreshes after every block.
    state_.uiInterval = uint16_t(std::min<uint64_t>(state_.speedKBs / 2048, 0xFFFF));
    page_.SpeedLed.setCaption(" " + std::to_string(state_.speedKBs));
    if (state_.direction != ScanDirection::Butterfly) page_.LbaOut1.setText("0");
    page_.ScTimeLed.setCaption(formatHms(remainingSeconds(state_.direction, at_, state_.startLba, state_.endLba,
                                                    state_.btfLow, state_.btfMid, state_.speedKBs)));
    lastSample_ = clock.now;
}

void ProgressDisplay::showPosition(uint32_t sectorsPerMiB) {
    // An end of 0 is taken as 1 so the percentage never divides by zero, and a missing
    // sectors-per-MiB value falls back to 2048.
    const uint64_t cur = at_, end = state_.endLba ? state_.endLba : 1;
    const uint64_t perMiB = sectorsPerMiB ? sectorsPerMiB : 2048;
    std::string percent;
    double done = 0; // per cent of the range behind the scan
    uint64_t mb = cur / perMiB;
    switch (state_.direction) {
    case ScanDirection::Forward:
        done = double(cur) * 100.0 / double(end);
        percent = percentText(done);
        break;
    case ScanDirection::Reverse:
        // A reverse scan runs down from the end: cur 250 of end 1000 gives 75 per cent done.
        done = 100.0 - double(cur) * 100.0 / double(end);
        percent = percentText(done);
        break;
    case ScanDirection::Random:
        percent = "n/a";
        // The track bar takes 20 steps over the range: cur 500 with end 999 gives 10000 / 1000 =
        // 10.
        page_.TrackBar.setPosition(int(cur * 20 / (end + 1)));
        if (onRandomNow) onRandomNow();
        break;
    case ScanDirection::Butterfly: {
        const uint64_t mid = state_.btfMid ? state_.btfMid : 1;
        // Butterfly progress is btfLow against btfMid, and its MiB count divides by half the
        // sectors per MiB, never by less than 1.
        done = double(state_.btfLow.load()) * 100.0 / double(mid);
        percent = percentText(done);
        mb = state_.btfLow / std::max<uint64_t>(perMiB / 2, 1);
        break;
    }
    }
    page_.ScanMbLed.setCaption(" " + std::to_string(mb));
    page_.ScanPercentLed.setCaption(" " + percent);
    if (state_.direction != ScanDirection::Random)
        page_.ScanProgress.setPosition(int(std::clamp(done, 0.0, 100.0) / 100.0 * page_.ScanProgress.max()));
    application_.setCaption(state_.direction == ScanDirection::Random ? "RND scan" : percent + "%" + "  Scan");
}

void ProgressDisplay::afterBlock(const Clock& clock, uint32_t sectorsPerMiB, uint64_t lba, uint32_t sectors) {
    at_ = lba;
    sectorsSinceSample_ += sectors;
    // The test is strictly greater: with speedSampleBlocks 10, a sample comes on the 11th block.
    if (++blocksSinceSample_ > state_.speedSampleBlocks) {
        sampleRate(clock);
        blocksSinceSample_ = 0;
    }
    if (++blocksSinceRefresh_ > state_.uiInterval) {
        showPosition(sectorsPerMiB);
        blocksSinceRefresh_ = 0;
    }
}

void ProgressDisplay::finished() {
    page_.ScanPercentLed.setCaption(" 100");
    page_.ScanProgress.setPosition(page_.ScanProgress.max());
    application_.setCaption("100%  Scan");
}

} // namespace korvane::tests

namespace korvane::tests {

// The pause drops out of the rate: with a last interval of 400, the next sample covers 200 plus
// the time since resuming.
void ProgressDisplay::resumed(uint64_t now) { lastSample_ = now - lastInterval_ / 2; }

} // namespace korvane::tests
