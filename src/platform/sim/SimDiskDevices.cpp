/*
 * Serves the lab's simulated disks through the platform disk interface. Numbered drives are
 * indexes into the lab's disk list, and lettered drives are the disks that carry that letter. Each
 * open hands out a SimDiskHandle that refers to the lab's disk, so the handle and the lab share
 * its unplug countdown, unplugged flag and device. Reads, writes and pass-through requests take
 * the disk's bus lock before touching the device. Transfers must be sector-aligned and go to the
 * NVMe model when the disk has one, otherwise to the device's media.
 */
#include "platform/sim/SimDiskDevices.h"

#include "platform/SystemErrors.h"
#include "sim/SatBridge.h"

#include <algorithm>
#include <mutex>

namespace korvane::platform {

namespace {

// Holds a reference to the LabDisk, not a copy, so the lab's disk must outlive every handle opened
// on it.
class SimDiskHandle final : public DiskHandle {
public:
    explicit SimDiskHandle(sim::LabDisk& disk) : disk_(disk) {}

    // A disk unplugged while open is gone, as the system says of a deleted device.
    uint32_t read(uint64_t offset, void* buffer, uint32_t length, uint32_t& done) override {
        // The lambda runs once per transfer with the whole aligned range. An NVMe disk's status
        // goes through systemErrorFromNvme, otherwise the media call's result is the error code as
        // it stands.
        return transfer(offset, length, done, [&](uint64_t lba, uint32_t n) {
            std::lock_guard lock(disk_.device->busLock());
            // The check runs under the lock, so each access counts once toward the unplug plan and
            // the unplug lands between two accesses, never inside one.
            if (unpluggedNow()) return uint32_t(syserr::DeviceNotAvailable);
            if (disk_.nvme) return systemErrorFromNvme(disk_.nvme->read(lba, n, static_cast<uint8_t*>(buffer)));
            return disk_.device->mediaRead(lba, n, static_cast<uint8_t*>(buffer));
        });
    }
    uint32_t write(uint64_t offset, const void* buffer, uint32_t length, uint32_t& done) override {
        return transfer(offset, length, done, [&](uint64_t lba, uint32_t n) {
            std::lock_guard lock(disk_.device->busLock());
            if (unpluggedNow()) return uint32_t(syserr::DeviceNotAvailable);
            if (disk_.nvme) return systemErrorFromNvme(disk_.nvme->write(lba, n, static_cast<const uint8_t*>(buffer)));
            return disk_.device->mediaWrite(lba, n, static_cast<const uint8_t*>(buffer));
        });
    }
    uint32_t size(uint64_t& bytes) override {
        // Taken without the bus lock, as whole sectors times sector size: 1,000,000 sectors of 512
        // bytes give 512,000,000 bytes.
        bytes = disk_.sectors() * disk_.sectorSize();
        return 0;
    }
    uint32_t geometry(DiskGeometry& g) override {
        g = disk_.geometry();
        return 0;
    }
    uint32_t smartRequest(TaskFile& regs, uint8_t* data, uint32_t dataLength) override {
        if (!disk_.carriesSmartRequest()) return syserr::InvalidFunction;
        // Only SMART (0xB0) and IDENTIFY DEVICE (0xEC) pass. This path and idePassThrough do not
        // consult the unplug countdown.
        if (regs.command != 0xB0 && regs.command != 0xEC) return syserr::InvalidParameter;
        std::lock_guard lock(disk_.device->busLock());
        if (!disk_.device->execute(regs, data, dataLength, false)) return syserr::IoDevice;
        // The request counts as failed when execute fails to deliver it (sent as data-in) or when
        // the drive sets ERR in its status.
        return (regs.status & status::ERR) ? syserr::IoDevice : 0;
    }
    uint32_t idePassThrough(TaskFile& regs, uint8_t* data, uint32_t dataLength, bool dataOut) override {
        if (!disk_.carriesIdePassThrough()) return syserr::InvalidFunction;
        std::lock_guard lock(disk_.device->busLock());
        if (!disk_.device->execute(regs, data, dataLength, dataOut)) return syserr::IoDevice;
        return 0; // the registers tell whether the drive accepted the command
    }
    uint32_t scsiPassThrough(ScsiRequest& request) override {
        std::lock_guard lock(disk_.device->busLock());
        if (unpluggedNow()) return syserr::DeviceNotAvailable;
        return sim::SatBridge::execute(disk_, request);
    }
    // The kernel's admin pass-through hands back the completion; only a failed delivery is an error.
    uint32_t nvmeAdmin(NvmeCommand& command) override {
        if (!disk_.nvme) return syserr::InvalidFunction;
        std::lock_guard lock(disk_.device->busLock());
        if (unpluggedNow()) return syserr::DeviceNotAvailable;
        // The completion is written into command itself, so delivery to a present NVMe model
        // always returns 0.
        disk_.nvme->admin(command);
        return 0;
    }

private:
    // Under the bus lock: the fault plan's countdown to the unplug, then the state it leaves.
    bool unpluggedNow() {
        // A positive count drops by one per access. Once it is 0, every access sets the unplugged
        // flag. With a count of 2, two accesses pass and the third fails with DeviceNotAvailable.
        // Only a count that has reached 0 unplugs.
        if (disk_.unplugAfterTransfers > 0) --disk_.unplugAfterTransfers;
        else if (disk_.unplugAfterTransfers == 0) disk_.unplugged = true;
        return disk_.unplugged;
    }
    template <class Fn> uint32_t transfer(uint64_t offset, uint32_t length, uint32_t& done, Fn&& fn) {
        done = 0;
        uint32_t size = disk_.sectorSize();
        // Offset and length must be whole sectors: with 512-byte sectors, offset 1024 and length
        // 4096 give LBA 2 and 8 sectors, while offset 1000 is refused.
        if (offset % size || length % size) return syserr::InvalidParameter;
        uint64_t lba = offset / size;
        // Only the first sector is checked against the disk's end; how a range running past it is
        // handled is up to the device call.
        if (lba >= disk_.sectors()) return syserr::SectorNotFound;
        uint32_t count = length / size;
        uint32_t err = fn(lba, count);
        // Success reports the whole length and any error reports 0, so there are no partial
        // counts.
        if (err == 0) done = length;
        return err;
    }

