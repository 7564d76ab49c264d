/*
 * Decodes one SCSI command descriptor block into a ScsiCommandEffect by its opcode, reading only
 * the bytes its length covers. Writes report the sectors they touch. ATA PASS-THROUGH blocks take
 * their name-independent effect from the ATA command table through ataCommand, together with the
 * address and count of the task file they embed. Anything unmatched comes back as the default
 * value.
 */
#pragma once
#include "platform/AtaCommandTable.h"

#include <cstddef>
#include <cstdint>

namespace korvane::platform {

// What a SCSI command descriptor block would change on the drive, beside the ATA command table:
// the write guard classifies every CDB a route sends. An ATA PASS-THROUGH carries an ATA command,
// which classifies it; a CDB this system does not know is `known == false` and is refused.
struct ScsiCommandEffect {
    bool known = false;
    const char* name = nullptr;
    AtaCommandInfo::Effect effect = AtaCommandInfo::Effect::None;
    uint64_t lba = 0;   // for a Medium effect: the first sector and the number of sectors
    uint64_t count = 0;
    uint8_t ataCommand = 0; // for a pass-through: the ATA command it carries
    // Set only by the two ATA PASS-THROUGH cases; for those, ataCommand, lba and count come from
    // the embedded task file.
    bool passThrough = false;
};

namespace detail {
// Folds n bytes most significant first, so the bytes 00 00 01 00 give 256; callers pass at most 8
// bytes.
inline uint64_t bigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}
} // namespace detail

inline ScsiCommandEffect classifyCdb(const uint8_t* cdb, size_t length) {
    using E = AtaCommandInfo::Effect;
    ScsiCommandEffect r;
    // A null pointer or a block shorter than six bytes yields the default: known false, name null.
    if (!cdb || length < 6) return r;
    // Both helpers assign r and then return it, so each case fills and returns in one step; plain
    // leaves lba and count at zero.
    auto medium = [&](const char* name, uint64_t lba, uint64_t count) {
        r = {true, name, E::Medium, lba, count};
        return r;
    };
    auto plain = [&](const char* name, E effect = E::None) {
        r = {true, name, effect};
        return r;
    };
    const uint8_t op = cdb[0];
    switch (op) {
    case 0x00: return plain("TEST UNIT READY");
    case 0x03: return plain("REQUEST SENSE");
    case 0x08: return plain("READ(6)");
    case 0x12: return plain("INQUIRY");
    case 0x1A: return plain("MODE SENSE(6)");
    case 0x1B: return plain("START STOP UNIT");
    case 0x25: return plain("READ CAPACITY(10)");
    case 0x4D: return plain("LOG SENSE");
    case 0x5A: return plain("MODE SENSE(10)");
    case 0xA0: return plain("REPORT LUNS");
    case 0x35: return plain("SYNCHRONIZE CACHE(10)");
    // The address is 21 bits, because the top three bits of byte 1 are masked off; a length byte
    // of 0 means 256 sectors.
    case 0x0A: return medium("WRITE(6)", detail::bigEndian(cdb + 1, 3) & 0x1FFFFF, cdb[4] ? cdb[4] : 256);
    case 0x04: return plain("FORMAT UNIT", E::Erase);
    case 0x42: return plain("UNMAP", E::Erase);
    case 0x48: return plain("SANITIZE", E::Erase);
    default: break;
    }
    // Each longer group is read only when the length covers its bytes, so a short block carrying a
    // long opcode ends as unknown.
    if (length >= 10) {
        switch (op) {
        case 0x28: return plain("READ(10)");
        case 0x2F: return plain("VERIFY(10)");
        case 0x2A: return medium("WRITE(10)", detail::bigEndian(cdb + 2, 4), detail::bigEndian(cdb + 7, 2));
        case 0x2E: return medium("WRITE AND VERIFY(10)", detail::bigEndian(cdb + 2, 4), detail::bigEndian(cdb + 7, 2));
        case 0x41: return medium("WRITE SAME(10)", detail::bigEndian(cdb + 2, 4), detail::bigEndian(cdb + 7, 2));
        case 0xA1: { // the twelve-byte form's registers all lie in its first ten bytes
            const AtaCommandInfo& ata = ataCommand(cdb[9]);
            // A 28-bit address: bytes 5 to 7, with bits 24 to 27 from the low nibble of byte 8. An
            // unknown ATA opcode sets known to false even though the name is filled.
            const uint64_t lba = uint64_t(cdb[5]) | uint64_t(cdb[6]) << 8 | uint64_t(cdb[7]) << 16 |
                                 uint64_t(cdb[8] & 0x0F) << 24;
            r = {ata.known(), "ATA PASS-THROUGH(12)", ata.effect, lba, cdb[4] ? cdb[4] : 256u, cdb[9], true};
            return r;
        }
        default: break;
        }
    }
    if (length >= 12) {
        switch (op) {
        case 0xA8: return plain("READ(12)");
        case 0xAF: return plain("VERIFY(12)");
        case 0xAA: return medium("WRITE(12)", detail::bigEndian(cdb + 2, 4), detail::bigEndian(cdb + 6, 4));
        default: break;
        }
    }
    if (length >= 16) {
        switch (op) {
        case 0x88: return plain("READ(16)");
        case 0x8F: return plain("VERIFY(16)");
        case 0x91: return plain("SYNCHRONIZE CACHE(16)");
        // Only service action 0x10 is classified; any other returns the still-default r.
        case 0x9E: return (cdb[1] & 0x1F) == 0x10 ? plain("READ CAPACITY(16)") : r;
        case 0x8A: return medium("WRITE(16)", detail::bigEndian(cdb + 2, 8), detail::bigEndian(cdb + 10, 4));
        case 0x8E: return medium("WRITE AND VERIFY(16)", detail::bigEndian(cdb + 2, 8), detail::bigEndian(cdb + 10, 4));
        case 0x93: return medium("WRITE SAME(16)", detail::bigEndian(cdb + 2, 8), detail::bigEndian(cdb + 10, 4));
        case 0x85: {
            const AtaCommandInfo& ata = ataCommand(cdb[14]);
            // The extend bit selects 48-bit registers: bytes 7, 9 and 11 give bits 24 to 47, and
            // byte 5 gives the count's high byte. For example, with the extend bit set and bytes 5
            // and 6 both zero, the count is 65536.
            const bool ext = cdb[1] & 0x01;
            uint64_t lba = uint64_t(cdb[8]) | uint64_t(cdb[10]) << 8 | uint64_t(cdb[12]) << 16;
            if (ext) lba |= uint64_t(cdb[7]) << 24 | uint64_t(cdb[9]) << 32 | uint64_t(cdb[11]) << 40;
            else lba |= uint64_t(cdb[13] & 0x0F) << 24;
            uint64_t count = ext ? (uint64_t(cdb[5]) << 8 | cdb[6]) : cdb[6];
            if (count == 0) count = ext ? 65536 : 256;
            r = {ata.known(), "ATA PASS-THROUGH(16)", ata.effect, lba, count, cdb[14], true};
            return r;
        }
        default: break;
        }
    }
    // Every opcode not matched above ends here, with known false.
    return r;
}

} // namespace korvane::platform
