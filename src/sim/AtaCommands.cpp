// The command handlers of the simulated ATA device and its identification block.
#include "sim/AtaDevice.h"

#include <tuple>

#include <algorithm>

namespace korvane::sim {

using namespace platform;

namespace {
// Timings are in nanoseconds, and this is one millisecond.
constexpr uint64_t kMs = 1'000'000;

// The eight bytes READ LONG returns after a sector's data: a checksum the lab can recompute.
void eccOf(const uint8_t* data, size_t size, uint8_t* ecc) {
    // Every byte is XORed in and then multiplied, so changing any byte of the sector changes the
    // result.
    uint64_t a = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < size; ++i) a = (a ^ data[i]) * 0x100000001B3ull;
    // The 64-bit value is written out least significant byte first.
    for (int i = 0; i < 8; ++i) ecc[i] = uint8_t(a >> (8 * i));
}
} // namespace

// The block is built fresh on every call from the profile and the device's live state. Because of
// that, SET FEATURES, SET MAX and security changes appear in the next IDENTIFY. Examples are the
// capacity words 60 and 100, the selected DMA mode in 63 and 88, the enabled bits in 85 and 86,
// and the APM and AAM values in 91 and 94.
platform::IdentifyBlock AtaDevice::identify() const {
    const DriveProfile& p = profile_;
    IdentifyBlock b;
    b.setWord(0, 0x0040);
    b.setWord(1, p.cylinders);
    b.setWord(3, p.heads);
    b.setWord(6, p.sectorsPerTrack);
    b.setString(10, 10, p.serial);
    // The buffer size is in 512-byte units, KB times two, capped at 16 bits. For example, 8192 KB
    // becomes 16384, and anything from 32768 KB upwards reads 0xFFFF.
    b.setWord(21, uint16_t(std::min<uint32_t>(p.bufferKB * 2, 0xFFFF)));
    b.setString(23, 4, p.firmware);
    b.setString(27, 20, p.model);
    b.setWord(47, 0x8010);
    b.setWord(49, uint16_t(0x0800 | (p.lba ? 0x0200 : 0) | (p.dma ? 0x0100 : 0)));
    b.setWord(50, 0x4000);
    b.setWord(53, 0x0007);
    b.setWord(54, p.cylinders);
    b.setWord(55, p.heads);
    b.setWord(56, p.sectorsPerTrack);
    // The CHS capacity is the plain product. For example, 16383 * 16 * 63 = 16,514,064 sectors.
    b.setDword(57, uint32_t(p.cylinders) * p.heads * p.sectorsPerTrack);
    // This reports currentMax_, not the native size, capped at the 28-bit limit, so a lowered SET
    // MAX shows here.
    if (p.lba) b.setDword(60, uint32_t(std::min<uint64_t>(currentMax_, 0x0FFFFFFF)));
    if (p.dma && p.mwdmaMax >= 0) {
        // Modes 0..mwdmaMax are marked as supported, so mwdmaMax 2 gives 0x07. The highest one is
        // flagged as selected (bit mwdmaMax+8, here 0x0407) only while no UDMA mode is selected.
        uint16_t supported = uint16_t((1u << (p.mwdmaMax + 1)) - 1);
        b.setWord(63, uint16_t(supported | (udmaSelected_ < 0 ? (1u << (p.mwdmaMax + 8)) : 0)));
    }
    b.setWord(64, 0x0003);
    for (int w = 65; w <= 68; ++w) b.setWord(w, 120);
    if (p.sata) b.setWord(76, 0x050E);
    b.setWord(80, p.sata ? 0x01F0 : 0x007E);
    b.setWord(81, 0x0029);

    bool apmOn = p.apm && apmEnabled_;
    bool aamOn = p.aam && aamEnabled_;
    // These bits are always present. The bits below are added per profile feature.
    uint16_t w82 = 0x4000 | 0x3000 | 0x0008 | 0x0020 | 0x0040;
    if (p.smart) w82 |= 0x0001;
    if (p.security) w82 |= 0x0002;
    if (p.hpa) w82 |= 0x0400;
    b.setWord(82, w82);
    uint16_t w83 = 0x4000 | 0x1000;
    if (p.apm) w83 |= 0x0008;
    if (p.aam) w83 |= 0x0200;
    if (p.lba48) w83 |= 0x0400 | 0x2000;
    if (p.dco) w83 |= 0x0800;
    b.setWord(83, w83);
    b.setWord(84, p.smart ? 0x4003 : 0x4000);
    // Word 85 copies the supported set but clears the four switchable bits, then sets each of them
    // from the live state.
    uint16_t w85 = uint16_t(w82 & ~(0x0001 | 0x0002 | 0x0020 | 0x0040));
    if (p.smart && smart_.enabled()) w85 |= 0x0001;
    if (security_.enabled()) w85 |= 0x0002;
    if (writeCache_) w85 |= 0x0020;
    if (lookAhead_) w85 |= 0x0040;
    b.setWord(85, w85);
    // Word 86 does the same for APM and AAM, so a supported but disabled feature shows in 83 and
    // not in 86.
    uint16_t w86 = uint16_t(w83 & ~(0x0008 | 0x0200));
    if (apmOn) w86 |= 0x0008;
    if (aamOn) w86 |= 0x0200;
    b.setWord(86, w86);
    b.setWord(87, p.smart ? 0x4003 : 0x4000);
    if (p.dma && p.udmaMax >= 0) {
        // udmaMax 5 gives 0x003F. With mode 5 selected, bit 13 is added, giving 0x203F.
        uint16_t supported = uint16_t((1u << (p.udmaMax + 1)) - 1);
        b.setWord(88, uint16_t(supported | (udmaSelected_ >= 0 ? (1u << (udmaSelected_ + 8)) : 0)));
    }
    if (p.security) {
        // The same value goes in both words, in units of two minutes: 60 minutes is stored as 30.
        b.setWord(89, uint16_t((p.eraseMinutes / 2) & 0x7FFF));
        b.setWord(90, uint16_t((p.eraseMinutes / 2) & 0x7FFF));
    }
    if (p.apm) b.setWord(91, uint16_t(apmOn ? apmValue_ : 0));
    if (!p.sata) b.setWord(93, 0x603B);
    // The recommended value is in the high byte and the current value in the low byte, which is 0
    // while AAM is off.
    if (p.aam) b.setWord(94, uint16_t(p.aamRecommended << 8 | (aamOn ? aamValue_ : 0)));
    if (p.lba48) b.setQword(100, currentMax_);
    uint16_t w106 = 0x4000;
    // The exponent goes in the low four bits: an exponent of 3 gives 0x6003.
    if (p.physicalSectorExponent > 0) w106 |= uint16_t(0x2000 | (p.physicalSectorExponent & 0x0F));
    if (p.logicalSectorSize > 512) w106 |= 0x1000;
    b.setWord(106, w106);
    // The logical size is given in 16-bit words, so 4096 bytes is stored as 2048.
    if (p.logicalSectorSize > 512) b.setDword(117, p.logicalSectorSize / 2);
    b.setWord(119, 0x4000);
    b.setWord(120, 0x4000);
    b.setWord(128, security_.identifyWord());
    if (p.trim) b.setWord(169, 0x0001);
    if (p.sata) b.setWord(206, 0x003D);
    b.setWord(217, p.rotationRate);
    b.seal();
    return b;
}

