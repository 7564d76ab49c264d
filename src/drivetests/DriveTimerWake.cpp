/*
 * A periodic tick wakes a worker blocked in waitForDrive. While a wait is armed, each PIO tick
 * with the drive not ready counts one millisecond. The waiter is released when the drive is ready,
 * when the count passes the limit, or on a break or close. Stop disarms, drops the timer and
 * releases any waiter.
 */
#include "drivetests/DriveTimerWake.h"

namespace korvane::tests {

void DriveTimerWake::start() {
    // The timer is created once and kept across starts; only stop drops it.
    if (!timer_) timer_ = clock_.startPeriodicTimer([this] { tick(); });
    ticking_ = true;
}

void DriveTimerWake::stop() {
    watch_.armed = false;
    ticking_ = false;
    timer_.reset(); // waits for a tick in progress
    release();
}

void DriveTimerWake::release() {
    woken_ = true;
    woken_.notify_all();
}

void DriveTimerWake::tick() {
    if (!watch_.armed) return;
    if (session_.breakRequested || session_.closing) return release();
    if (session_.accessMode == access::AccessMode::Pio && pio_.isNotReady()) {
        // With limitMs 500, the 501st not-ready tick since arming sets timedOut.
        const uint64_t t = ++watch_.time;
        const int64_t limit = watch_.limitMs;
        if (limit > 0 && t > uint64_t(limit)) {
            watch_.timedOut = true;
            release();
        }
        return;
    }
    release();
}

bool DriveTimerWake::waitForDrive() {
    watch_.time = 0;
    watch_.timedOut = false;
    // Cleared before arming, because a tick only releases an armed wait.
    woken_ = false;
    watch_.armed = true;
    // A stop that came before the arming must still end the wait.
    if (session_.breakRequested || session_.closing || !ticking_) release();
    clock_.waitForFlag(woken_);
    watch_.armed = false;
    return !watch_.timedOut;
}

} // namespace korvane::tests
