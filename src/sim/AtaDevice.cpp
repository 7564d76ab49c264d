/*
 * Simulates an ATA drive at two faces: task-file registers driven through writeCommand, and
 * whole-sector transfers reported as system errors. A command is logged, checked against the
 * command table and the sleep, lock and fault rules, then dispatched to its handler. Each handler
 * either starts a busy period with busyThen or a data phase with beginDataIn/beginDataOut, and
 * parks a continuation in next_. That continuation runs when status() sees the busy time end, or
 * when wordMoved sees the last byte of a sector move. Both faces share the per-sector media rules,
 * and execute() drives the register face the way a host would.
 */
#include "sim/AtaDevice.h"

#include <thread>

#include "platform/AtaCommandTable.h"

#include <algorithm>
#include <cstring>

namespace korvane::sim {

using namespace platform;

namespace {
constexpr uint64_t kMs = 1'000'000;
// Marks a busy period that never ends; status() then moves time forward only 1 ms per hurried
// poll.
constexpr uint64_t kForever = UINT64_MAX;
// The status bits of an idle, ready drive; complete() and the data phases build on them.
constexpr uint8_t kReady = status::DRDY | status::DSC;
} // namespace

// currentMax_ is visibleSectors clipped to nativeSectors, or nativeSectors when visibleSectors is
// 0; e.g. visible 1000 and native 800 give 800.
AtaDevice::AtaDevice(DriveProfile profile, LabTime& time)
    : profile_(std::move(profile)), time_(time), store_(profile_.nativeSectors, profile_.logicalSectorSize),
      timing_(profile_, profile_.nativeSectors), smart_(profile_), security_(profile_),
      writeCache_(profile_.writeCache), lookAhead_(profile_.lookAhead), aamValue_(profile_.aamValue),
      apmValue_(profile_.apmValue), aamEnabled_(profile_.aam), apmEnabled_(profile_.apm),
      udmaSelected_(profile_.udmaMax),
      currentMax_(profile_.visibleSectors ? std::min(profile_.visibleSectors, profile_.nativeSectors)
                                          : profile_.nativeSectors) {
    // powerCycle() returns to this value after a volatile SET MAX, so it must start equal to the
    // initial limit.
    permanentMax_ = currentMax_;
    unreadable_.insert(profile_.unreadable.begin(), profile_.unreadable.end());
    for (auto& [lba, ms] : profile_.slow) slow_[lba] = ms;
}

// ------------------------------------------------------------------------------------------
// Register face
// ------------------------------------------------------------------------------------------

void AtaDevice::writeRegister(uint16_t offset, uint8_t value) {
    // Index i = offset - 1 selects the slot in cur_ and prev_ (features, count, LBA low/mid/high,
    // device).
    if (!onBus() || phase_ == Phase::Busy || offset < 1 || offset > 6) return;
    size_t i = offset - 1;
    // The device register has no previous byte, so its prev_ slot is never shifted.
    if (offset == reg::Device) {
        cur_[i] = value;
        return;
    }
    // Each write pushes the old byte into prev_; writing a 48-bit register twice leaves the first
    // (high) byte in prev_ and the second (low) byte in cur_.
    prev_[i] = cur_[i];
    cur_[i] = value;
}

uint8_t AtaDevice::readRegister(uint16_t offset, bool hob) {
    // The error register answers even when the drive is off the bus or busy.
    if (offset == reg::Error) return error_;
    if (offset < 2 || offset > 6) return 0;
    size_t i = offset - 1;
    uint8_t v = (hob && offset != reg::Device) ? prev_[i] : cur_[i];
    // echoWorksFor counts down on reads of Count or LBA low; with 2, the first two reads echo
    // correctly, the third sets echoFails and comes back inverted, and the counter then sits at
    // -1.
    if ((offset == reg::Count || offset == reg::LbaLow) && faults.echoWorksFor >= 0 && faults.echoWorksFor-- == 0)
        faults.echoFails = true;
    if (faults.echoFails && (offset == reg::Count || offset == reg::LbaLow)) v = uint8_t(~v);
    return v;
}

uint8_t AtaDevice::status() {
    if (phase_ == Phase::Busy) {
        uint64_t now = time_.nowNs();
        // A host that polls in a tight loop lets the time the drive needs pass at once; a host
        // that paces its polls (a scan counting 100 us steps or 1 ms ticks) moves time itself
        // and sees the drive busy for as long as it is. Another thread looking in (the window's
        // status lamps) hurries nothing while the command's own thread is still polling it.
        bool paced;
        // lastPollNs_ is shared by both kinds of poller and is reset to 0 by writeCommand, so the
        // first poll of a command always counts as paced.
        if (std::this_thread::get_id() == commandThread_) {
            paced = now - lastPollNs_ >= kPacedPollNs;
            lastPollNs_ = now;
        } else {
            // Another thread counts as paced while the command thread has polled within the last
            // millisecond; past that, its poll may hurry the drive.
            paced = now - lastPollNs_ < kMs;
        }
        if (now < busyUntil_ && !paced) {
            // A hurried poll jumps lab time to the end of the busy period, or 1 ms ahead when the
            // drive is stuck.
            time_.passUntil(busyUntil_ == kForever ? now + kMs : busyUntil_);
            now = time_.nowNs();
            lastPollNs_ = now;
        }
        if (now >= busyUntil_) finishBusy();
    }
    // While busy only BSY plus the ready bits show; ERR and DRQ stay hidden until completion.
    if (phase_ == Phase::Busy) return uint8_t(status::BSY | (status_ & kReady));
    return status_;
}

void AtaDevice::finishBusy() {
    phase_ = Phase::Idle;
    // next_ is moved out and cleared before the call, so the continuation can park a new next_
    // without destroying the function that is running.
    auto next = std::move(next_);
    next_ = nullptr;
    if (next) next();
}

void AtaDevice::busyThen(uint64_t ns, std::function<void()> next) {
    phase_ = Phase::Busy;
    commandThread_ = std::this_thread::get_id(); // the thread that drives the drive polls it
    // The floor of 1 ns keeps a poll at the same instant seeing BSY, even for a zero-length step.
    busyUntil_ = faults.stuckBusy ? kForever : time_.nowNs() + std::max<uint64_t>(ns, 1);
    next_ = std::move(next);
}

void AtaDevice::complete(uint8_t errorBits) {
    phase_ = Phase::Idle;
    error_ = errorBits;
    // An error with dscClearedOnError gives DRDY|ERR; no error gives DRDY|DSC.
    const uint8_t ready = errorBits && profile_.dscClearedOnError ? uint8_t(status::DRDY) : kReady;
    status_ = uint8_t(ready | (errorBits ? status::ERR : 0));
}

void AtaDevice::beginDataIn(const uint8_t* bytes, size_t size, std::function<void()> atEnd) {
    data_.assign(bytes, bytes + size);
    dataPos_ = 0;
    phase_ = Phase::DataIn;
    error_ = 0;
    // With noDrq the data still waits in data_, but the host is never told to fetch it.
    status_ = faults.noDrq ? kReady : uint8_t(kReady | status::DRQ);
    next_ = std::move(atEnd);
}

void AtaDevice::beginDataOut(size_t size, std::function<void()> atEnd) {
    data_.assign(size, 0);
    dataPos_ = 0;
    phase_ = Phase::DataOut;
    error_ = 0;
    status_ = faults.noDrq ? kReady : uint8_t(kReady | status::DRQ);
    next_ = std::move(atEnd);
}

// After each data word: the disappearing-drive fault, and the end of the sector's phase.
void AtaDevice::wordMoved() {
    // wordsMoved_ counts across commands and is cleared only by powerCycle, so the disappear fault
    // can strike mid-command.
    dataPos_ += 2;
    if (faults.disappearAfterWords >= 0 && ++wordsMoved_ >= faults.disappearAfterWords) gone_ = true;
    // Positions move in steps of 2, so an odd-sized buffer ends when dataPos_ passes the size.
    if (dataPos_ < data_.size()) return;
    phase_ = Phase::Idle;
    // Only DRQ is cleared; the continuation may then start the next sector or complete the
    // command.
    status_ = uint8_t(status_ & ~status::DRQ);
    auto next = std::move(next_);
    next_ = nullptr;
    if (next) next();
}

uint16_t AtaDevice::readData() {
    // The test reduces to dataPos_ >= data_.size(); an empty or finished buffer reads as all ones.
    if (phase_ != Phase::DataIn || dataPos_ + 1 >= data_.size() + 1) return 0xFFFF;
    // Little-endian: the byte at dataPos_ is the low half, and an odd last byte pads the high half
    // with 0.
    uint16_t w = uint16_t(data_[dataPos_] | (dataPos_ + 1 < data_.size() ? data_[dataPos_ + 1] << 8 : 0));
    wordMoved();
    return w;
}

void AtaDevice::writeData(uint16_t word) {
    if (phase_ != Phase::DataOut || dataPos_ >= data_.size()) return;
    data_[dataPos_] = uint8_t(word);
    if (dataPos_ + 1 < data_.size()) data_[dataPos_ + 1] = uint8_t(word >> 8);
    wordMoved();
}

void AtaDevice::setResetLine(bool asserted) {
    if (!onBus()) return;
    // On the rising edge the drive goes busy forever with no continuation, so nothing finishes
    // until the line is released.
    if (asserted && !resetAsserted_) {
        if (onResetAsserted) onResetAsserted();
        smart_.interrupt(time_.nowNs());
        phase_ = Phase::Busy;
        busyUntil_ = kForever;
        next_ = nullptr;
    }
    if (!asserted && resetAsserted_) {
        sleeping_ = false;
        // Release wakes a sleeping drive and shows the reset signature only after resetMs of BSY.
        busyThen(uint64_t(profile_.resetMs) * kMs, [this] {
            // The reset signature of an ATA device, and diagnostic code 01h: no error.
            cur_ = {0, 1, 1, 0, 0, 0, 0};
            prev_ = {};
            complete(0x01);
            // complete(0x01) sets ERR because the code is nonzero; this overwrites the status so
            // diagnostic code 01h reads as no error.
            status_ = kReady;
        });
    }
    resetAsserted_ = asserted;
}

void AtaDevice::setPowered(bool on) {
    // Only an off-to-on transition power-cycles; powering off just clears powered_, which takes
    // the drive off the bus.
    if (on && !powered_) powerCycle();
    powered_ = on;
}

void AtaDevice::powerCycle() {
    gone_ = false;
    sleeping_ = false;
    phase_ = Phase::Idle;
    next_ = nullptr;
    cur_ = {0, 1, 1, 0, 0, 0, 0};
    prev_ = {};
    // 01h in the error register, as after a passing diagnostic.
    error_ = 0x01;
    status_ = kReady;
    standby_ = false;
    setMaxLocked_ = false;
    lastWasReadNativeMax_ = false;
    wordsMoved_ = 0;
    // Features set by SET FEATURES revert to the profile's defaults.
    writeCache_ = profile_.writeCache;
    lookAhead_ = profile_.lookAhead;
    // A volatile max address is forgotten; a permanent one is kept.
    if (volatileMax_) {
        currentMax_ = permanentMax_;
        volatileMax_ = false;
    }
    security_.powerCycle();
    smart_.powerCycle();
}

// ------------------------------------------------------------------------------------------
// Commands: the table, addressing and the shared media rules
// ------------------------------------------------------------------------------------------

const std::map<uint8_t, AtaDevice::Command>& AtaDevice::commandTable() {
    // Built once on first use; each entry holds the handler, whether it runs while security is
    // locked, and whether it needs media.
    static const std::map<uint8_t, Command> table = [] {
        std::map<uint8_t, Command> t;
        for (uint8_t c = 0x10; c <= 0x1F; ++c) t[c] = {&AtaDevice::cmdRecalibrate, false, true};
        for (uint8_t c : {0x20, 0x21, 0x24}) t[c] = {&AtaDevice::cmdReadSectors, false, true};
        for (uint8_t c : {0x22, 0x23}) t[c] = {&AtaDevice::cmdReadLong, false, true};
        for (uint8_t c : {0x30, 0x31, 0x34}) t[c] = {&AtaDevice::cmdWriteSectors, false, true};
        for (uint8_t c : {0x32, 0x33}) t[c] = {&AtaDevice::cmdWriteLong, false, true};
        for (uint8_t c : {0x40, 0x41, 0x42}) t[c] = {&AtaDevice::cmdVerify, false, true};
        t[0x70] = {&AtaDevice::cmdSeek, false, true};
        t[0x90] = {&AtaDevice::cmdDiagnostic, true, false};
        t[0x91] = {&AtaDevice::cmdNop, true, false};
        t[0xB0] = {&AtaDevice::cmdSmart, true, false};
        t[0xC6] = {&AtaDevice::cmdNop, true, false};
        for (uint8_t c : {0xE0, 0xE2}) t[c] = {&AtaDevice::cmdStandby, true, false};
        for (uint8_t c : {0xE1, 0xE3}) t[c] = {&AtaDevice::cmdIdle, true, false};
        t[0xE4] = {&AtaDevice::cmdReadBuffer, false, false};
        t[0xE5] = {&AtaDevice::cmdCheckPower, true, false};
        t[0xE6] = {&AtaDevice::cmdSleep, true, false};
        for (uint8_t c : {0xE7, 0xEA}) t[c] = {&AtaDevice::cmdNop, false, false};
        t[0xE8] = {&AtaDevice::cmdWriteBuffer, false, false};
        t[0xEC] = {&AtaDevice::cmdIdentify, true, false};
        t[0xEF] = {&AtaDevice::cmdSetFeatures, true, false};
        t[0xF1] = {&AtaDevice::cmdSecuritySetPassword, false, false};
        t[0xF2] = {&AtaDevice::cmdSecurityUnlock, true, false};
        t[0xF3] = {&AtaDevice::cmdSecurityErasePrepare, true, false};
        t[0xF4] = {&AtaDevice::cmdSecurityEraseUnit, true, true};
        t[0xF5] = {&AtaDevice::cmdSecurityFreeze, true, false};
        t[0xF6] = {&AtaDevice::cmdSecurityDisable, false, false};
        // Both opcodes of each pair reach one handler; ext() tells the 28-bit and 48-bit forms
        // apart by command_.
        for (uint8_t c : {0xF8, 0x27}) t[c] = {&AtaDevice::cmdReadNativeMax, false, false};
        for (uint8_t c : {0xF9, 0x37}) t[c] = {&AtaDevice::cmdSetMax, false, false};
        return t;
    }();
    return table;
}

bool AtaDevice::ext() const { return platform::ataCommand(command_).is48; }

uint64_t AtaDevice::commandLba() const {
    // A 48-bit LBA takes its low three bytes from cur_ and its high three from prev_.
    if (ext())
        return uint64_t(cur_[2]) | uint64_t(cur_[3]) << 8 | uint64_t(cur_[4]) << 16 | uint64_t(prev_[2]) << 24 |
               uint64_t(prev_[3]) << 32 | uint64_t(prev_[4]) << 40;
    // Bit 6 of the device register selects 28-bit LBA, whose top four bits sit in the device
    // register's low nibble.
    if (cur_[5] & 0x40)
        return uint64_t(cur_[2]) | uint64_t(cur_[3]) << 8 | uint64_t(cur_[4]) << 16 | uint64_t(cur_[5] & 0x0F) << 24;
    // CHS: cylinder in LBA mid/high, head in the device register, sector (from 1) in LBA low.
    uint64_t cylinder = uint64_t(cur_[3]) | uint64_t(cur_[4]) << 8;
    uint64_t head = cur_[5] & 0x0F;
    uint64_t sector = cur_[2];
    // CHS sectors count from 1, so sector 0 yields an address that every range check rejects.
    if (sector == 0) return UINT64_MAX;
    // With 16 heads and 63 sectors per track, cylinder 2, head 3, sector 5 give (2*16+3)*63+4 =
    // 2209.
    return (cylinder * profile_.heads + head) * profile_.sectorsPerTrack + sector - 1;
}

uint32_t AtaDevice::commandCount() const {
    if (ext()) {
        uint32_t n = uint32_t(prev_[1]) << 8 | cur_[1];
        // A count of 0 means the maximum; a 48-bit count with prev 01h and cur 00h gives 256.
        return n == 0 ? 65536u : n;
    }
    return cur_[1] == 0 ? 256u : cur_[1];
}

// 28-bit commands cannot address past 0x0FFFFFFF even when currentMax_ is larger.
uint64_t AtaDevice::addressLimit() const { return ext() ? currentMax_ : std::min<uint64_t>(currentMax_, 0x0FFFFFFF); }

// Writes the LBA back in the same layout commandLba() reads, keeping the device register's upper
// nibble for 28-bit commands.
void AtaDevice::setResultLba(uint64_t lba) {
    cur_[2] = uint8_t(lba);
    cur_[3] = uint8_t(lba >> 8);
    cur_[4] = uint8_t(lba >> 16);
    if (ext()) {
        prev_[2] = uint8_t(lba >> 24);
        prev_[3] = uint8_t(lba >> 32);
        prev_[4] = uint8_t(lba >> 40);
    } else {
        cur_[5] = uint8_t((cur_[5] & 0xF0) | ((lba >> 24) & 0x0F));
    }
}

uint64_t AtaDevice::spinUpNs() {
    // One-shot: clearing standby_ means only the first access after standby pays the spin-up time.
    if (!standby_) return 0;
    standby_ = false;
    return uint64_t(profile_.spinUpMs) * kMs;
}

uint8_t AtaDevice::sectorReadError(uint64_t lba, uint64_t& extraNs, bool countPending) {
    for (auto& [first, n] : profile_.idnf)
        if (lba >= first && lba < first + n) return error::IDNF;
    if (auto it = slow_.find(lba); it != slow_.end()) extraNs += uint64_t(it->second) * kMs;
    // erase() returns 1 only once, so a flaky sector fails a single read; it is not consumed when
    // the sector is also unreadable or weak.
    if (unreadable_.count(lba) || weak_.count(lba) || flaky_.erase(lba)) {
        extraNs += uint64_t(profile_.retryMs) * kMs;
        // insert().second is true only for a newly pending LBA, so SMART hears of each sector
        // once.
        if (countPending && pending_.insert(lba).second) smart_.sectorFoundUnreadable();
        return error::UNC;
    }
    return 0;
}

uint8_t AtaDevice::sectorWrite(uint64_t lba, const uint8_t* data) {
    for (auto& [first, n] : profile_.idnf)
        if (lba >= first && lba < first + n) return error::IDNF;
    // Checked after IDNF, so a missing sector reports IDNF even on a protected drive.
    if (profile_.writeProtected) return error::ABRT;
    const bool remap = unreadable_.count(lba) != 0;
    // Weak sectors are not in unreadable_, so writes never remap them.
    if (remap && reallocated_ >= profile_.spareSectors) return error::UNC; // no spare left: the sector stays bad
    std::vector<uint8_t> bad;
    if (int64_t(lba) == faults.corruptWriteLba) {
        // A failing cache or bus: the sector is stored with one bit of its second byte flipped.
        bad.assign(data, data + store_.sectorSize());
        bad[1] ^= 0x01;
        data = bad.data();
    }
    // Media that did not take the sector (a lab kept on a full file system): a write fault.
    if (!store_.write(lba, 1, data)) return error::ABRT;
    // Remapping happens only after the store accepted the data.
    if (remap) {
        // A rewritten bad sector is remapped to a spare.
        unreadable_.erase(lba);
        bool wasPending = pending_.erase(lba) != 0;
        ++reallocated_;
        smart_.sectorReallocated(wasPending);
    }
    return 0;
}

void AtaDevice::noteOverlap() {
    // A stuck drive's busyUntil_ is never reached, so every arrival while stuck counts.
    if (phase_ == Phase::Busy && time_.nowNs() < busyUntil_) ++overlaps_;
}

void AtaDevice::writeCommand(uint8_t command) {
    if (!onBus()) return;
    if (phase_ == Phase::Busy) {
        // A command written while busy is dropped without touching the registers.
        noteOverlap();
        return;
    }
    command_ = command;
    lastPollNs_ = 0; // the first look at a new command never hurries it
    TaskFile tf;
    tf.features = cur_[0];
    tf.count = cur_[1];
    tf.lbaLow = cur_[2];
    tf.lbaMid = cur_[3];
    tf.lbaHigh = cur_[4];
    tf.device = cur_[5];
    tf.command = command;
    tf.prevFeatures = prev_[0];
    tf.prevCount = prev_[1];
    tf.prevLbaLow = prev_[2];
    tf.prevLbaMid = prev_[3];
    tf.prevLbaHigh = prev_[4];
    // A long scan sends millions of commands: only the recent ones are kept.
    if (commands_.size() == kCommandsKept) commands_.pop_front();
    commands_.push_back(tf);
    ++commandsTotal_;

    // Reported before any abort check, so even a rejected command counts as another command to the
    // security model.
    if (command != 0xF4) security_.otherCommand();
    // Every command clears the flag; only SET MAX (0xF9/0x37) gets the previous value back, so it
    // can tell whether READ NATIVE MAX came directly before it.
    bool nativeMaxBefore = lastWasReadNativeMax_;
    lastWasReadNativeMax_ = false;
    auto it = commandTable().find(command);
    uint64_t overhead = uint64_t(profile_.commandOverheadUs) * 1000;
    // ext() reads command_, which must already hold the new code; rejected commands still take the
    // command overhead as BSY before ABRT.
    if (it == commandTable().end() || sleeping_ || (ext() && !profile_.lba48) || faults.abortCommand == command ||
        (security_.locked() && !it->second.allowedWhenLocked)) {
        busyThen(overhead, [this] { abort(); });
        return;
    }
    if (command == 0xF9 || command == 0x37) lastWasReadNativeMax_ = nativeMaxBefore;
    (this->*(it->second.run))();
}

// ------------------------------------------------------------------------------------------
// The disk-device face
// ------------------------------------------------------------------------------------------

namespace {
uint32_t systemErrorOf(uint8_t errorBits) {
    // UNC is reported as a CRC error and IDNF as sector-not-found; anything else is a generic
    // device error.
    if (errorBits & error::UNC) return syserr::Crc;
    if (errorBits & error::IDNF) return syserr::SectorNotFound;
    return syserr::IoDevice;
}
} // namespace

// Why a disk-device transfer cannot start at all (0 when it can).
uint32_t AtaDevice::mediaRefusal(uint64_t lba, uint32_t count, bool writing) const {
    if (!onBus()) return syserr::NotReady;
    if (security_.locked()) return syserr::IoDevice;
    if (writing && profile_.writeProtected) return syserr::WriteProtect;
    // Uses currentMax_ without the 28-bit cap; with currentMax_ 1000, lba 998 and count 2 pass,
    // count 3 is refused.
    if (lba + count > currentMax_) return syserr::SectorNotFound;
    return 0;
}

// Reads the sectors' error state as the media would, taking the time it takes; the first error wins.
uint32_t AtaDevice::mediaCheck(uint64_t lba, uint32_t count) {
    uint64_t t = spinUpNs() + timing_.access(lba, count, time_.nowNs(), lookAhead_);
    uint32_t result = 0;
    // The loop stops at the first failing sector, so later sectors are not marked pending and
    // their flaky state is not consumed.
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        uint8_t e = sectorReadError(lba + i, t, true);
        if (e) result = systemErrorOf(e);
    }
    // The accumulated time is charged even when a sector failed.
    time_.serve(t);
    return result;
}