void AtaDevice::cmdNop() {
    // Each handler schedules its ending through busyThen with a delay in nanoseconds; multiplying
    // by 1000 converts the profile's microseconds.
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this] { complete(); });
}

void AtaDevice::cmdIdentify() {
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000 + kMs, [this] {
        uint8_t bytes[512];
        identify().toBytes(bytes);
        beginDataIn(bytes, sizeof bytes, [this] { complete(); });
    });
}

void AtaDevice::cmdDiagnostic() {
    busyThen(uint64_t(profile_.resetMs) * kMs, [this] {
        // The registers are reset before complete(0x01), and status is written after it so that
        // DRDY|DSC is the status left in place.
        cur_ = {0, 1, 1, 0, 0, 0, 0};
        complete(0x01);
        status_ = status::DRDY | status::DSC;
    });
}

// A transfer beyond the addressable sectors ends in IDNF with the address reported.
bool AtaDevice::refusedAsOutOfRange(uint64_t lba, uint32_t n) {
    // UINT64_MAX from commandLba means no usable address. The range is inclusive of limit: with a
    // limit of 1000, lba 998 with n 2 passes and n 3 is refused.
    if (lba != UINT64_MAX && lba + n <= addressLimit()) return false;
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this, lba] {
        setResultLba(lba == UINT64_MAX ? 0 : lba);
        complete(error::IDNF);
    });
    return true;
}

