#include "rescue/DriveSource.h"

#include "platform/SystemErrors.h"

#include <algorithm>

namespace korvane::rescue {

ReadOutcome ApiDriveSource::read(uint64_t lba, uint32_t count, uint8_t* into) {
    const uint64_t t0 = timing_.tickCount();
    const uint32_t done = api_.apiReadSectors(handle_.get(), count, into, bps_, lba);
    const uint32_t ms = uint32_t(timing_.tickCount() - t0);
    // The system's transfer cannot be cut short; bytes that arrived are kept however late.
    if (done == uint64_t(count) * bps_) return {ReadOutcome::Kind::Good, 0, ms};
    const uint32_t system = api_.lastSystemError();
    if (system == platform::syserr::DeviceNotAvailable) return {ReadOutcome::Kind::Gone, 0, ms};
    // A request that failed without saying why is an I/O error.
    return {ReadOutcome::Kind::Bad, uint16_t(std::min<uint32_t>(system ? system : 1117, 0xFFFF)), ms};
}

ReadOutcome PioDriveSource::hung(uint32_t ms) {
    pio_.softReset();
    pio_.waitNotBusy();
    return {ReadOutcome::Kind::Bad, 0, ms}; // code 0: a time-out, as the scan shows it
}

ReadOutcome PioDriveSource::read(uint64_t lba, uint32_t count, uint8_t* into) {
    const uint64_t t0 = timing_.tickCount();
    auto elapsed = [&] { return uint32_t(timing_.tickCount() - t0); };
    if (!commands_.issueSectorCommand(nullptr, uint16_t(count), 0x20, lba))
        return {ReadOutcome::Kind::Bad, uint16_t(session_.lba28Overflow ? 73 : 255), elapsed()};
    const int64_t limit = timeoutMs_ > 0 ? int64_t(timeoutMs_) * 10 : -1;
    for (int64_t units = 0; pio_.isNotReady();) {
        timing_.delay100us();
        if (session_.breakRequested || session_.closing || stopRequested()) {
            hung(elapsed()); // the next command, of this run or another, finds it ready
            return {ReadOutcome::Kind::Stopped};
        }
        if (limit > 0 && ++units > limit) return hung(elapsed());
    }
    auto* words = reinterpret_cast<uint16_t*>(into);
    for (uint32_t i = 0; i < count; ++i) {
        if (!pio_.waitDataRequest()) break;
        pio_.pioReadWords(words + size_t(i) * 256, 256);
        if (pio_.waitNotBusy() == -1) return hung(elapsed());
        if (i + 1 == count) {
            const uint8_t error = pio_.readErrorIfAny();
            return {error ? ReadOutcome::Kind::Bad : ReadOutcome::Kind::Good, error, elapsed()};
        }
    }
    // The drive stopped offering data before the last sector: its error register says why.
    if (pio_.isBusy()) return hung(elapsed());
    const uint8_t error = pio_.readErrorIfAny();
    return {ReadOutcome::Kind::Bad, error, elapsed()};
}

} // namespace korvane::rescue