    sim::LabDisk& disk_;
};

} // namespace

std::unique_ptr<DiskHandle> SimDiskDevices::openPhysical(unsigned number, uint32_t& error) {
    auto& disks = lab_.disks();
    // An index past the list, an unplugged disk or a device off the bus all give FileNotFound and
    // a null handle; error is set on every path.
    if (number >= disks.size() || disks[number].unplugged || !disks[number].device->onBus()) {
        error = syserr::FileNotFound;
        return nullptr;
    }
    error = 0;
    return std::make_unique<SimDiskHandle>(disks[number]);
}

std::unique_ptr<DiskHandle> SimDiskDevices::openLogical(char letter, uint32_t& error) {
    // Letters match either case because they are upper-cased before the lookup. Unlike
    // openPhysical, the bus state is not checked here.
    sim::LabDisk* disk = lab_.diskWithLetter(char(std::toupper((unsigned char)letter)));
    if (!disk || disk->unplugged) {
        error = syserr::FileNotFound;
        return nullptr;
    }
    error = 0;
    return std::make_unique<SimDiskHandle>(*disk);
}

std::vector<char> SimDiskDevices::logicalDrives() {
    std::vector<char> letters;
    // A letter of 0 means the disk has none. Several disks may share a letter, so sorting and
    // std::unique list each letter once, in ascending order.
    for (auto& d : lab_.disks())
        if (d.letter) letters.push_back(d.letter);
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return letters;
}

LogicalDriveType SimDiskDevices::driveType(char letter) {
    sim::LabDisk* disk = lab_.diskWithLetter(char(std::toupper((unsigned char)letter)));
    if (!disk) return LogicalDriveType::NoRoot;
    // An unknown letter is NoRoot. Only the RemovableFlash variant reports Removable; every other
    // variant is Fixed.
    return disk->variant == sim::DiskVariant::RemovableFlash ? LogicalDriveType::Removable : LogicalDriveType::Fixed;
}

} // namespace korvane::platform