void AtaDevice::cmdReadSectors() {
    uint64_t lba = commandLba();
    uint32_t n = commandCount();
    if (refusedAsOutOfRange(lba, n)) return;
    // The whole transfer time is split up. Each later sector gets min(total/n, one revolution) and
    // the first gets the remainder, so the waits always add up to total. For example, 10,000,003
    // ns over 4 sectors gives 2,500,003 ns first and then 2,500,000 ns each.
    uint64_t total = spinUpNs() + timing_.access(lba, n, time_.nowNs(), lookAhead_);
    uint64_t per = std::min<uint64_t>(total / n, timing_.revolutionNs());
    readSectorStep(lba, n, total - per * (n - 1), per);
}

void AtaDevice::readSectorStep(uint64_t lba, uint32_t left, uint64_t waitNs, uint64_t perSectorNs) {
    uint64_t extra = 0;
    // Whether the sector fails is decided before the wait, and any extra time it costs lengthens
    // that wait.
    uint8_t e = sectorReadError(lba, extra, true);
    busyThen(waitNs + extra, [this, lba, left, perSectorNs, e] {
        // On an error the failing address is reported and the command ends; earlier sectors have
        // already been delivered.
        if (e) {
            setResultLba(lba);
            complete(e);
            return;
        }
        std::vector<uint8_t> sector(store_.sectorSize());
        store_.read(lba, 1, sector.data());
        // Each sector is its own data-in phase, and the next step starts only after the host has
        // taken this one.
        beginDataIn(sector.data(), sector.size(), [this, lba, left, perSectorNs] {
            if (left > 1)
                readSectorStep(lba + 1, left - 1, perSectorNs, perSectorNs);
            else
                complete();
        });
    });
}

void AtaDevice::cmdWriteSectors() {
    uint64_t lba = commandLba();
    uint32_t n = commandCount();
    uint64_t overhead = uint64_t(profile_.commandOverheadUs) * 1000;
    // An address outside the range gives IDNF even on a write-protected drive. ABRT is only for an
    // in-range write to a protected drive.
    if (lba == UINT64_MAX || lba + n > addressLimit() || profile_.writeProtected) {
        bool range = lba == UINT64_MAX || lba + n > addressLimit();
        busyThen(overhead, [this, lba, range] {
            setResultLba(lba == UINT64_MAX ? 0 : lba);
            complete(range ? error::IDNF : error::ABRT);
        });
        return;
    }
    // Writes never use look-ahead in the timing model.
    uint64_t total = spinUpNs() + timing_.access(lba, n, time_.nowNs(), false);
    uint64_t per = std::min<uint64_t>(total / n, timing_.revolutionNs());
    writeSectorStep(lba, n, total - per * (n - 1), per);
}

void AtaDevice::writeSectorStep(uint64_t lba, uint32_t left, uint64_t waitNs, uint64_t perSectorNs) {
    // The host's data arrives first and is stored at once. The wait only delays the answer, and a
    // write error is reported after it.
    beginDataOut(store_.sectorSize(), [this, lba, left, waitNs, perSectorNs] {
        uint8_t e = sectorWrite(lba, data_.data());
        busyThen(waitNs, [this, lba, left, perSectorNs, e] {
            if (e) {
                setResultLba(lba);
                complete(e);
            } else if (left > 1) {
                writeSectorStep(lba + 1, left - 1, perSectorNs, perSectorNs);
            } else {
                complete();
            }
        });
    });
}

void AtaDevice::cmdVerify() {
    uint64_t lba = commandLba();
    uint32_t n = commandCount();
    if (refusedAsOutOfRange(lba, n)) return;
    uint64_t t = spinUpNs() + timing_.access(lba, n, time_.nowNs(), lookAhead_);
    for (uint32_t i = 0; i < n; ++i) {
        // sectorReadError adds any extra time for a sector to t, so a failure reports at the time
        // accumulated up to that sector. The loop stops at the first failure.
        uint8_t e = sectorReadError(lba + i, t, true);
        if (e) {
            busyThen(t, [this, lba, i, e] {
                setResultLba(lba + i);
                complete(e);
            });
            return;
        }
    }
    busyThen(t, [this] { complete(); });
}

void AtaDevice::cmdSeek() {
    uint64_t lba = commandLba();
    // Seek checks a single sector, so the limit itself is already out of range.
    if (lba == UINT64_MAX || lba >= addressLimit()) {
        busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this] { complete(error::IDNF); });
        return;
    }
    busyThen(spinUpNs() + timing_.seek(lba, time_.nowNs()), [this] { complete(); });
}

