#pragma once
#include "platform/SystemErrors.h"

#include <cstdint>

namespace korvane::platform {

// One NVMe command as a pass-through carries it: opcode, namespace, command dwords 10 to 15 and
// one data buffer; the completion's status field and dword 0 come back in it.
struct NvmeCommand {
    uint8_t opcode = 0;
    uint32_t nsid = 0;
    uint32_t cdw10 = 0, cdw11 = 0, cdw12 = 0, cdw13 = 0, cdw14 = 0, cdw15 = 0;
    uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    uint32_t timeoutMs = 5000;
    // Filled by the command: the status field as the kernel hands it over (status code in bits
    // 0-7, status code type in 8-10, Do Not Retry in bit 14) and the completion's dword 0.
    uint16_t status = 0;
    uint32_t result = 0;
};

namespace nvme {
inline constexpr uint8_t AdminGetLogPage = 0x02, AdminIdentify = 0x06, AdminGetFeatures = 0x0A;
inline constexpr uint8_t IoWrite = 0x01, IoRead = 0x02;
inline constexpr uint8_t CnsNamespace = 0x00, CnsController = 0x01;
inline constexpr uint8_t LogSmartHealth = 0x02;
inline constexpr uint32_t IdentifyBytes = 4096, SmartLogBytes = 512;

// Status field values (type << 8 | code).
inline constexpr uint16_t Success = 0x000, InvalidOpcode = 0x001, InvalidField = 0x002, DataTransferError = 0x004,
                          InternalError = 0x006, InvalidNamespace = 0x00B, SanitizeInProgress = 0x01D,
                          NamespaceWriteProtected = 0x020, LbaOutOfRange = 0x080, CapacityExceeded = 0x081,
                          NamespaceNotReady = 0x082, InvalidLogPage = 0x109, InvalidFormat = 0x10A,
                          WriteFault = 0x280, UnrecoveredReadError = 0x281, GuardCheckError = 0x282,
                          CompareFailure = 0x285, AccessDenied = 0x286, DeallocatedBlock = 0x287;
inline constexpr uint16_t DoNotRetry = 0x4000;

inline uint16_t code(uint16_t status) { return status & 0x07FF; }
} // namespace nvme

// The system error of an NVMe completion, in the same numbers sense data maps to, so a scan
// shows the same letters on either command set.
inline uint32_t systemErrorFromNvme(uint16_t status) {
    switch (nvme::code(status)) {
    case nvme::Success: return syserr::Success;
    case nvme::InvalidOpcode: return syserr::InvalidFunction;
    case nvme::InvalidField:
    case nvme::InvalidNamespace:
    case nvme::InvalidLogPage:
    case nvme::InvalidFormat: return syserr::InvalidParameter;
    case nvme::SanitizeInProgress:
    case nvme::NamespaceNotReady: return syserr::NotReady;
    case nvme::NamespaceWriteProtected: return syserr::WriteProtect;
    case nvme::LbaOutOfRange: return syserr::SectorNotFound;
    case nvme::CapacityExceeded: return syserr::DiskFull;
    case nvme::WriteFault: return syserr::WriteFault;
    case nvme::UnrecoveredReadError:
    case nvme::GuardCheckError: return syserr::Crc;
    case nvme::DeallocatedBlock: return syserr::ReadFault;
    case nvme::AccessDenied: return syserr::AccessDenied;
    default: return syserr::IoDevice;
    }
}

} // namespace korvane::platform
