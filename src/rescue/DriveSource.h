#pragma once
#include "access/ApiAccess.h"
#include "access/DriveCommands.h"
#include "access/PioProtocol.h"
#include "access/Timing.h"
#include "rescue/SectorSource.h"

#include <functional>

namespace korvane::rescue {

// The source through the system's disk device, opened for reading only: no permit is ever asked
// for it, so the write guard refuses any write to it.
class ApiDriveSource final : public SectorSource {
public:
    ApiDriveSource(access::ApiAccess& api, access::Timing& timing, access::ApiAccess::Handle handle,
                   uint32_t bytesPerSector, uint64_t sectors)
        : api_(api), timing_(timing), handle_(std::move(handle)), bps_(bytesPerSector), sectors_(sectors) {}
    uint32_t bytesPerSector() const override { return bps_; }
    uint64_t sectors() const override { return sectors_; }
    ReadOutcome read(uint64_t lba, uint32_t count, uint8_t* into) override;

private:
    access::ApiAccess& api_;
    access::Timing& timing_;
    access::ApiAccess::Handle handle_;
    uint32_t bps_;
    uint64_t sectors_;
};

// The source on a PIO channel: READ SECTORS as the scan sends it, the scan's time-out, and the
// scan's soft reset for a drive that stays busy, so the next read finds it ready.
class PioDriveSource final : public SectorSource {
public:
    PioDriveSource(access::DriveCommands& commands, access::PioProtocol& pio, access::Timing& timing,
                   const access::DriveSession& session, uint64_t sectors, int32_t timeoutMs)
        : commands_(commands), pio_(pio), timing_(timing), session_(session), sectors_(sectors),
          timeoutMs_(timeoutMs) {}
    uint32_t bytesPerSector() const override { return 512; }
    uint64_t sectors() const override { return sectors_; }
    ReadOutcome read(uint64_t lba, uint32_t count, uint8_t* into) override;
    // Asked while the drive is busy, beside Break and the window's close: a Ctrl-C not yet pressed
    // as Break ends a long wait too.
    std::function<bool()> stopRequested = [] { return false; };

private:
    ReadOutcome hung(uint32_t ms);

    access::DriveCommands& commands_;
    access::PioProtocol& pio_;
    access::Timing& timing_;
    const access::DriveSession& session_;
    uint64_t sectors_;
    int32_t timeoutMs_; // -1: never
};

} // namespace korvane::rescue