void AtaDevice::cmdRecalibrate() {
    busyThen(spinUpNs() + timing_.recalibrate(), [this] { complete(); });
}

void AtaDevice::cmdReadBuffer() {
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000,
             [this] { beginDataIn(buffer_.data(), buffer_.size(), [this] { complete(); }); });
}

void AtaDevice::cmdWriteBuffer() {
    beginDataOut(buffer_.size(), [this] {
        // Only buffer_.size() bytes are copied. The injected fault flips the low bit of the first
        // byte of the chosen word, and only when that word lies inside the buffer.
        std::copy(data_.begin(), data_.begin() + long(buffer_.size()), buffer_.begin());
        if (faults.bufferFlipWord >= 0 && size_t(faults.bufferFlipWord) * 2 < buffer_.size())
            buffer_[size_t(faults.bufferFlipWord) * 2] ^= 0x01;
        complete();
    });
}

void AtaDevice::cmdReadLong() {
    uint64_t lba = commandLba();
    // Only cur_[1] values of 0 or 1 are accepted; anything else aborts.
    if (cur_[1] > 1 || lba == UINT64_MAX || lba >= addressLimit()) {
        busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this] { complete(error::ABRT); });
        return;
    }
    // The raw sector and its check bytes, delivered without retries or correction.
    uint64_t t = spinUpNs() + timing_.access(lba, 1, time_.nowNs(), lookAhead_);
    busyThen(t, [this, lba] {
        std::vector<uint8_t> raw(store_.sectorSize() + 8);
        store_.read(lba, 1, raw.data());
        // The check bytes are recomputed from the stored sector on each read, so they always match
        // the data as it is now.
        eccOf(raw.data(), store_.sectorSize(), raw.data() + store_.sectorSize());
        beginDataIn(raw.data(), raw.size(), [this] { complete(); });
    });
}

void AtaDevice::cmdWriteLong() {
    uint64_t lba = commandLba();
    if (cur_[1] > 1 || lba == UINT64_MAX || lba >= addressLimit() || profile_.writeProtected) {
        busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this] { complete(error::ABRT); });
        return;
    }
    uint64_t t = spinUpNs() + timing_.access(lba, 1, time_.nowNs(), false);
    beginDataOut(store_.sectorSize() + 8, [this, lba, t] {
        // Written in place with the check bytes given: a pending sector becomes readable again.
        if (!store_.write(lba, 1, data_.data())) {
            busyThen(t, [this] { complete(error::ABRT); }); // the media did not take it
            return;
        }
        unreadable_.erase(lba);
        // SMART is told whether the rewritten sector had been pending, since erase returns how
        // many entries it removed.
        smart_.sectorRewrittenInPlace(pending_.erase(lba) != 0);
        busyThen(t, [this] { complete(); });
    });
}

void AtaDevice::cmdStandby() {
    // Going to standby takes 1 ms on an SSD and 500 ms otherwise.
    uint64_t t = profile_.ssd ? kMs : 500 * kMs;
    busyThen(t, [this] {
        standby_ = true;
        complete();
    });
}

void AtaDevice::cmdIdle() {
    busyThen(spinUpNs() + uint64_t(profile_.commandOverheadUs) * 1000, [this] { complete(); });
}

void AtaDevice::cmdSleep() {
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this] {
        standby_ = true;
        sleeping_ = true;
        complete();
    });
}

void AtaDevice::cmdCheckPower() {
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this] {
        // 0x00 reports standby and 0xFF reports active, returned in cur_[1].
        cur_[1] = standby_ ? 0x00 : 0xFF;
        complete();
    });
}

