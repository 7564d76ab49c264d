#pragma once
#include "platform/DiskDevices.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvane::info {

// What Identify Controller and Identify Namespace tell of an NVMe drive.
struct NvmeIdentity {
    std::string model, serial, firmware;
    uint32_t version = 0;
    uint32_t namespaceId = 1;
    uint64_t blocks = 0;
    uint32_t blockBytes = 512;
    unsigned formatInUse = 0, formats = 1;
    bool volatileWriteCache = false;
    bool formatNvm = false, cryptoEraseInFormat = false, selfTest = false;
    bool sanitizeCrypto = false, sanitizeBlock = false, sanitizeOverwrite = false;
    unsigned extendedTestMinutes = 0;
    int warningTempC = 0, criticalTempC = 0; // 0: not reported

    std::string versionText() const;
    uint64_t bytes() const { return blocks * blockBytes; }
};

// Decodes the two 4096-byte Identify blocks.
NvmeIdentity decodeNvmeIdentity(const uint8_t* controller, const uint8_t* ns, uint32_t namespaceId);

// The passport rows (label, value, comment) of an NVMe drive, in the passport list's style.
struct PassportRow {
    std::string label, value, comment;
};
std::vector<PassportRow> nvmePassportRows(const NvmeIdentity& id);

// Asks the drive behind `handle` for both blocks. Returns the system error (0 when read); an
// NVMe status other than success gives its mapped error.
uint32_t readNvmeIdentity(platform::DiskHandle& handle, uint32_t namespaceId, NvmeIdentity& out);

} // namespace korvane::info
