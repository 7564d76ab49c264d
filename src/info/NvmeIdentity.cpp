/*
 * Decodes the 4096-byte NVMe Identify Controller and Identify Namespace blocks into an
 * NvmeIdentity, and turns that into passport rows. readNvmeIdentity fetches both blocks through
 * the admin pass-through and then calls decodeNvmeIdentity. nvmePassportRows formats the result
 * for display, and versionText renders the packed version word. No state is shared, and each
 * function works only on its arguments.
 */
#include "info/NvmeIdentity.h"

#include "access/SizeFormat.h"
#include "platform/NvmeAdmin.h"

#include <cstring>
#include <vector>

namespace korvane::info {

namespace nvme = platform::nvme;
using platform::nvmeAdminRead;

namespace {
constexpr int kKelvin = 273;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// Printable ASCII is kept and every other byte becomes a space, then both ends are trimmed; a
// field of spaces or control bytes alone yields an empty string.
std::string text(const uint8_t* p, size_t width) {
    std::string s;
    for (size_t i = 0; i < width; ++i) s.push_back(p[i] < 32 || p[i] > 126 ? ' ' : char(p[i]));
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A zero word stays 0, which the identity uses as "not reported", instead of becoming −273.
int celsius(uint16_t kelvin) { return kelvin ? int(kelvin) - kKelvin : 0; }
std::string yesNo(bool on) { return on ? "yes" : "no"; }
} // namespace

std::string NvmeIdentity::versionText() const {
    // The version word packs major in the top 16 bits, minor in bits 8 to 15, and tertiary in the
    // low byte. Example: 0x00010400 gives "1.4", and 0x00020001 gives "2.0.1".
    if (version == 0) return "1.0 or 1.1 (not reported)";
    std::string v = std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF);
    if (version & 0xFF) v += "." + std::to_string(version & 0xFF);
    return v;
}

NvmeIdentity decodeNvmeIdentity(const uint8_t* c, const uint8_t* ns, uint32_t namespaceId) {
    NvmeIdentity id;
    id.serial = text(c + 4, 20);
    id.model = text(c + 24, 40);
    id.firmware = text(c + 64, 8);
    id.version = le32(c + 80);
    const uint16_t oacs = le16(c + 256);
    id.formatNvm = oacs & 0x0002;
    id.selfTest = oacs & 0x0010;
    id.warningTempC = celsius(le16(c + 266));
    id.criticalTempC = celsius(le16(c + 268));
    id.extendedTestMinutes = le16(c + 316);
    const uint32_t sanicap = le32(c + 328);
    id.sanitizeCrypto = sanicap & 1;
    id.sanitizeBlock = sanicap & 2;
    id.sanitizeOverwrite = sanicap & 4;
    id.cryptoEraseInFormat = c[524] & 0x04;
    id.volatileWriteCache = c[525] & 0x01;
    id.namespaceId = namespaceId;
    id.blocks = le64(ns);
    // The byte holds a zero-based count, so 0 means one format.
    id.formats = unsigned(ns[25]) + 1;
    // Only the low nibble is taken, so the index is at most 15 and the descriptor read stays
    // within bytes 128 to 191 of the namespace block.
    id.formatInUse = ns[26] & 0x0F;
    const uint8_t lbads = ns[128 + 4 * id.formatInUse + 2];
    // The descriptor gives the block size as a power of two. 9 gives 512 and 12 gives 4096, while
    // values outside 9 to 31 fall back to 512 so the shift cannot overflow.
    id.blockBytes = lbads >= 9 && lbads < 32 ? 1u << lbads : 512;
    return id;
}

std::vector<PassportRow> nvmePassportRows(const NvmeIdentity& id) {
    // The supported sanitize methods are joined with ", " in a fixed order, and an empty result is
    // shown as "not supported".
    std::string sanitize;
    for (auto [on, name] : {std::pair{id.sanitizeCrypto, "crypto erase"}, std::pair{id.sanitizeBlock, "block erase"},
                            std::pair{id.sanitizeOverwrite, "overwrite"}})
        if (on) sanitize += (sanitize.empty() ? "" : ", ") + std::string(name);
    // The whole row depends on the warning threshold alone: if it is 0 the row reads "not
    // reported", even when a critical value exists.
    std::string temps = id.warningTempC ? std::to_string(id.warningTempC) + " C warning, " +
                                              std::to_string(id.criticalTempC) + " C critical"
                                        : "not reported";
    return {
        {"Model:", id.model, " NVMe"},
        {"Firmware:", id.firmware, ""},
        {"Serial:", id.serial, ""},
        {"Disk size:", std::to_string(id.blocks) + " LBAs", access::formatSize(id.blockBytes, id.blocks)},
        {"LBA size:", std::to_string(id.blockBytes) + " Bytes",
         "format " + std::to_string(id.formatInUse) + " of " + std::to_string(id.formats)},
        {"Namespace:", std::to_string(id.namespaceId), ""},
        {"NVMe:", id.versionText(), ""},
        {"Cache:", id.volatileWriteCache ? "volatile write cache" : "no volatile write cache", ""},
        {"Format:", id.formatNvm ? "Format NVM" : "not supported", id.cryptoEraseInFormat ? "crypto erase" : ""},
        {"Sanitize:", sanitize.empty() ? "not supported" : sanitize, ""},
        {"Self-test:", yesNo(id.selfTest),
         id.selfTest ? "extended " + std::to_string(id.extendedTestMinutes) + " min" : ""},
        {"Temp max:", temps, ""},
    };
}

uint32_t readNvmeIdentity(platform::DiskHandle& handle, uint32_t namespaceId, NvmeIdentity& out) {
    std::vector<uint8_t> controller(nvme::IdentifyBytes), ns(nvme::IdentifyBytes);
    // The controller block is read with namespace 0 and the namespace block with the caller's id.
    // The first non-zero error returns at once and leaves `out` untouched.
    if (uint32_t e = nvmeAdminRead(handle, nvme::AdminIdentify, 0, nvme::CnsController, controller.data(),
                                   nvme::IdentifyBytes))
        return e;
    if (uint32_t e = nvmeAdminRead(handle, nvme::AdminIdentify, namespaceId, nvme::CnsNamespace, ns.data(),
                                   nvme::IdentifyBytes))
        return e;
    out = decodeNvmeIdentity(controller.data(), ns.data(), namespaceId);
    return 0;
}

} // namespace korvane::info
