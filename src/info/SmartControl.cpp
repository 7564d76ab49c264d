/*
 * Drives the SMART on/off, attribute autosave and self-test buttons of the SMART page, sending
 * each command through the PIO task file or the API path, chosen by the session's access mode.
 * Every handler first clears the break flag and holds the command bracket for its whole run. The
 * autosave, test and abort handlers press the SMART ON button before their own command, so SMART
 * is switched on and the passport re-read first. Failures are logged at level 4.
 */
#include "info/SmartControl.h"

#include "info/SmartSelfTests.h"

#include <algorithm>

namespace korvane::info {

using access::AccessMode;
using access::ApiAccess;

namespace {
// Values placed in the same register positions by every SMART command here, on both paths.
// kExecute goes in the features position and kAbort in the subcommand position.
constexpr uint8_t kSmart = 0xB0, kMid = 0x4F, kHigh = 0xC2, kDevice = 0xA0, kExecute = 0xD4, kAbort = 0x7F;
}

SmartControl::SmartControl(SmartControlContext context) : c_(std::move(context)) {
    auto& control = c_.page.control;
    control.SmartOnBtn.onClick = [this] { smartSwitch(true); };
    control.SmartOFFBtn.onClick = [this] { smartSwitch(false); };
    control.SmartAtsOnBtn.onClick = [this] { autosaveSwitch(true); };
    control.SmartAtsOFFBtn.onClick = [this] { autosaveSwitch(false); };
    auto& test = c_.page.test;
    test.SmScanBox.onChange = [this] { testChoiceChanged(); };
    test.RzBitBtn13.onClick = [this] { begin(); };
    test.RzBitBtn29.onClick = [this] { abort(); };
}

bool SmartControl::send(uint8_t features, uint8_t count, uint8_t lbaLow) {
    // PIO sends directly. The API path tries the SMART call first and falls back to the generic
    // ATA call only when that returns false.
    if (c_.session.accessMode == AccessMode::Pio)
        return c_.pio.sendNonDataCommand(features, count, lbaLow, kMid, kHigh, kDevice, kSmart);
    const uint8_t n = c_.session.apiDeviceNumber;
    return c_.api.apiSmartCommand(n, 0, features, count, lbaLow, kMid, kHigh, kDevice, kSmart) ||
           c_.api.apiAtaCommand(n, 0, ApiAccess::Direction::None, features, count, lbaLow, kMid, kHigh, kDevice,
                                kSmart);
}

void SmartControl::smartSwitch(bool on) {
    c_.commands.clearBreak();
    auto bracket = c_.commands.bracket();
    c_.log(on ? "SMART ON command" : "SMART OFF command", 0, 1);
    // Whatever the outcome, the passport is re-read with apply set, so the SMART row shows the
    // drive's current state.
    send(on ? 0xD8 : 0xD9, 0, 0);
    c_.passportReader.readPassport(false, true);
}

void SmartControl::autosaveSwitch(bool on) {
    c_.commands.clearBreak();
    auto bracket = c_.commands.bracket();
    c_.log(on ? "SMART Attribute Autosave ON command" : "SMART Attribute Autosave OFF command", 0, 1);
    // Switches SMART on before sending the autosave feature, with count 0xF1 for on or 0 for off.
    c_.page.control.SmartOnBtn.click();
    if (!send(0xD2, on ? 0xF1 : 0x00, 0)) c_.log("SMART Attribute Autosave command... Error!", 0, 4);
}

uint8_t SmartControl::chosenSubcommand() const {
    const auto& test = c_.page.test;
    // Clamped to the eight choices, so no selection (-1) picks choice 0.
    const size_t i = size_t(std::clamp(test.SmScanBox.itemIndex(), 0, 7));
    if (i == kVendorSpecificChoice) return uint8_t(test.SmVSTestEdit.value());
    return kSmartTestChoices[i].subcommand;
}

void SmartControl::testChoiceChanged() {
    auto& test = c_.page.test;
    // A no-selection index of -1 becomes a huge size_t here, so it takes the disabling path below.
    if (size_t(test.SmScanBox.itemIndex()) == kVendorSpecificChoice) {
        // The field keeps the last subcommand until the user types the vendor's own.
        test.SmVSTestEdit.setEnabled(true);
        test.SmVSTestEdit.setFocus();
        return;
    }
    test.SmVSTestEdit.setEnabled(false);
    test.SmVSTestEdit.setValue(chosenSubcommand());
}

void SmartControl::begin() {
    c_.commands.clearBreak();
    auto bracket = c_.commands.bracket();
    c_.reader.showTestPanel();
    c_.page.control.SmartOnBtn.click();
    auto& test = c_.page.test;
    const uint8_t v = chosenSubcommand();
    test.SmVSTestEdit.setValue(v);
    // The same clamp as chosenSubcommand keeps the table index in range.
    const std::string name = kSmartTestChoices[std::clamp(test.SmScanBox.itemIndex(), 0, 7)].logName;
    const std::string what = name + " SMART Test (" + std::to_string(v) + ")";
    c_.log("Starting " + what, 0, 1);
    if (c_.session.accessMode == AccessMode::Pio) {
        auto& pio = c_.pio;
        // Nothing is sent or logged if the drive never becomes ready.
        if (!pio.waitDriveReady()) return;
        // A captive test (bit 7) keeps the drive busy until it ends, and its outcome shows in the
        // test list. An off-line one is taken or refused at once: the error register means
        // something only once the drive is no longer busy.
        const bool captive = v & 0x80;
        const bool sent = pio.writeTaskFile28(kExecute, 0, v, kMid, kHigh, kDevice, kSmart);
        if (!sent || (!captive && (pio.waitNotBusy() == -1 || pio.readErrorIfAny() != 0))) c_.log(what + " error!", 0, 4);
        return;
    }
    // Reached only outside PIO mode: a non-ATA passport gets no test there.
    if (c_.passport.ScsiPassport) {
        c_.log("Non-ATA device unsupport SMART test's", 0, 4);
        return;
    }
    if (!send(kExecute, 0, v)) c_.log(what + " error!", 0, 4);
    // Waits two seconds after the command, whatever its outcome.
    c_.clock.sleepMs(2000);
}

void SmartControl::abort() {
    c_.commands.clearBreak();
    auto bracket = c_.commands.bracket();
    c_.reader.showTestPanel();
    if (c_.session.accessMode == AccessMode::Pio) c_.pio.driveReset();
    c_.page.control.SmartOnBtn.click();
    c_.page.test.SmVSTestEdit.setValue(kAbort);
    c_.log("Aborting offline SMART Test", 0, 0);
    bool ok;
    if (c_.session.accessMode == AccessMode::Pio) {
        ok = c_.pio.sendNonDataCommand(kExecute, 0, kAbort, kMid, kHigh, kDevice, kSmart);
    } else {
        std::array<uint8_t, 8> registers{};
        const bool carried = c_.api.apiIdePassThrough(0, kExecute, 0, kAbort, kMid, kHigh, kDevice, kSmart, registers);
        // Register 6 of the returned block is checked for the ERR bit. A pass-through that was not
        // carried or reported an error falls back to the generic ATA call.
        ok = (carried && !(registers[6] & platform::status::ERR)) ||
             c_.api.apiAtaCommand(c_.session.apiDeviceNumber, 0, ApiAccess::Direction::None, kExecute, 0, kAbort,
                                  kMid, kHigh, kDevice, kSmart);
    }
    if (!ok) c_.log("Error after command!", 0, 4);
    // Logged whether or not the abort succeeded.
    c_.log("Send abort SMART test command", 0, 1);
}

} // namespace korvane::info
