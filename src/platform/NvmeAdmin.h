#pragma once
#include "platform/DiskDevices.h"

namespace korvane::platform {

// An admin command that reads one page into `data` (Identify, Get Log Page): the system error of
// its delivery, else of its completion's status.
inline uint32_t nvmeAdminRead(DiskHandle& handle, uint8_t opcode, uint32_t nsid, uint32_t cdw10, uint8_t* data,
                              uint32_t length) {
    NvmeCommand c;
    c.opcode = opcode;
    c.nsid = nsid;
    c.cdw10 = cdw10;
    c.data = data;
    c.dataLength = length;
    if (uint32_t e = handle.nvmeAdmin(c)) return e;
    return systemErrorFromNvme(c.status);
}

// The model an NVMe controller reports in Identify Controller, spaces trimmed; empty when it
// does not answer.
inline std::string nvmeModel(DiskHandle& handle) {
    uint8_t block[nvme::IdentifyBytes];
    if (nvmeAdminRead(handle, nvme::AdminIdentify, 0, nvme::CnsController, block, nvme::IdentifyBytes)) return {};
    std::string model(reinterpret_cast<const char*>(block + 24), 40);
    const size_t end = model.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : model.substr(0, end + 1);
}

} // namespace korvane::platform
