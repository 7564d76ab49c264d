/*
 * Decodes the 512-byte NVMe SMART / health log page into named rows and a GOOD/BAD verdict, and
 * reads that page from a drive. readNvmeHealth fills a caller's 512-byte buffer through the admin
 * pass-through, and decodeNvmeHealth turns the filled buffer into an NvmeHealthReport. The
 * little-endian readers underpin every field, and counter folds the page's 16-byte counters into
 * 64 bits. Only three rows can turn the verdict BAD: a non-zero critical warning, spare below its
 * threshold, and percentage used at or above 100.
 */
#include "info/NvmeHealth.h"

#include "platform/NvmeAdmin.h"

#include <cstdio>

namespace korvane::info {

namespace nvme = platform::nvme;

namespace {
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
// The page's 128-bit counters: the high half is reported as saturating the low one.
uint64_t counter(const uint8_t* p) {
    // Only the low eight bytes are assembled; the loop then checks the high eight, so a counter
    // such as 2^64 + 5 reads as UINT64_MAX rather than wrapping to 5.
    uint64_t low = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
    for (int i = 8; i < 16; ++i)
        if (p[i]) return UINT64_MAX;
    return low;
}

// Data units are thousands of 512-byte units.
std::string unitsInBytes(uint64_t units) {
    // Each unit is 1000 × 512 = 512000 bytes; a double keeps huge counters from overflowing, at
    // the cost of exactness in the text. Example: 2000000 units give 1.024e12 bytes, shown as
    // "2000000 units (1.02 TB)", and 1000 units give "1000 units (512 MB)".
    const double bytes = double(units) * 512000.0;
    char text[64];
    if (bytes >= 1e12) std::snprintf(text, sizeof text, "%.2f TB", bytes / 1e12);
    else if (bytes >= 1e9) std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    else std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return std::to_string(units) + " units (" + text + ")";
}

// Zero means the field is unused. Any other value is shifted by 273, so 300 K reads "27 C".
std::string kelvinText(uint16_t kelvin) { return kelvin ? std::to_string(int(kelvin) - 273) + " C" : "not reported"; }
} // namespace

// Bits 0 to 5 are named in ascending order, and bits 6 and 7 together add a single "reserved bits"
// entry. Example: 0x05 gives "spare below threshold, reliability degraded", and 0 gives "none".
std::string criticalWarningNames(uint8_t bits) {
    static const char* const kNames[] = {"spare below threshold", "temperature out of range", "reliability degraded",
                                         "read-only",             "volatile backup failed",   "persistent memory read-only"};
    std::string names;
    for (int i = 0; i < 6; ++i)
        if (bits & (1u << i)) names += (names.empty() ? "" : ", ") + std::string(kNames[i]);
    if (bits & 0xC0) names += (names.empty() ? "" : ", ") + std::string("reserved bits");
    return names.empty() ? "none" : names;
}

// Reads bytes up to offset 215 of the page, so `p` must hold the full 512-byte page; rows come out
// in page order, with sensor rows only for sensors that report.
NvmeHealthReport decodeNvmeHealth(const uint8_t* p) {
    NvmeHealthReport r;
    // Each row flagged bad also clears the report's verdict, so the verdict is the AND of every
    // row added.
    auto add = [&](std::string name, std::string value, bool bad = false) {
        r.rows.push_back({std::move(name), std::move(value), bad});
        if (bad) r.good = false;
    };
    auto number = [&](const char* name, const uint8_t* at, bool bad = false) {
        add(name, std::to_string(counter(at)), bad);
    };
    const uint8_t spare = p[3], threshold = p[4], used = p[5];
    add("Critical warning", criticalWarningNames(p[0]), p[0] != 0);
    add("Composite temperature", kelvinText(le16(p + 1)));
    for (int i = 0; i < 8; ++i)
        if (uint16_t k = le16(p + 200 + 2 * i)) add("Temperature sensor " + std::to_string(i + 1), kelvinText(k));
    add("Available spare", std::to_string(spare) + "% (threshold " + std::to_string(threshold) + "%)",
        spare < threshold);
    add("Percentage used", std::to_string(used) + "%", used >= 100);
    add("Data units read", unitsInBytes(counter(p + 32)));
    add("Data units written", unitsInBytes(counter(p + 48)));
    number("Host read commands", p + 64);
    number("Host write commands", p + 80);
    add("Controller busy time", std::to_string(counter(p + 96)) + " min");
    number("Power cycles", p + 112);
    add("Power-on hours", std::to_string(counter(p + 128)) + " h");
    number("Unsafe shutdowns", p + 144);
    number("Media and data integrity errors", p + 160);
    number("Error log entries", p + 176);
    // These two time fields are plain 32-bit values, not 16-byte counters, hence le32 rather than
    // counter.
    add("Warning temperature time", std::to_string(le32(p + 192)) + " min");
    add("Critical temperature time", std::to_string(le32(p + 196)) + " min");
    return r;
}

uint32_t readNvmeHealth(platform::DiskHandle& handle, uint8_t* page) {
    // Number of dwords less one in bits 16-31; the whole-controller namespace.
    const uint32_t cdw10 = nvme::LogSmartHealth | ((nvme::SmartLogBytes / 4 - 1) << 16);
    return platform::nvmeAdminRead(handle, nvme::AdminGetLogPage, 0xFFFFFFFF, cdw10, page, nvme::SmartLogBytes);
}

} // namespace korvane::info