void AtaDevice::cmdSetFeatures() {
    uint8_t f = cur_[0], n = cur_[1];
    bool ok = true;
    switch (f) {
    case 0x03: // transfer mode
        // Values 0x00–0x01 and 0x08–0x0C are accepted without any change. 0x20–0x27 selects a
        // multiword DMA mode and clears the UDMA choice. 0x40–0x47 selects UDMA mode n&7: 0x45 is
        // accepted only if udmaMax is at least 5. Anything else aborts.
        if (n <= 0x01 || (n >= 0x08 && n <= 0x0C))
            break;
        else if (n >= 0x20 && n <= 0x27 && profile_.dma && int(n & 7) <= profile_.mwdmaMax)
            udmaSelected_ = -1;
        else if (n >= 0x40 && n <= 0x47 && profile_.dma && int(n & 7) <= profile_.udmaMax)
            udmaSelected_ = n & 7;
        else
            ok = false;
        break;
    case 0x02: writeCache_ = true; break;
    case 0x82: writeCache_ = false; break;
    case 0xAA: lookAhead_ = true; break;
    case 0x55: lookAhead_ = false; break;
    case 0x42:
        ok = profile_.aam;
        if (ok) {
            aamValue_ = n;
            aamEnabled_ = true;
        }
        break;
    case 0xC2:
        ok = profile_.aam;
        if (ok) aamEnabled_ = false;
        break;
    case 0x05:
        // An APM value of 0 is refused.
        ok = profile_.apm && n != 0;
        if (ok) {
            apmValue_ = n;
            apmEnabled_ = true;
        }
        break;
    case 0x85:
        ok = profile_.apm;
        if (ok) apmEnabled_ = false;
        break;
    case 0x66:
    // These two are accepted and have no effect.
    case 0xCC: break;
    default: ok = false;
    }
    // The outcome is fixed now, and the answer comes after the overhead.
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this, ok] { complete(ok ? 0 : error::ABRT); });
}

void AtaDevice::cmdReadNativeMax() {
    uint64_t overhead = uint64_t(profile_.commandOverheadUs) * 1000;
    if (!profile_.hpa) {
        busyThen(overhead, [this] { abort(); });
        return;
    }
    // SET MAX reads this flag and clears it.
    lastWasReadNativeMax_ = true;
    busyThen(overhead, [this] {
        uint64_t last = profile_.nativeSectors - 1;
        // The non-extended form caps the answer at 28 bits.
        setResultLba(ext() ? last : std::min<uint64_t>(last, 0x0FFFFFFF));
        complete();
    });
}

void AtaDevice::cmdSetMax() {
    uint64_t overhead = uint64_t(profile_.commandOverheadUs) * 1000;
    // The rules: only right after READ NATIVE MAX, once per power cycle, within the native size.
    bool allowed = profile_.hpa && cur_[0] == 0 && lastWasReadNativeMax_ && !setMaxLocked_;
    // The flag is cleared whatever the outcome, so even a refused SET MAX needs a new READ NATIVE
    // MAX first.
    lastWasReadNativeMax_ = false;
    if (!allowed) {
        busyThen(overhead, [this] { abort(); });
        return;
    }
    uint64_t lba = commandLba();
    // lba is the last addressable sector, so lba 999 gives currentMax_ 1000, and that is what the
    // IDENTIFY capacity words then report.
    if (lba == UINT64_MAX || lba >= profile_.nativeSectors) {
        busyThen(overhead, [this] { complete(error::IDNF); });
        return;
    }
    // The low bit of cur_[1] chooses a permanent change. A volatile one leaves permanentMax_ as it
    // was.
    bool permanent = cur_[1] & 1;
    busyThen(overhead, [this, lba, permanent] {
        stateChanges_.push_back({StateChange::Kind::Size, command_});
        currentMax_ = lba + 1;
        if (permanent) {
            permanentMax_ = currentMax_;
            volatileMax_ = false;
        } else {
            volatileMax_ = true;
        }
        setMaxLocked_ = true;
        setResultLba(lba);
        complete();
    });
}

void AtaDevice::securityStep(bool taken, StateChange::Kind kind) {
    // A state change is recorded only when the step succeeds.
    if (taken) stateChanges_.push_back({kind, command_});
    complete(taken ? 0 : error::ABRT);
}

void AtaDevice::cmdSecuritySetPassword() {
    beginDataOut(512, [this] { securityStep(security_.setPassword(data_.data()), StateChange::Kind::Security); });
}

void AtaDevice::cmdSecurityUnlock() {
    // Unlock is never recorded as a state change.
    beginDataOut(512, [this] { complete(security_.unlock(data_.data()) ? 0 : error::ABRT); });
}

void AtaDevice::cmdSecurityErasePrepare() {
    // Whether prepare succeeds is decided immediately; only the answer waits for the overhead.
    bool ok = security_.erasePrepare();
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this, ok] { complete(ok ? 0 : error::ABRT); });
}

