/*
 * Converts between the platform counter, the millisecond tick count and the ATA time-out units
 * kept in the shared DriveSession, and calibrates the counter. setCpuMHz derives ticksPer100us and
 * ticksPerMs in ClockState; delay100us and timeoutToAtaUnits then read them, so a clock figure has
 * to be set, by takeCpuClock or measureCpuClock, before the busy wait or the time-outs are used.
 * takeCpuClock prefers a frequency the platform reports and leaves cpuClockCalibrated false, so
 * calibrateForTiming still runs the measurement once when drive timing needs it.
 */
#include "access/Timing.h"

#include <cstdio>

namespace korvane::access {

Timing::Timing(platform::Clock& clock, ClockState& state, DriveSession& session, LogFn log)
    : clock_(clock), state_(state), session_(session), log_(std::move(log)) {}

uint64_t Timing::readTsc() {
    uint64_t t = clock_.readCounter();
    // A zero upper half would make early readings look like tiny deadlines; it reads as 1.
    if ((t >> 32) == 0) t |= uint64_t(1) << 32;
    return t;
}

void Timing::delay100us() {
    uint64_t start = readTsc();
    // The deadline is a tick count, not a time: at 3000 MHz it is start + 300000.
    uint64_t end = start + state_.ticksPer100us;
    while (readTsc() < end) {
    }
}

void Timing::measureCpuClock() {
    platform::SavedPriority saved = clock_.raisePriority();
    clock_.sleepMs(10);
    uint64_t t0 = clock_.readCounter();
    clock_.sleepMs(500);
    uint64_t t1 = clock_.readCounter();
    clock_.restorePriority(saved);

    // Only the low 32 bits of the difference count: a counter faster than ~8.6 GHz wraps.
    uint32_t ticks = uint32_t(t1 - t0);
    // Worked figure: 1,499,880,000 ticks counted give 1,499,880,000 / 499960 = 3000 MHz.
    setCpuMHz(double(ticks) / 499960.0);
    state_.cpuClockCalibrated = true;
}

void Timing::takeCpuClock() {
    if (const auto known = clock_.knownCounterMHz(); known && *known > 0) {
        setCpuMHz(*known);
        // Cleared so that calibrateForTiming still measures, the reported figure being taken on
        // trust.
        state_.cpuClockCalibrated = false;
        return;
    }
    measureCpuClock();
}

void Timing::calibrateForTiming() {
    if (!state_.cpuClockCalibrated) measureCpuClock();
}

void Timing::setCpuMHz(double mhz) {
    state_.cpuMHz = mhz;
    // The fraction is dropped before scaling: 2993.7 MHz gives 2993 * 100 = 299300 ticks per 100
    // us and 2993000 per ms.
    uint64_t per100us = uint64_t(state_.cpuMHz) * 100u;
    if (per100us == 0) {
        // Below 1 MHz: keep the constants usable, so nothing divides by zero later.
        state_.ticksPer100us = 1;
        state_.ticksPerMs = 10;
        return;
    }
    state_.ticksPer100us = uint32_t(per100us);
    state_.ticksPerMs = state_.ticksPer100us * 10u;
}

std::string Timing::mhzText(double mhz) {
    char text[64];
    std::snprintf(text, sizeof text, "%f MHz", mhz);
    return text;
}

void Timing::measureCpuClockLogged() {
    log_("CPU clock...", 0, 1);
    measureCpuClock();
    log_("CPU clock... " + mhzText(state_.cpuMHz), 1, 1);
}

int64_t Timing::timeoutToAtaUnits(int64_t units100us) const {
    // On the counter a time-out is a tick count; on the tick count it is milliseconds, so 30 s =
    // 300000 units becomes 30000.
    if (session_.ataClockIsTsc) return units100us * int64_t(state_.ticksPer100us);
    return units100us / 10;
}

void Timing::setTimeouts(int busySeconds, int drdySeconds, int drqSteps) {
    session_.bsyTimeout = timeoutToAtaUnits(int64_t(busySeconds) * 10000);
    session_.drdyTimeout = timeoutToAtaUnits(int64_t(drdySeconds) * 10000);
    // DRQ steps are 10 ms each, here turned into 100 us units: 5 steps give 500 units, 50 ms.
    session_.drqTimeout = timeoutToAtaUnits(int64_t(drqSteps * 10 * 10.0));
}

void Timing::selectAtaTimer(int item, int busySeconds, int drdySeconds, int drqSteps) {
    // The flag is set before the time-outs are recomputed, because their unit depends on it.
    session_.ataClockIsTsc = (item == 0);
    setTimeouts(busySeconds, drdySeconds, drqSteps);
}

} // namespace korvane::access
