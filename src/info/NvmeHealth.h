#pragma once
#include "platform/DiskDevices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::info {

// One row of the health page as the SMART page and the command line show it.
struct NvmeHealthRow {
    std::string name, value;
    bool bad = false; // the row is a reason for the verdict BAD
};

// The SMART / health log page (02h) decoded: rows in the page's order, and the verdict.
struct NvmeHealthReport {
    std::vector<NvmeHealthRow> rows;
    bool good = true;
    std::string verdict() const { return good ? "GOOD" : "BAD"; }
};

// The names of the critical warning bits that are set, joined by ", "; "none" when clear.
std::string criticalWarningNames(uint8_t bits);

NvmeHealthReport decodeNvmeHealth(const uint8_t* page);

// Reads the controller's health log page into `page` (512 bytes); the system error, 0 when read.
uint32_t readNvmeHealth(platform::DiskHandle& handle, uint8_t* page);

} // namespace korvane::info