void AtaDevice::cmdSecurityEraseUnit() {
    beginDataOut(512, [this] {
        if (!security_.eraseUnit(data_.data())) {
            complete(error::ABRT);
            return;
        }
        // The erase takes the time the identification block announces.
        busyThen(uint64_t(profile_.eraseMinutes) * 60'000 * kMs, [this] {
            if (!store_.eraseAll()) {
                complete(error::ABRT); // the media could not be cleared
                return;
            }
            // Each pending sector is reported to SMART once as rewritten before the lists are
            // cleared.
            for (size_t i = 0; i < pending_.size(); ++i) smart_.sectorRewrittenInPlace(true);
            pending_.clear();
            unreadable_.clear();
            stateChanges_.push_back({StateChange::Kind::Erase, command_});
            complete();
        });
    });
}

void AtaDevice::cmdSecurityFreeze() {
    bool ok = security_.freezeLock();
    busyThen(uint64_t(profile_.commandOverheadUs) * 1000, [this, ok] { complete(ok ? 0 : error::ABRT); });
}

void AtaDevice::cmdSecurityDisable() {
    beginDataOut(512, [this] { securityStep(security_.disablePassword(data_.data()), StateChange::Kind::Security); });
}

void AtaDevice::cmdSmart() {
    uint64_t overhead = uint64_t(profile_.commandOverheadUs) * 1000;
    uint8_t feature = cur_[0];
    // Every SMART command needs 0x4F and 0xC2 in cur_[3] and cur_[4]. Features listed in
    // rejectedSmart_ are refused even when everything else is valid.
    if (!profile_.smart || cur_[3] != 0x4F || cur_[4] != 0xC2 || rejectedSmart_.count(feature)) {
        busyThen(overhead, [this] { abort(); });
        return;
    }
    // ENABLE and the vendor switch are handled before the enabled check, so both work while SMART
    // is off.
    if (feature == 0xD8) {
        smart_.setEnabled(true);
        busyThen(overhead, [this] { complete(); });
        return;
    }
    if (feature == 0xF8) {
        // The vendor switch of extended SMART, answered only by the families that have it.
        bool ok = profile_.vendorSmartSwitch;
        busyThen(overhead, [this, ok] { complete(ok ? 0 : error::ABRT); });
        return;
    }
    if (!smart_.enabled()) {
        busyThen(overhead, [this] { abort(); });
        return;
    }
    switch (feature) {
    case 0xD9:
        smart_.setEnabled(false);
        busyThen(overhead, [this] { complete(); });
        return;
    case 0xD0:
        busyThen(overhead + kMs, [this] {
            auto block = smart_.dataBlock(time_.nowNs());
            beginDataIn(block.data(), block.size(), [this] { complete(); });
        });
        return;
    case 0xD1:
        busyThen(overhead + kMs, [this] {
            auto block = smart_.thresholdBlock();
            beginDataIn(block.data(), block.size(), [this] { complete(); });
        });
        return;
    case 0xD2: {
        uint8_t n = cur_[1];
        // Only 0xF1 (on) and 0x00 (off) are accepted; any other value aborts and leaves autosave
        // unchanged.
        bool ok = n == 0xF1 || n == 0x00;
        if (ok) smart_.setAutosave(n == 0xF1);
        busyThen(overhead, [this, ok] { complete(ok ? 0 : error::ABRT); });
        return;
    }
    // Accepted with no effect.
    case 0xD3: busyThen(overhead, [this] { complete(); }); return;
    case 0xD4: {
        uint8_t sub = cur_[2];
        // The captive duration is read before execute runs. The first element of unreadable_ is
        // handed over as the first bad sector.
        uint64_t captive = smart_.captiveDurationNs(sub);
        std::optional<uint64_t> firstBad;
        if (!unreadable_.empty()) firstBad = *unreadable_.begin();
        bool ok = smart_.execute(sub, time_.nowNs(), firstBad);
        busyThen(overhead + captive, [this, ok] { complete(ok ? 0 : error::ABRT); });
        return;
    }
    case 0xDA: {
        bool exceeded = smart_.thresholdExceeded();
        busyThen(overhead, [this, exceeded] {
            // 0x4F/0xC2 means within thresholds and 0xF4/0x2C means exceeded. A set
            // smartStatusAnswer_ overrides both bytes.
            cur_[3] = exceeded ? 0xF4 : 0x4F;
            cur_[4] = exceeded ? 0x2C : 0xC2;
            if (smartStatusAnswer_) std::tie(cur_[3], cur_[4]) = *smartStatusAnswer_;
            complete();
        });
        return;
    }
    default: busyThen(overhead, [this] { abort(); });
    }
}

} // namespace korvane::sim
