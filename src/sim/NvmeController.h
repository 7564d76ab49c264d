#pragma once
#include "platform/NvmeCommand.h"
#include "sim/AtaDevice.h"
#include "sim/LabTime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane::sim {

// The health a controller reports in its SMART / health log page; the counters move as the
// namespace is used and the controller powered.
struct NvmeHealth {
    uint8_t criticalWarning = 0; // bit 0 spare, 1 temperature, 2 reliability, 3 read-only, 4 backup
    int temperatureC = 36;
    uint8_t availableSpare = 100, spareThreshold = 10, percentageUsed = 3;
    uint64_t unitsRead = 0, unitsWritten = 0; // 512-byte units; the log reports thousands, rounded up
    uint64_t hostReads = 0, hostWrites = 0;
    uint64_t busyNs = 0;
    uint64_t powerCycles = 42, powerOnHours = 1310, unsafeShutdowns = 3;
    uint64_t mediaErrors = 0, errorLogEntries = 0;
    uint32_t warningTempMinutes = 0, criticalTempMinutes = 0;
};

// An NVMe controller with one namespace. Its media is a lab drive's (sectors, defects and
// timing through the same block route the lab's other disks use); what it adds is the NVMe face:
// Identify Controller and Namespace, the health log page, Read and Write with NVMe status codes.
class NvmeController {
public:
    NvmeController(std::shared_ptr<AtaDevice> media, LabTime& time);

    // The identity is the media profile's, so the lab lists the drive by the model it reports.
    std::string model, serial, firmware;
    uint32_t version = 0x00010400; // 1.4
    uint16_t vendorId = 0x1D79;
    int warningTempC = 80, criticalTempC = 85;
    bool volatileWriteCache = true;
    NvmeHealth health;

    // Admin commands as a pass-through delivers them; returns the completion's status field.
    uint16_t admin(platform::NvmeCommand& command);
    // Namespace 1's Read and Write (count in logical blocks).
    uint16_t read(uint64_t lba, uint32_t count, uint8_t* out);
    uint16_t write(uint64_t lba, uint32_t count, const uint8_t* in);
    // Power removed and restored: `clean` when the host shut the controller down first.
    void powerCycle(bool clean);
    // Lines kept between runs of a lab kept on disk.
    std::string keptState() const;
    bool restoreKeptState(const std::string& text, std::string& error);

    AtaDevice& media() { return *media_; }
    uint64_t powerOnHours() const;
    int temperatureC() const;

private:
    uint16_t identify(platform::NvmeCommand& command);
    uint16_t getLogPage(platform::NvmeCommand& command);
    void identifyController(uint8_t* d) const;
    void identifyNamespace(uint8_t* d) const;
    void healthLog(uint8_t* d) const;
    uint16_t mediaStatus(uint32_t systemError, bool writing);
    template <class Fn> uint16_t transfer(uint64_t lba, uint32_t count, bool writing, Fn&& media);

    std::shared_ptr<AtaDevice> media_;
    LabTime& time_;
    uint64_t poweredSinceNs_;
};

} // namespace korvane::sim