uint32_t AtaDevice::mediaRead(uint64_t lba, uint32_t count, uint8_t* out) {
    noteOverlap();
    if (uint32_t refused = mediaRefusal(lba, count, false)) return refused;
    uint32_t result = mediaCheck(lba, count);
    // On error the output buffer is left untouched.
    if (result == 0) store_.read(lba, count, out);
    return result;
}

uint32_t AtaDevice::mediaWrite(uint64_t lba, uint32_t count, const uint8_t* in) {
    noteOverlap();
    if (uint32_t refused = mediaRefusal(lba, count, true)) return refused;
    // Writes never use look-ahead; sectors before a failing one stay written.
    uint64_t t = spinUpNs() + timing_.access(lba, count, time_.nowNs(), false);
    uint32_t result = 0;
    size_t size = store_.sectorSize();
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        uint8_t e = sectorWrite(lba + i, in + i * size);
        if (e) result = systemErrorOf(e);
    }
    time_.serve(t);
    return result;
}

uint32_t AtaDevice::mediaVerify(uint64_t lba, uint32_t count) {
    noteOverlap();
    if (uint32_t refused = mediaRefusal(lba, count, false)) return refused;
    return mediaCheck(lba, count);
}

bool AtaDevice::execute(TaskFile& regs, uint8_t* data, uint32_t bytes, bool dataOut) {
    if (!onBus()) return false;
    noteOverlap();
    const uint8_t prevs[] = {regs.prevFeatures, regs.prevCount, regs.prevLbaLow, regs.prevLbaMid, regs.prevLbaHigh};
    const uint8_t curs[] = {regs.features, regs.count, regs.lbaLow, regs.lbaMid, regs.lbaHigh};
    // Let an earlier command finish first, as a host would wait for BSY to clear.
    for (int guard = 0; (status() & status::BSY) && guard < 100000; ++guard) {
    }
    if (status() & status::BSY) return false;
    // The previous bytes go first so that, after the current bytes shift them into prev_, each
    // register holds both halves; the device register comes last, then the command.
    for (uint16_t r = 1; r <= 5; ++r) writeRegister(r, prevs[r - 1]);
    for (uint16_t r = 1; r <= 5; ++r) writeRegister(r, curs[r - 1]);
    writeRegister(reg::Device, regs.device);
    writeCommand(regs.command);
    uint32_t moved = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        uint8_t s = status();
        if (!onBus()) return false;
        if (s & status::BSY) continue;
        if ((s & status::DRQ) && phase_ == Phase::DataIn) {
            uint16_t w = readData();
            // Words beyond the caller's buffer are read and dropped.
            if (data && moved + 1 < bytes + 1 && moved < bytes) {
                data[moved] = uint8_t(w);
                if (moved + 1 < bytes) data[moved + 1] = uint8_t(w >> 8);
            }
            moved += 2;
            continue;
        }
        if ((s & status::DRQ) && phase_ == Phase::DataOut) {
            uint16_t w = 0;
            // Without outgoing data the drive is fed zero words.
            if (data && dataOut && moved < bytes) w = uint16_t(data[moved] | (moved + 1 < bytes ? data[moved + 1] << 8 : 0));
            writeData(w);
            moved += 2;
            continue;
        }
        // A data phase without DRQ means the noDrq fault; the host would wait forever.
        if (phase_ == Phase::DataIn || phase_ == Phase::DataOut) return false; // DRQ never came
        regs.status = s;
        regs.error = error_;
        regs.count = cur_[1];
        regs.lbaLow = cur_[2];
        regs.lbaMid = cur_[3];
        regs.lbaHigh = cur_[4];
        regs.device = cur_[5];
        regs.prevCount = prev_[1];
        regs.prevLbaLow = prev_[2];
        regs.prevLbaMid = prev_[3];
        regs.prevLbaHigh = prev_[4];
        return true;
    }
    // The guard ran out, as happens when the drive is stuck busy.
    return false;
}

} // namespace korvane::sim
