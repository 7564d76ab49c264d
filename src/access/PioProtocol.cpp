/*
 * Drives an ATA channel directly through port I/O. Every task-file write passes the write guard
 * first, and the waits poll status against the session's deadlines on the ATA clock. Sector data
 * moves through the data register with the session's read or write flag raised around each
 * transfer. Waits let UI events run only on the UI thread and give up once the session is closing;
 * the panel methods do nothing off the UI thread and cache the last register values so unchanged
 * bits are not repainted.
 */
#include "access/PioProtocol.h"

#include "access/ErrorText.h"
#include "access/TaskFile.h"

#include <cstdio>
#include <cstring>

namespace korvane::access {

namespace {
// Ready is DRDY without BSY and DRQ. DSC is obsolete and drives may clear it after a command that
// failed (41h): a test of it would take a drive with an error for one that does not answer.
constexpr uint8_t kReadyMask = status::BSY | status::DRDY | status::DRQ, kReadyPattern = status::DRDY;
constexpr form::Colour kFuchsia = 0xFF00FF;

// Always two upper-case digits: 5 gives "05", 0xA1 gives "A1".
std::string hex2(uint8_t v) {
    char t[4];
    std::snprintf(t, sizeof t, "%02X", v);
    return t;
}

// No padding: 0x170 gives "170", 0xD400 gives "D400".
std::string hexPort(uint16_t v) {
    char t[8];
    std::snprintf(t, sizeof t, "%X", v);
    return t;
}
} // namespace

PioProtocol::PioProtocol(platform::PortIo& ports, DriveSession& session, WriteGuard& guard, Timing& timing,
                         form::UiThread& ui, Panels panels, LogFn log)
    : ports_(ports), session_(session), guard_(guard), timing_(timing), ui_(ui), panels_(panels),
      log_(std::move(log)) {}

void PioProtocol::processEvents() {
    if (ui_.isUiThread()) ui_.processEvents();
}

// ------------------------------------------------------------------------------------------
// Waits: each takes the ATA clock once as its start; deadlines compare as signed 64-bit values.
// ------------------------------------------------------------------------------------------

int64_t PioProtocol::waitNotBusy() {
    // Returns the elapsed time in 100-microsecond units once BSY clears, 1 when the session is
    // closing, and -1 when bsyTimeout ATA-clock units pass first.
    int64_t start = int64_t(timing_.ataNow());
    int64_t deadline = start + session_.bsyTimeout;
    for (int64_t now = start; now < deadline; now = int64_t(timing_.ataNow())) {
        if (session_.closing) return 1;
        if (!(readStatus() & status::BSY)) {
            // A zero calibration is taken as one tick, so the result is then raw ticks instead of
            // a division by zero. Example: 30000 ticks elapsed at 300 ticks per 100 µs returns
            // 100, i.e. 10 ms.
            uint32_t per100us = timing_.state().ticksPer100us ? timing_.state().ticksPer100us : 1;
            return (int64_t(timing_.ataNow()) - start) / int64_t(per100us);
        }
        processEvents();
    }
    return -1;
}

bool PioProtocol::waitDataRequest() {
    // Spins on base+7 without letting events run; it gives up on timeout, on close, or as soon as
    // the drive shows ERR with BSY clear.
    int64_t deadline = int64_t(timing_.ataNow()) + session_.drqTimeout;
    while (int64_t(timing_.ataNow()) < deadline) {
        if (session_.closing) return false;
        const uint8_t s = ports_.inb(base(7));
        if (s & status::DRQ) return true;
        // A drive that ended the command with an error has no data to move.
        if ((s & (status::BSY | status::ERR)) == status::ERR) return false;
    }
    return false;
}

bool PioProtocol::waitDriveReady() {
    updateStatusPanel();
    // With ignoreDrdy, the device select, the polling and the echo test are all skipped, and the
    // drive counts as ready.
    if (session_.ignoreDrdy) return true;
    log_("Waiting of readiness...", 0, 1);
    selectDevice();
    int64_t deadline = int64_t(timing_.ataNow()) + session_.drdyTimeout;
    for (;;) {
        processEvents();
        uint8_t s = readStatus();
        updateStatusPanel();
        // The deadline is checked before the readiness test, so a status read after the deadline
        // is not accepted even when it shows ready.
        if (int64_t(timing_.ataNow()) > deadline || session_.closing) break;
        if ((s & kReadyMask) == kReadyPattern) {
            // A ready status is accepted only if the registers also keep values written to them;
            // otherwise the log names the base port as having no device.
            if (!registerEchoTest()) {
                // Without this line a caller that says nothing more leaves the wait unexplained.
                log_("Waiting of readiness... No device answers at port " + hexPort(session_.pioBasePort) + "h", 1, 4);
                return false;
            }
            log_("Waiting of readiness... Drive is ready", 1, 1);
            return true;
        }
    }
    log_("Waiting of readiness... Drive not ready!", 1, 4);
    // After the timeout, DRQ still set with BSY clear gets its own log line advising a reset; then
    // comes a 200 ms beep, subject to the sound settings.
    if (waitDataRequest() && !isBusy()) log_("[ATA protocol] DRQ!!! Press RESET or restart HDD!", 1, 4);
    speakerBeep(500, 200);
    return false;
}

bool PioProtocol::waitReadyBreakable(uint32_t ms) {
    int64_t start = int64_t(timing_.ataNow());
    // ms 0 means no deadline in practice. Otherwise ms is scaled to the ATA clock: counter ticks
    // when it is the TSC, else already milliseconds. For example, 50 ms at 2,000,000 ticks per ms
    // puts the deadline 100,000,000 ticks ahead.
    int64_t deadline = ms == 0 ? 0x0FFFFFFFFFFFFFFFll
                               : start + int64_t(ms) * (session_.ataClockIsTsc ? int64_t(timing_.state().ticksPerMs) : 1);
    while (int64_t(timing_.ataNow()) < deadline) {
        uint8_t s = readStatus();
        // Unlike waitDriveReady, this accepts a status with DRQ set and runs no echo test.
        if (!(s & status::BSY) && (s & status::DRDY)) return true;
        processEvents();
        // The break needs both flags: breakRequested alone, which the session starts with, does
        // not end the wait.
        if (session_.breakRequested && session_.breakLoopsEnabled) return false;
        if (session_.closing) return false;
    }
    return false;
}

bool PioProtocol::isBusy() { return readStatus() & status::BSY; }

bool PioProtocol::answersAfterTransfer() { return (readStatus() & (status::BSY | status::DRDY)) == status::DRDY; }

bool PioProtocol::isReady() { return (readStatus() & (status::BSY | status::DRDY)) == status::DRDY; }

bool PioProtocol::isNotReady() {
    // A write fault makes the drive not ready even with DRDY set; DSC and the other bits outside
    // the mask do not matter.
    return (readStatus() & (status::BSY | status::DRDY | status::WRF)) != status::DRDY;
}

bool PioProtocol::commandFailed() { return (readStatus() & (status::BSY | status::ERR)) == status::ERR; }

// ------------------------------------------------------------------------------------------
// Registers and commands
// ------------------------------------------------------------------------------------------

void PioProtocol::selectDevice() {
    uint8_t d = ports_.inb(base(6));
    // Only bit 4 of the device register is replaced, by the session's select bit; the other bits
    // keep what the register read back.
    ports_.outb(base(6), uint8_t((d & 0xEF) | session_.deviceSelectBit));
}

uint8_t PioProtocol::readErrorIfAny() {
    selectDevice();
    // The error register is read only when status shows ERR, so 0 means no error rather than a
    // cleared register.
    if (!(readStatus() & status::ERR)) return 0;
    return ports_.inb(base(1));
}

bool PioProtocol::writeTaskFile28(uint8_t features, uint8_t count, uint8_t lbaLow, uint8_t lbaMid, uint8_t lbaHigh,
                                  uint8_t device, uint8_t command) {
    if (!guard_.allowPioTaskFile(platform::TaskFile::of(features, count, lbaLow, lbaMid, lbaHigh, device, command), false))
        return false;
    // The caller's bit 4 is dropped in favour of the session's select bit. The device register
    // goes first and the command byte last, since writing the command starts it.
    ports_.outb(base(6), uint8_t((device & 0xEF) | session_.deviceSelectBit));
    ports_.outb(base(1), features);
    ports_.outb(base(2), count);
    ports_.outb(base(3), lbaLow);
    ports_.outb(base(4), lbaMid);
    ports_.outb(base(5), lbaHigh);
    ports_.outb(base(7), command);
    return true;
}

bool PioProtocol::writeTaskFile48(uint16_t features, uint16_t count, uint16_t lbaLow, uint16_t lbaMid,
                                  uint16_t lbaHigh, uint8_t device, uint8_t command) {
    // The guard sees the whole 48-bit set: the low bytes in the current fields and the high bytes
    // in the prev fields.
    platform::TaskFile tf = platform::TaskFile::of(uint8_t(features), uint8_t(count), uint8_t(lbaLow),
                                                   uint8_t(lbaMid), uint8_t(lbaHigh), device, command);
    tf.prevFeatures = uint8_t(features >> 8);
    tf.prevCount = uint8_t(count >> 8);
    tf.prevLbaLow = uint8_t(lbaLow >> 8);
    tf.prevLbaMid = uint8_t(lbaMid >> 8);
    tf.prevLbaHigh = uint8_t(lbaHigh >> 8);
    if (!guard_.allowPioTaskFile(tf, true)) return false;
    ports_.outb(base(6), uint8_t((device & 0xEF) | session_.deviceSelectBit));
    const uint16_t pairs[5] = {features, count, lbaLow, lbaMid, lbaHigh};
    // Each register takes its high byte first and then its low byte, so the second write leaves
    // the low byte current and the high byte as the previous one.
    for (int i = 0; i < 5; ++i) ports_.outb(base(uint16_t(1 + i)), uint8_t(pairs[i] >> 8));
    for (int i = 0; i < 5; ++i) ports_.outb(base(uint16_t(1 + i)), uint8_t(pairs[i]));
    ports_.outb(base(7), command);
    return true;
}

bool PioProtocol::writeTaskFile(const platform::TaskFile& tf, bool ext) {
    if (!ext) return writeTaskFile28(tf.features, tf.count, tf.lbaLow, tf.lbaMid, tf.lbaHigh, tf.device, tf.command);
    // Example: prevCount 01h and count 00h make the count pair 0100h, i.e. 256 sectors.
    auto pair = [](uint8_t prev, uint8_t cur) { return uint16_t(prev << 8 | cur); };
    return writeTaskFile48(pair(tf.prevFeatures, tf.features), pair(tf.prevCount, tf.count), pair(tf.prevLbaLow, tf.lbaLow),
                    pair(tf.prevLbaMid, tf.lbaMid), pair(tf.prevLbaHigh, tf.lbaHigh), tf.device, tf.command);
}

bool PioProtocol::sendNonDataCommand(const platform::TaskFile& tf) {
    return sendNonDataCommand(tf.features, tf.count, tf.lbaLow, tf.lbaMid, tf.lbaHigh, tf.device, tf.command);
}

void PioProtocol::lba48Pairs(uint64_t lba, uint16_t& low, uint16_t& mid, uint16_t& high) {
    // Example: LBA 0123456789ABh gives low 45ABh, mid 2389h and high 0167h.
    low = uint16_t(((lba >> 24) & 0xFF) << 8 | (lba & 0xFF));
    mid = uint16_t(((lba >> 32) & 0xFF) << 8 | ((lba >> 8) & 0xFF));
    high = uint16_t(((lba >> 40) & 0xFF) << 8 | ((lba >> 16) & 0xFF));
}

uint64_t PioProtocol::readTaskFileLba() {
    // For 28-bit addressing, bits 24-27 come from the low nibble of the device register.
    if (!session_.lba48)
        return uint64_t(ports_.inb(base(3))) | uint64_t(ports_.inb(base(4))) << 8 |
               uint64_t(ports_.inb(base(5))) << 16 | uint64_t(ports_.inb(base(6)) & 0x0F) << 24;
    uint64_t low = uint64_t(ports_.inb(base(3))) | uint64_t(ports_.inb(base(4))) << 8 |
                   uint64_t(ports_.inb(base(5))) << 16;
    // 80h on the alternate port makes the LBA registers read back their previous, high-order
    // bytes; 00h restores the current ones before returning.
    ports_.outb(session_.pioAltPort, 0x80);
    uint64_t high = uint64_t(ports_.inb(base(3))) | uint64_t(ports_.inb(base(4))) << 8 |
                    uint64_t(ports_.inb(base(5))) << 16;
    ports_.outb(session_.pioAltPort, 0x00);
    return low | high << 24;
}

bool PioProtocol::sendNonDataCommand(uint8_t features, uint8_t count, uint8_t lbaLow, uint8_t lbaMid,
                                     uint8_t lbaHigh, uint8_t device, uint8_t command) {
    // The first wait lets a still-busy drive finish before the new task file is written, and the
    // second waits for this command to complete. A guard refusal or either timeout returns false,
    // and success also requires no ERR.
    if (waitNotBusy() == -1) return false;
    if (!writeTaskFile28(features, count, lbaLow, lbaMid, lbaHigh, device, command)) return false;
    if (waitNotBusy() == -1) return false;
    return readErrorIfAny() == 0;
}

void PioProtocol::softReset() {
    if (session_.accessMode != AccessMode::Pio) return;
    // Sets the reset bit on the device control port and clears it after 1 ms; sessions not in PIO
    // mode are left untouched.
    ports_.outb(session_.pioAltPort, 0x04);
    timing_.clock().sleepMs(1);
    ports_.outb(session_.pioAltPort, 0x00);
}

bool PioProtocol::driveReset() {
    if (session_.accessMode != AccessMode::Pio) return false;
    log_("Drive reset...", 0, 1);
    processEvents();
    softReset();
    // A slave gets an extra 500 ms after the reset before it is selected and polled.
    if (session_.deviceSelectBit) timing_.clock().sleepMs(500);
    selectDevice();
    if (waitNotBusy() == -1) {
        log_("Drive reset... timeout", 1, 4);
        return false;
    }
    uint8_t e = readErrorIfAny();
    if (e != 0) {
        log_(errorText(e), 1, 4);
        return false;
    }
    log_("Reset OK", 1, 1);
    return true;
}

bool PioProtocol::registerEchoTest() {
    if (session_.ignoreDrdy) return true;
    auto& clock = timing_.clock();
    // Two registers get different patterns, with short sleeps between each write and its read;
    // both must read back unchanged.
    ports_.outb(base(2), 0x55);
    clock.sleepMs(3);
    bool first = ports_.inb(base(2)) == 0x55;
    clock.sleepMs(4);
    ports_.outb(base(3), 0xAA);
    clock.sleepMs(5);
    bool second = ports_.inb(base(3)) == 0xAA;
    return first && second;
}

// ------------------------------------------------------------------------------------------
// Data phase: one string transfer a sector
// ------------------------------------------------------------------------------------------

bool PioProtocol::readSectorInto(uint16_t* words) {
    session_.readActive = true;
    // 256 words make one 512-byte sector. readActive stays raised through the completion wait, and
    // the result is false on a BSY timeout or any ERR.
    ports_.insw(base(0), words, 256);
    bool ok = waitNotBusy() != -1 && readErrorIfAny() == 0;
    session_.readActive = false;
    return ok;
}

bool PioProtocol::pioReadSector() { return readSectorInto(session_.buffers.sectorBuffer); }

bool PioProtocol::pioReadSector2() {
    // The second buffer is bytes: the words arrive in a word buffer and are copied, not aliased.
    uint16_t words[256];
    // The words are copied even when the read failed, so sectorBuffer2 then holds whatever the
    // port returned.
    bool ok = readSectorInto(words);
    std::memcpy(session_.buffers.sectorBuffer2, words, sizeof words);
    return ok;
}

bool PioProtocol::pioWriteSector() {
    session_.writeActive = true;
    ports_.outsw(base(0), session_.buffers.sectorBuffer, 256);
    bool ok = waitNotBusy() != -1 && readErrorIfAny() == 0;
    session_.writeActive = false;
    return ok;
}

void PioProtocol::pioReadSector32() {
    session_.readActive = true;
    // 128 double words make one 512-byte sector; no completion wait or error check follows, so
    // testing status is left to the caller.
    ports_.insd(base(0), session_.buffers.dwordBuffer, 128);
    session_.readActive = false;
}

void PioProtocol::pioWriteSector32() {
    session_.writeActive = true;
    ports_.outsd(base(0), session_.buffers.dwordBuffer, 128);
    session_.writeActive = false;
}

void PioProtocol::pioReadWords(uint16_t* words, size_t count) {
    session_.readActive = true;
    ports_.insw(base(0), words, count);
    session_.readActive = false;
}

void PioProtocol::pioWriteWords(const uint16_t* words, size_t count) {
    session_.writeActive = true;
    ports_.outsw(base(0), words, count);
    session_.writeActive = false;
}

// ------------------------------------------------------------------------------------------
// The register panel
// ------------------------------------------------------------------------------------------

void PioProtocol::updateStatusPanel() {
    // A worker's waits leave the panel to the UI thread's indicator timer.
    if (!ui_.isUiThread()) return;
    auto& reg = panels_.registers;
    uint8_t s = ports_.inb(session_.pioAltPort);
    auto lamp = [&](size_t i, bool on, form::Colour colour) {
        reg.status[i].shape.setColour(on ? colour : form::colours::Black);
    };
    // A changed status repaints the status lamps. The error register is read only when the status
    // is unchanged and not busy, so the error labels lag the status by at least one call.
    if (s != lastStatus_) {
        lastStatus_ = s;
        reg.StatusRegLabel.setCaption(hex2(s));
        if (s & status::BSY) {
            // While busy the other bits mean nothing: only BUSY, DRQ and ERR repaint.
            busyLamp_ = true;
            lamp(0, true, form::colours::Lime);
            // Lamps run from BSY at index 0 to ERR at index 7, following the status bits from high
            // to low; while busy, DRQ and ERR are forced dark whatever their bits say.
            lamp(4, false, 0);
            lamp(7, false, 0);
            return;
        }
        busyLamp_ = false;
        lamp(0, false, 0);
        lamp(1, s & status::DRDY, form::colours::Blue);
        lamp(2, s & status::WRF, form::colours::Red);
        lamp(3, s & status::DSC, form::colours::Blue);
        lamp(4, s & status::DRQ, kFuchsia);
        reg.status[5].label.setFontColour((s & status::CORR) ? form::colours::Blue : form::colours::White);
        reg.status[6].label.setFontColour((s & status::IDX) ? form::colours::Yellow : form::colours::White);
        lamp(7, s & status::ERR, form::colours::Red);
        return;
    }
    if (s & status::BSY) return;
    uint8_t e = ports_.inb(base(1));
    if (e == lastError_) return;
    lastError_ = e;
    reg.ErrorRegLabel.setCaption(hex2(e));
    // The error labels in panel order: each turns red when its bit is set and grey otherwise.
    const uint8_t bits[6] = {error::BBK, error::UNC, error::IDNF, error::ABRT, error::T0NF, error::AMNF};
    for (size_t i = 0; i < 6; ++i)
        reg.error[i].label.setFontColour((e & bits[i]) ? form::colours::Red : form::colours::Grey);
}

void PioProtocol::dimStatusPanel() {
    if (!ui_.isUiThread()) return;
    // The cached values are not reset, so the next update repaints only what changed since the
    // last reading.
    for (auto& l : panels_.registers.status) {
        l.shape.setColour(form::colours::Black);
        l.label.setFontColour(form::colours::Grey);
    }
    for (auto& l : panels_.registers.error) l.label.setFontColour(form::colours::Grey);
}

void PioProtocol::lightStatusPanel() {
    if (!ui_.isUiThread()) return;
    for (auto& l : panels_.registers.status) l.label.setFontColour(form::colours::White);
    // Zeroing the caches makes the next update repaint any nonzero status or error value, even if
    // the drive has not changed.
    lastStatus_ = lastError_ = 0;
}

void PioProtocol::updateRegisterMonitor() {
    // Registers are not read while BSY is set, so the window keeps its last values during a
    // command; offsets 1 to 7 fill R[0] to R[6].
    if (!ui_.isUiThread() || !panels_.registryMonitor.visible() || isBusy()) return;
    for (uint16_t r = 1; r <= 7; ++r) panels_.registryMonitor.R[r - 1].setCaption(hex2(ports_.inb(base(r))));
}

// ------------------------------------------------------------------------------------------
// Other ports
// ------------------------------------------------------------------------------------------

void PioProtocol::powerProbe() {
    // The limit works out to FFE9h, so for example a base of FFF0h skips the probe.
    if (!ui_.isUiThread() || session_.pioBasePort > 0xFFFF - 0x16) return; // base + 16h would wrap
    uint8_t v = ports_.inb(base(0x16));
    // A zero byte from base+16h paints the button red, and any other value paints it yellow.
    panels_.powerButton.setFontColour(v == 0 ? form::colours::Red : form::colours::Yellow);
}

void PioProtocol::speakerBeep(uint16_t divisor, uint32_t ms) {
    processEvents();
    // There is no sound on the NT family until the port driver is ready, nor when sound is off;
    // events run first either way.
    if (session_.ntFamily && !session_.portDriverReady) return;
    if (!session_.soundEnabled) return;
    ports_.outb(0x43, 0xB6);
    // The divisor goes out low byte first, then high, to the same port. Port 61h is read first and
    // its exact prior value is written back after ms, so only its two low bits change for the
    // beep.
    ports_.outb(0x42, uint8_t(divisor));
    ports_.outb(0x42, uint8_t(divisor >> 8));
    uint8_t before = ports_.inb(0x61);
    ports_.outb(0x61, uint8_t(before | 0x03));
    timing_.clock().sleepMs(ms);
    ports_.outb(0x61, before);
}

void PioProtocol::bell() {
    if (!session_.bellEnabled) return;
    // Five 70 ms tones with divisors from 300 to 700. Each passes through speakerBeep, so the bell
    // needs the sound switch as well as its own.
    for (uint16_t divisor : {300, 400, 500, 600, 700}) speakerBeep(divisor, 70);
}

uint32_t PioProtocol::pciConfigRead(uint8_t bus, uint8_t device, uint8_t function, uint8_t reg) {
    // reg is rounded down to a multiple of four, so reg 13h reads the double word at 10h. Bus,
    // device and function fill bits 16-23, 11-15 and 8-10, and bit 31 is set.
    ports_.outd(0xCF8, 0x80000000u | uint32_t(bus) << 16 | uint32_t(device) << 11 | uint32_t(function) << 8 |
                           (reg & 0xFCu));
    return ports_.ind(0xCFC);
}

} // namespace korvane::access
