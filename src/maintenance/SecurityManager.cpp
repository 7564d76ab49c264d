/*
 * Runs the ATA security commands for setting a password, unlocking and disabling it, and the
 * security erase, through either the PIO task file or, for USB-mode drives, the API pass-through.
 * buildBlock fills the session's 512-byte sector buffer with control bits and a 32-byte password
 * taken from the edit box or from a file. sendPio writes that buffer after the command's data
 * request, and sendUsb copies it into the API buffer, so the block must be built before either
 * send. Every operation refreshes the passport first and judges its result from the passport
 * afterwards. Destructive steps need a confirmation and a write-guard lease, which stays in
 * leases_ until the operation's LeaseScope ends.
 */
#include "maintenance/SecurityManager.h"

#include "access/ErrorText.h"
#include "platform/SmallFile.h"

#include <cstring>
#include <filesystem>

namespace korvane::maintenance {

using access::AccessMode;

namespace {
// A password is never written to the log or its file: the line says that one was sent.
constexpr const char* kHiddenPassword = "\"********\"";
const char* kUsbLockWarning =
    "Вы собираетесь установить аппаратный пароль на накопитель! В случае утери пароля Вы потеряете доступ к "
    "хранимой на нём информации. При нажатии 'No' - пароль не будет установлен.\r\n\r\nYou want to set a hardware "
    "password to drive! If you lose this password, you will lose access to the information stored on it. If you "
    "click \"No\", the password will not be set.";

// Guard flag held for the length of a scope.
struct Guarded {
    // Reentrancy guard over a shared flag that is true while no operation runs. Entering clears
    // the flag and leaving sets it again. When the flag is already false, entered is false, the
    // flag stays untouched, and the caller must give up.
    bool& flag;
    bool entered;
    explicit Guarded(bool& f) : flag(f), entered(f) {
        if (entered) flag = false;
    }
    ~Guarded() {
        if (entered) flag = true;
    }
};
} // namespace

SecurityManager::SecurityManager(SecurityManagerContext context) : c_(std::move(context)) {
    auto& g = c_.group;
    g.LockBtn.onClick = [this] { lock(); };
    g.UnlockBtn.onClick = [this] { unlock(); };
    g.PwdEraseBtn.onClick = [this] { erase(); };
    g.FilePwdBtn.onClick = [this] { choosePasswordFile(); };
    // Unchecking the box during an erase wait clears beep_, which ends the wait loop in erase when
    // a bell was asked for.
    g.EraseBeepChk.onClick = [this] { beep_ = c_.group.EraseBeepChk.checked(); };
    // A security level only applies to a USER password (index 1), so the level choice is enabled
    // only then.
    g.PwdTypeGrp.onClick = [this] { c_.group.PwdLevGrp.setEnabled(c_.group.PwdTypeGrp.itemIndex() == 1); };
}

void SecurityManager::subscribeTo(info::PassportSubscribers& subscribers) {
    subscribers.subscribe([this](const info::DrivePassport&) { updateGroupState(); });
}

void SecurityManager::updateGroupState() {
    auto& box = c_.group.SecurityBox;
    // PIO access always allows the group. API access allows it only for a drive whose passport
    // reports USB mode. The erase button additionally needs PIO access and non-destructive mode
    // turned off.
    const bool pio = c_.session.accessMode == AccessMode::Pio;
    if (pio) {
        box.setCaption(" Security manager ");
        box.setEnabled(true);
    } else if (c_.passport.UsbMode) {
        box.setCaption(" Security manager: USB-mode ");
        box.setEnabled(true);
    } else {
        box.setCaption(" Security manager (disabled in API) ");
        box.setEnabled(false);
    }
    c_.group.FilePwdBtn.setEnabled(box.enabled());
    c_.group.PwdEraseBtn.setEnabled(pio && !c_.nonDestructive.checked());
}

void SecurityManager::pause(uint32_t ms) { c_.clock.sleepMs(ms); }

void SecurityManager::settle(uint32_t ms) {
    // Pending UI events are handled only on the UI thread, so the window stays responsive during
    // the pause. The sleep happens on any thread.
    if (c_.ui.isUiThread()) c_.ui.processEvents();
    pause(ms);
}

bool SecurityManager::refreshPassport() { return c_.passportReader.readPassport(false, true); }

bool SecurityManager::confirm(const std::string& text) {
    return c_.dialogs.messageBox(text, "Warning", form::MessageType::Warning, form::MessageButtons::YesNo) ==
           form::Answer::Yes;
}

// ------------------------------------------------------------------------------------------
// The block
// ------------------------------------------------------------------------------------------

bool SecurityManager::buildBlock(bool forErase) {
    auto& g = c_.group;
    uint8_t* block = c_.session.buffers.sectorBytes();
    // The whole sector is zeroed first, so a password shorter than 32 bytes is padded with zeros
    // and unused fields stay zero.
    std::memset(block, 0, 512);
    const bool master = g.PwdTypeGrp.itemIndex() == 0;
    const bool maximum = g.PwdLevGrp.itemIndex() == 1;
    // Byte 0: bit 0 marks a MASTER password, and bit 1 asks for enhanced erase, but only when
    // building for an erase with enhancedErase set. Byte 1: bit 0 selects the MAXIMUM level.
    block[0] = uint8_t((master ? 0x01 : 0x00) | (forErase && enhancedErase ? 0x02 : 0x00));
    block[1] = maximum ? 0x01 : 0x00;
    const std::string type = master ? ". Type: MASTER" : std::string(". Type: USER, level: ") + (maximum ? "MAXIMUM" : "HIGH");
    const std::string text = g.PwdEdit.text();
    // Text starting with "file: " names a file whose first 32 bytes are the password. Files
    // shorter than 32 bytes are rejected.
    if (text.rfind("file: ", 0) == 0) {
        const std::string name = text.substr(6);
        // A bare name is the file chosen with "F": it is looked for in that file's folder.
        std::filesystem::path path(name);
        if (path.is_relative() && !passwordFileDir_.empty()) path = std::filesystem::path(passwordFileDir_) / path;
        auto bytes = platform::readRegularFile(path.string(), 32);
        if (!bytes) {
            c_.log("File error!", 0, 4);
            return false;
        }
        if (bytes->size() < 32) {
            c_.log("File has incorrect length!", 0, 4);
            return false;
        }
        // The edit box is reduced to the bare file name. The next build then finds the file
        // through passwordFileDir_.
        g.PwdEdit.setText("file: " + std::filesystem::path(name).filename().string());
        std::memcpy(block + 2, bytes->data(), 32);
        // The log shows only the file name, never the file's bytes.
        c_.log("Send password from file: " + name + type, 1, 1);
        return true;
    }
    // Typed text longer than 32 bytes is cut at 32. Bytes 2 to 33 hold the password.
    std::memcpy(block + 2, text.data(), std::min<size_t>(text.size(), 32));
    c_.log(std::string("Send password: ") + kHiddenPassword + type, 1, 1);
    return true;
}

void SecurityManager::choosePasswordFile() {
    auto file = c_.dialogs.openFile("Open password file",
                                    "All files (*.*)|*.*|BIN files (*.bin)|*.bin|Text files (*.txt)|*.txt|"
                                    "INI files (*.ini)|*.ini|Log files (*.log)|*.log|Data files (*.dat)|*.dat|"
                                    "Master boot record (*.mbr)|*.mbr",
                                    "");
    if (!file) return;
    auto bytes = platform::readRegularFile(*file, 32);
    if (!bytes) {
        c_.log("Open file: " + *file + " - Error", 1, 4);
        return;
    }
    // The length is checked when the file is chosen, so a short file is reported at once rather
    // than at send time.
    if (bytes->size() < 32) {
        c_.log("File has incorrect length!", 0, 4);
        return;
    }
    c_.log("Open file: " + *file, 0, 1);
    std::filesystem::path chosen(*file);
    // The folder is remembered so buildBlock can resolve the bare name it puts in the edit box.
    passwordFileDir_ = chosen.parent_path().string();
    c_.group.PwdEdit.setText("file: " + chosen.filename().string());
}

// ------------------------------------------------------------------------------------------
// Sending
// ------------------------------------------------------------------------------------------

SecurityManager::Sent SecurityManager::sendPio(uint8_t command) {
    // The command is issued first. The block is built only after the drive asks for data, so each
    // Sent value tells which stage failed. BlockFailed leaves the drive waiting for a sector that
    // never came.
    if (!c_.pio.sendNonDataCommand(0, 0, 0, 0, 0, 0xA0, command)) return Sent::CommandFailed;
    if (c_.pio.waitNotBusy() == -1 || !c_.pio.waitDataRequest()) return Sent::NoDataPhase;
    if (!buildBlock()) return Sent::BlockFailed;
    return c_.pio.pioWriteSector() ? Sent::Ok : Sent::WriteFailed;
}

bool SecurityManager::sendUsb(uint8_t command) {
    auto& data = c_.api.apiDataBuffer();
    // The API buffer is grown to at least one sector before the copy. The copy takes the session's
    // sector buffer as buildBlock left it.
    if (data.size() < 512) data.resize(512);
    std::memcpy(data.data(), c_.session.buffers.sectorBytes(), 512);
    return c_.api.apiAtaCommand(c_.session.apiDeviceNumber, 1, access::ApiAccess::Direction::Out, 0, 1, 0, 0, 0,
                                0xA0, command);
}

void SecurityManager::lockFailure() {
    // A frozen drive refuses security commands, so that state gets its own message. The passport
    // is refreshed afterwards to show the drive's current state.
    c_.log(c_.passport.SecurityFrozen ? "Pwd error: drive FROZEN!" : "Drive response: Error.", 0, 4);
    refreshPassport();
    pause(500);
}

// ------------------------------------------------------------------------------------------
// Lock
// ------------------------------------------------------------------------------------------

bool SecurityManager::lockUsb() {
    if (!buildBlock()) {
        c_.log("Password not send!", 0, 4);
        return false;
    }
    if (!sendUsb(SetPassword)) {
        lockFailure();
        return false;
    }
    c_.log("Password sended to drive.", 0, 3);
    refreshPassport();
    pause(500);
    // Success is judged from the refreshed passport, not from the send result.
    return c_.passport.SecurityEnabled;
}

namespace {
// The permits a security operation was granted end with it.
struct LeaseScope {
    std::vector<access::WriteGuard::Lease>& leases;
    // Clearing the vector ends every lease the operation was granted, on every return path.
    ~LeaseScope() { leases.clear(); }
};
} // namespace

bool SecurityManager::confirmChange(const std::string& what, access::WritePermit permit) {
    // Refused while a scan or seek test runs. The lease is requested only after a Yes, and one
    // that is not held counts as refusal.
    if (driveTestRunning && driveTestRunning()) {
        c_.log("Security: the scan or the seek test is running on the drive; stop it first", 0, 4);
        return false;
    }
    if (!confirm(what + "\r\n" + permit.target.text())) return false;
    auto lease = c_.writeGuard.grant(permit);
    if (!lease.held()) return false;
    leases_.push_back(std::move(lease));
    return true;
}

bool SecurityManager::lock() {
    // A second security operation started while one runs, for example from a nested event loop,
    // returns at once.
    Guarded guard(c_.guard);
    if (!guard.entered) return false;
    if (c_.nonDestructive.checked()) {
        c_.log("Only non-destructive functions are allowed (Setup): the password is not set", 0, 4);
        return false;
    }
    c_.commands.clearBreak();
    auto bracket = c_.commands.bracket();
    LeaseScope scope{leases_};
    // The passport must be current, because the PIO or USB choice and the final result both come
    // from it.
    if (!refreshPassport()) return false;
    const bool pio = c_.session.accessMode == AccessMode::Pio;
    if (!pio && !c_.passport.UsbMode) return false;
    const auto permit = access::WritePermit::security(c_.writeGuard.selected(), "security password");
    const std::string question =
        pio ? "Set a security password on the drive? If it is lost, so is access to its data." : kUsbLockWarning;
    if (!confirmChange(question, permit)) {
        c_.log("Password not send!", 0, 4);
        return false;
    }
    return lockSteps();
}

bool SecurityManager::lockSteps() {
    settle(500);
    // USB mode belongs to the API drive it was learnt from, never to a PIO channel.
    if (c_.session.accessMode != AccessMode::Pio) return c_.passport.UsbMode && lockUsb();
    switch (sendPio(SetPassword)) {
    case Sent::CommandFailed: lockFailure(); return false;
    case Sent::NoDataPhase: c_.log("Drive response: Error.", 0, 4); return false;
    case Sent::BlockFailed:
        // After a failed block build, a soft reset takes the drive out of its wait for data before
        // the passport is reread.
        c_.pio.softReset();
        refreshPassport();
        pause(500);
        c_.log("Password not send!", 0, 4);
        return false;
    case Sent::WriteFailed: c_.log("Error after PWD", 0, 4); return false;
    case Sent::Ok: break;
    }
    c_.log("Password sended to drive.", 0, 3);
    refreshPassport();
    pause(500);
    return c_.passport.SecurityEnabled;
}

// ------------------------------------------------------------------------------------------
// Unlock
// ------------------------------------------------------------------------------------------

void SecurityManager::unlockFailure(bool wasEnabled) {
    const auto& p = c_.passport;
    // An expired attempt counter is reported first, then frozen, then a generic error. The fields
    // come from the passport read before the command.
    c_.log(p.SecurityCountExpired ? "Error after DISPWD: attempts EXPIRED"
           : p.SecurityFrozen     ? "Error after DISPWD: drive FROZEN"
                                  : "Error after DISPWD",
           0, 4);
    refreshPassport();
    // After the refresh, a USB drive without a SCSI passport that had a password and now has none
    // gets an extra Russian note, if the Russian box is checked: the password is gone despite the
    // error.
    if (wasEnabled && !p.SecurityEnabled && p.UsbMode && !p.ScsiPassport && c_.russian.checked())
        c_.log("Странно, накопителем была выдана ошибка, но пароля больше нет", 0, 3);
    settle(500);
}

bool SecurityManager::unlock(bool mayErase) {
    Guarded guard(c_.guard);
    if (!guard.entered) return false;
    if (c_.nonDestructive.checked()) {
        c_.log("Only non-destructive functions are allowed (Setup): the password is not removed", 0, 4);
        return false;
    }
    c_.commands.clearBreak();
    auto bracket = c_.commands.bracket();
    LeaseScope scope{leases_};
    if (!refreshPassport()) return false;
    settle(300);
    const bool wasEnabled = c_.passport.SecurityEnabled;
    const access::DriveTarget target = c_.writeGuard.selected();
    // A MAXIMUM-level drive with a MASTER password selected can only be opened by a security
    // erase. That path needs mayErase, PIO access and its own erase confirmation.
    if (c_.passport.SecurityLevelMax && c_.group.PwdTypeGrp.itemIndex() == 0) {
        if (!mayErase) {
            c_.log("Security level = MAXIMUM: the drive unlocks only by a security erase; nothing was sent", 0, 4);
            return false;
        }
        if (c_.session.accessMode != AccessMode::Pio) {
            c_.log("Sorry... Security Erase disabled on USB-mode!", 0, 4);
            return false;
        }
        if (!confirmChange("Security level = MAXIMUM\r\nNeed security erase. User data will be lost!",
                           access::WritePermit::erase(target, "security erase")))
            return false;
        return eraseProcedure();
    }
    const bool pio = c_.session.accessMode == AccessMode::Pio;
    if (!pio && !c_.passport.UsbMode) {
        unlockFailure(wasEnabled);
        return false;
    }
    if (!confirmChange("Unlock the drive and remove its password?",
                       access::WritePermit::security(target, "security password")))
        return false;
    c_.log("Unlocking HDD", 0, 1);
    if (pio) {
        // UNLOCK and then DISABLE are each sent with a freshly built block. Any failure stops the
        // sequence before DISABLE.
        for (uint8_t command : {Unlock, Disable}) {
            Sent sent = sendPio(command);
            if (sent == Sent::BlockFailed) {
                c_.pio.softReset();
                refreshPassport();
                c_.log("Password not send!", 0, 4);
                return false;
            }
            if (sent != Sent::Ok) {
                unlockFailure(wasEnabled);
                return false;
            }
            if (command == Unlock) {
                c_.log("Unlock complete.", 0, 3);
                c_.log("Disable Password", 0, 1);
            }
        }
        c_.log("PWD removing complete.", 1, 3);
        refreshPassport();
        // The result comes from the refreshed passport: the drive must be neither locked nor have
        // security enabled.
        return !c_.passport.SecurityLocked && !c_.passport.SecurityEnabled;
    }
    if (!buildBlock()) {
        c_.log("Password not send!", 0, 4);
        return false;
    }
    // On USB a failed UNLOCK is only logged. DISABLE is still sent, and only its failure ends the
    // call.
    if (sendUsb(Unlock))
        c_.log("Unlock complete", 0, 3);
    else
        c_.log(c_.passport.SecurityFrozen ? "Pwd error: drive FROZEN!" : "Drive response: Error.", 0, 4);
    c_.log("Disable Password", 0, 1);
    if (!sendUsb(Disable)) {
        unlockFailure(wasEnabled);
        return false;
    }
    c_.log("PWD removing complete", 1, 3);
    refreshPassport();
    settle(300);
    return !c_.passport.SecurityLocked && !c_.passport.SecurityEnabled;
}

// ------------------------------------------------------------------------------------------
// Erase
// ------------------------------------------------------------------------------------------

bool SecurityManager::eraseProcedure() {
    // The erase goes by the PIO task file: never to a channel while an API drive is selected.
    if (c_.session.accessMode != AccessMode::Pio && c_.passport.driveKind == platform::DriveKind::Nvme) {
        c_.log(std::string(kNvmeHasNoAtaSecurity), 0, 4);
        return false;
    }
    if (c_.session.accessMode != AccessMode::Pio) {
        c_.log("Sorry... Security Erase disabled on USB-mode!", 0, 4);
        return false;
    }
    // The erase needs a MASTER password and a drive at MAXIMUM security level, which the freshly
    // built passport must confirm.
    if (c_.group.PwdTypeGrp.itemIndex() == 1) {
        c_.log("Need MASTER password!", 0, 4);
        return false;
    }
    if (c_.passportReader.buildPassport(false, {}) == -1) return false;
    if (!c_.passport.SecurityLevelMax) {
        c_.log("Need MAX security level of HDD!", 0, 4);
        return false;
    }
    c_.log("HDD Erase Prepare", 0, 1);
    uint8_t error = 0;
    // The error captured by reference stays zero unless EraseUnit was refused, in which case it
    // holds that command's error register.
    auto failed = [&] {
        c_.log("Error after DISPWD," + access::errorText(error), 0, 4);
        return false;
    };
    // SECURITY ERASE PREPARE must come right before SECURITY ERASE UNIT, which then waits for its
    // 512-byte block.
    if (!c_.pio.sendNonDataCommand(0, 0, 0, 0, 0, 0xA0, ErasePrepare)) return failed();
    if (!c_.pio.sendNonDataCommand(0, 0, 0, 0, 0, 0xA0, EraseUnit)) {
        error = c_.pio.readErrorIfAny();
        return failed();
    }
    if (c_.pio.waitNotBusy() == -1 || !c_.pio.waitDataRequest()) return failed();
    if (!buildBlock(true)) {
        c_.log("Password not send!", 0, 4);
        c_.pio.softReset();
        refreshPassport();
        return false;
    }
    // The drive starts erasing at the end of the block: its completion is not waited for here.
    c_.pio.pioWriteWords(c_.session.buffers.sectorBuffer, 256);
    pause(3000);
    const int minutes = c_.passport.EraseMinutes;
    // An EraseMinutes of 0 is shown as an unknown time. Otherwise the text reads like ", ~120
    // min.".
    const std::string time = minutes == 0 ? ", unknown time" : ", ~" + std::to_string(minutes) + " min.";
    error = c_.pio.readErrorIfAny();
    // A drive that is still busy is erasing; one that is ready again without an error has
    // erased (a fast drive can within the pause): both started it. One that is neither has gone.
    if (error == 0 && (c_.pio.isBusy() || c_.pio.isReady())) {
        c_.log("Starting security ERASE" + time, 0, 1);
        return true;
    }
    return failed();
}

bool SecurityManager::erase() {
    auto& g = c_.group;
    if (c_.nonDestructive.checked()) {
        c_.log("Only non-destructive functions are allowed (Setup): the security erase is not started", 0, 4);
        return false;
    }
    c_.commands.clearBreak();
    LeaseScope scope{leases_};
    if (!refreshPassport()) return false;
    if (c_.passport.SecurityFrozen) {
        c_.log("Drive FROZEN! Restart HDD!", 0, 4);
        return false;
    }
    if (c_.session.accessMode != AccessMode::Pio) {
        c_.log("Sorry... Security Erase disabled on USB-mode!", 0, 4);
        return false;
    }
    const access::DriveTarget target = c_.writeGuard.selected();
    if (!confirmChange("Security erase! User data will be lost!", access::WritePermit::erase(target, "security erase")))
        return false;
    // Its own passwords are set on the way: the same confirmation covers them.
    leases_.push_back(c_.writeGuard.grant(access::WritePermit::security(target, "security erase passwords")));
    const std::string password = g.PwdEdit.text();
    const int type = g.PwdTypeGrp.itemIndex(), level = g.PwdLevGrp.itemIndex();
    // The user's password, type and level are saved so they can be restored afterwards. The fixed
    // erase password is set first as a MASTER password, then as a USER password at MAXIMUM level,
    // so eraseProcedure finds the MAXIMUM level it needs.
    g.PwdEdit.setText(kEraseMasterPassword);
    g.PwdTypeGrp.setItemIndex(0);
    if (c_.ui.isUiThread()) c_.ui.processEvents();
    {
        auto bracket = c_.commands.bracket();
        lockSteps();
    }
    pause(1000);
    g.PwdTypeGrp.setItemIndex(1);
    g.PwdLevGrp.setItemIndex(1);
    {
        auto bracket = c_.commands.bracket();
        lockSteps();
    }
    pause(1000);
    // Switching back to MASTER is needed, because eraseProcedure refuses a USER selection.
    g.PwdTypeGrp.setItemIndex(0);
    bool started;
    {
        auto bracket = c_.commands.bracket();
        started = eraseProcedure();
    }
    // The saved fields are restored whether the erase started or not.
    g.PwdTypeGrp.setItemIndex(type);
    g.PwdLevGrp.setItemIndex(level);
    g.PwdEdit.setText(password);
    if (!started) return false;
    const bool bell = g.EraseBeepChk.checked();
    if (bell || waitForErase) {
        beep_ = true;
        // The loop runs while the drive is busy, until the window closes or a break is requested.
        // With the bell box checked, unchecking it also ends the wait. Without it, only
        // waitForErase brought the loop here.
        while (c_.pio.isBusy() && (beep_ || !bell) && !c_.session.closing && !c_.session.breakRequested) {
            pause(200);
            if (c_.ui.isUiThread()) c_.ui.processEvents();
        }
        if (bell && g.EraseBeepChk.checked()) c_.pio.bell();
        g.EraseBeepChk.setChecked(false);
    }
    // A drive that is still busy counts as success only when no wait was asked for, meaning the
    // erase was started and left running.
    if (c_.pio.isBusy()) return !waitForErase;
    if (c_.pio.readErrorIfAny() != 0) {
        c_.log("Security ERASE failed", 0, 4);
        return false;
    }
    c_.log("Security ERASE done", 0, 1);
    return true;
}

} // namespace korvane::maintenance
