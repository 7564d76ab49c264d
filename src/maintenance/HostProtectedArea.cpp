/*
 * Reads and sets a drive's addressable size through the ATA READ NATIVE MAX ADDRESS and SET MAX
 * ADDRESS commands, driven by the group's buttons and track bar. The native size read from the
 * drive is kept in the shared HpaState; the track bar picks a target size between zero and that
 * native size, and L1 shows it as sectors or, with the Mb box checked, as whole MiB. Setting a
 * size reads the native maximum again right before SET MAX, then rereads the passport, and copies
 * the new last address into the scan and seek end fields. Each new passport moves the track bar to
 * the size the drive now reports.
 */
#include "maintenance/HostProtectedArea.h"

#include "access/ErrorText.h"
#include "access/SizeParse.h"

namespace korvane::maintenance {

namespace {
// ATA opcodes for READ NATIVE MAX ADDRESS and SET MAX ADDRESS, and the error register value that
// setMaxSize reports as a wrong address rather than as a general failure.
constexpr uint8_t kReadNativeMax = 0xF8, kSetMax = 0xF9, kIdnf = 0x10;
// The track bar has 400 positions. The last one stands for the exact native size, not 400 × step,
// so rounding never cuts off the top sectors.
constexpr int kTrackSteps = 400;
// The largest address a 28-bit SET MAX can carry. Without lba48, larger sizes are clamped to it.
constexpr int64_t kMax28 = 0x0FFFFFFF;
} // namespace

HostProtectedArea::HostProtectedArea(HostProtectedAreaContext context) : c_(std::move(context)) {
    c_.group.NHPABtn.onClick = [this] { readNativeSize(); };
    c_.group.HpaBtn.onClick = [this] { setMaxSize(); };
    c_.group.HpaTrack.onChange = [this] { trackChanged(); };
}

void HostProtectedArea::subscribeTo(info::PassportSubscribers& subscribers) {
    subscribers.subscribe([this](const info::DrivePassport&) { passportArrived(); });
}

void HostProtectedArea::showSize(int64_t sectors) {
    // A session without a sectors-per-MiB value falls back to 2048. For example, 4,194,304 sectors
    // with the Mb box checked are shown as "2048 Mb". The division truncates.
    const uint32_t perMiB = c_.session.sectorsPerMiB ? c_.session.sectorsPerMiB : 2048;
    c_.group.L1.setText(c_.group.HpaMbBox.checked() ? std::to_string(sectors / int64_t(perMiB)) + " Mb"
                                                    : std::to_string(sectors));
}

// READ NATIVE MAX ADDRESS (27h in 48-bit mode): the drive's last native address.
bool HostProtectedArea::readNativeMax(uint64_t& lba) {
    c_.commands.issueSectorCommand(nullptr, 0, kReadNativeMax, 0);
    // The task file holds a valid address only when the drive leaves busy with a zero error
    // register, so any other outcome returns false and leaves lba untouched.
    if (c_.pio.waitNotBusy() == -1 || c_.pio.readErrorIfAny() != 0) return false;
    lba = c_.pio.readTaskFileLba();
    return true;
}

std::optional<int64_t> HostProtectedArea::readNativeSize() {
    auto bracket = c_.commands.bracket();
    if (!c_.pio.waitDriveReady()) return std::nullopt;
    c_.log("Get native size...", 1, 1);
    c_.commands.clearBreak();
    uint64_t lba = 0;
    if (!readNativeMax(lba)) {
        c_.log("Get native size... command aborted", 1, 4);
        return std::nullopt;
    }
    auto& hpa = c_.hpa;
    // The drive reports its last address, so the sector count is one more. A last LBA of 999,999
    // gives 1,000,000 sectors.
    hpa.NativeSize = int64_t(lba + 1);
    const uint32_t perMiB = c_.session.sectorsPerMiB ? c_.session.sectorsPerMiB : 2048;
    c_.log("Get native size...OK, " + std::to_string(hpa.NativeSize) + " LBAs (" +
               std::to_string(hpa.NativeSize / int64_t(perMiB)) + " Mb)",
           1, 1);
    // A fresh read resets the target to the full native size and moves the track bar to its last
    // position to match.
    hpa.HpaTargetSize = hpa.NativeSize;
    c_.group.HpaTrack.setPosition(kTrackSteps);
    showSize(hpa.HpaTargetSize);
    return hpa.NativeSize;
}

bool HostProtectedArea::setMaxFailure() {
    uint8_t e = c_.pio.readErrorIfAny();
    c_.log("HPA Error! " + (e == 0 ? std::string(" Timeout") : access::errorText(e)) +
               ". Press 'EXT Passport' key and try again, or else try restart HDD",
           0, 4);
    return false;
}

bool HostProtectedArea::setMaxSize() {
    auto bracket = c_.commands.bracket();
    if (!c_.pio.waitDriveReady()) return false;
    const bool temporary = c_.group.HPATpChk.checked();
    auto parsed = access::parseSizeValue(c_.group.L1.text(), c_.session.maxLba, c_.session.sectorsPerMiB);
    if (!parsed) {
        c_.dialogs.messageBox(access::sizeConversionError(c_.group.L1.text()), "Error", form::MessageType::Error,
                              form::MessageButtons::Ok);
        return false;
    }
    // Only a permanent change is refused in non-destructive mode. A temporary one is allowed
    // because the drive drops it at power-off.
    if (!temporary && c_.nonDestructiveOnly && c_.nonDestructiveOnly()) {
        c_.log("Only non-destructive functions are allowed (Setup): a permanent size is not set", 0, 4);
        return false;
    }
    if (driveTestRunning && driveTestRunning()) {
        c_.log("HPA: the scan or the seek test is running on the drive; stop it before its size changes", 0, 4);
        return false;
    }
    int64_t size = *parsed;
    // The parsed value is written back, so L1 always ends up in sectors, even when it was typed in
    // another form.
    c_.group.L1.setText(std::to_string(size));
    const uint32_t perMiB = c_.session.sectorsPerMiB ? c_.session.sectorsPerMiB : 2048;
    c_.log("Set HPA Command, Max LBA=" + std::to_string(size) + " (" + std::to_string(size / int64_t(perMiB)) +
               " Mb), " + (temporary ? "temporarily" : "permanent"),
           1, 1);
    if (!c_.session.lba48 && size > kMax28) size = kMax28;
    // A clamped or parsed size of zero or below cannot be sent as a last address of size−1.
    if (size <= 0) {
        // No drive has a last address below 0: nothing is sent.
        c_.log("HPA error! Wrong LBA parameters or need power-restart!", 0, 4);
        return false;
    }
    const access::WritePermit permit = access::WritePermit::size(c_.guard.selected(), "host protected area");
    const std::string question = "Set the size of " + permit.target.text() + " to " + std::to_string(size) +
                                 " sectors" + (temporary ? " until power-off?" : " permanently?");
    if (c_.dialogs.messageBox(question, "Set HPA", form::MessageType::Warning, form::MessageButtons::YesNo) !=
        form::Answer::Yes) {
        c_.log("HPA: the size is not changed", 1, 1);
        return false;
    }
    // The write permit is held only while the READ NATIVE MAX and SET MAX pair is sent. It is
    // released as soon as SET MAX has gone out.
    auto lease = c_.guard.grant(permit);
    // SET MAX must follow READ NATIVE MAX immediately.
    uint64_t native = 0;
    if (!readNativeMax(native)) return setMaxFailure();
    // Before SET MAX goes out, the drive must again be idle with no error left over from READ
    // NATIVE MAX.
    if (c_.pio.waitNotBusy() == -1 || c_.pio.readErrorIfAny() != 0 || c_.pio.waitNotBusy() == -1)
        return setMaxFailure();
    // A refused command was never sent: its error register says nothing about it.
    if (!c_.commands.issueSectorCommand(nullptr, temporary ? 0 : 1, kSetMax, uint64_t(size - 1))) return false;
    lease.release();
    if (c_.pio.waitNotBusy() == -1) return setMaxFailure();
    uint8_t e = c_.pio.readErrorIfAny();
    // An IDNF error means the drive rejected the address. It gets its own message instead of the
    // generic failure text.
    if (e == kIdnf) {
        c_.log("HPA error! Wrong LBA parameters or need power-restart!", 0, 4);
        return false;
    }
    if (e != 0) return setMaxFailure();
    // The passport is reread with the extended flag taken from the group's checkbox. The reader's
    // own setting is restored afterwards, so other readers keep their choice.
    if (c_.pio.waitNotBusy() != -1) {
        bool wasExtended = c_.passportReader.extendedPassport;
        c_.passportReader.extendedPassport = c_.group.HpaExtpassChk.checked();
        c_.passportReader.readPassport(false, true);
        c_.passportReader.extendedPassport = wasExtended;
    }
    // The scan and seek ranges are made to end at the new last address.
    c_.scanEndLba.setText(std::to_string(size - 1));
    c_.seekEndLba.setText(std::to_string(size - 1));
    return true;
}

void HostProtectedArea::trackChanged() {
    auto& hpa = c_.hpa;
    const int p = c_.group.HpaTrack.position();
    // The target is position × HpaStep, except at the last position, which gives the exact native
    // size. For example, with HpaStep 2500, position 200 gives 500,000 sectors.
    hpa.HpaTargetSize = p == kTrackSteps ? hpa.NativeSize : int64_t(p) * hpa.HpaStep;
    showSize(hpa.HpaTargetSize);
}

void HostProtectedArea::passportArrived() {
    auto& hpa = c_.hpa;
    const int64_t maxLba = int64_t(c_.session.maxLba);
    // A reported maximum below the native size means part of the drive is hidden. The track bar is
    // moved back by the hidden part in steps: with native 1,000,000, maxLba 900,000 and step 2500,
    // it lands at 400 − 40 = 360.
    if (hpa.NativeSize > maxLba) {
        hpa.HpaTargetSize = maxLba;
        if (hpa.HpaStep > 0)
            c_.group.HpaTrack.setPosition(int(kTrackSteps - (hpa.NativeSize - maxLba) / hpa.HpaStep));
        showSize(maxLba);
    } else {
        hpa.HpaTargetSize = hpa.NativeSize;
        c_.group.HpaTrack.setPosition(kTrackSteps);
    }
}

} // namespace korvane::maintenance
