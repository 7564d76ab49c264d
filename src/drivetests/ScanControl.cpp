/*
 * Drives the surface scan from the Tests page: its start, its passes in a loop, Break, Pause, the
 * end-of-scan action, and the interlocks between the scan options. start checks the drive, shows
 * the confirmations and takes a write permit for the confirmed range, then opens the drive and
 * starts the worker. The worker's callbacks (onEndAction, onResultsDone, onWorkerEnded,
 * onShutdown) bring control back here. A loop restart sets restartPending_, and when the worker
 * ends it clicks Start again, which runs only the per-pass half of start. The permit is held from
 * confirmation until the scan is over and released on every end.
 */
#include "drivetests/ScanControl.h"

#include "access/SizeParse.h"
#include "drivetests/ScanPlan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace korvane::tests {

namespace {
// Logged both when an earlier worker is still ending and when the worker cannot be started.
constexpr const char* kLastScanRuns = "The last scan has not ended yet: the scan does not start";
constexpr form::Colour kRed = 0xFF0000, kBlue = 0x0000FF, kNavy = 0x000080, kSensing = 0x38C75C;

const char* const kFourBreaks = "Кнопка \"Break\" была нажата четыре раза !\r\n"
                                "В результате галка \"Enable breaking internal loops\" на вкладке Setup\r\n"
                                "была автоматически установлена.";

// The plain decimal number of a field (the loop restart reads no unit suffixes).
uint64_t plainNumber(const std::string& text) {
    // Digits are read up to the first non-digit: "123abc" gives 123 and "" gives 0. A digit that
    // would overflow stops the reading, keeping the value so far.
    uint64_t v = 0;
    for (unsigned char ch : text) {
        if (!std::isdigit(ch)) break;
        if (v > (UINT64_MAX - 9) / 10) break;
        v = v * 10 + uint64_t(ch - '0');
    }
    return v;
}
} // namespace

// All handlers are wired at once, so the form's events reach this object from construction on.
ScanControl::ScanControl(ScanControlContext c) : c_(std::move(c)) { wire(); }

void ScanControl::wire() {
    auto& t = c_.form.tests;
    // This handler is replaced by becomeStop and backToStart as the button changes between Start
    // and Stop.
    t.ScanStartBtn.onClick = [this] { start(); };
    c_.form.commands.BreakBtn.onClick = [this] { breakAll(); };
    t.PauseBtn.onClick = [this] { pause(); };
    c_.form.AniTimer.onTimer = [this] { blinkPauseLed(); };
    t.EndScanVarBox.onChange = [this] { endActionChanged(); };
    t.ScBlockSizeBox.onChange = [this] { blockSizeChanged(); };
    t.ScanRWGrp.onClick = [this] { modeClicked(); };
    t.ScRemapGroup.onClick = [this] { defectActionClicked(); };
    t.ScDftChk.onClick = [this] { defectoscopeClicked(); };
    t.ScNumLbaChk.onClick = [this] { stampsClicked(); };
    t.DDDChk.onClick = [this] { distortionClicked(); };
    auto& w = c_.form.writeWarn;
    w.StartEdit.onChange = [this] { writeWarnFieldChanged(true); };
    w.EndEdit.onChange = [this] { writeWarnFieldChanged(false); };
    w.OkBtn.onClick = [this] { writeWarnButton(true); };
    w.CancelBtn.onClick = [this] { writeWarnButton(false); };
    // Clearing a break also restarts the count of Break presses kept by breakAll.
    c_.commands.onClearBreak = [this] { breakPressCount_ = 0; };
    auto& scan = c_.scan;
    // The worker ends with true only when the end action restarted the loop.
    scan.onEndAction = [this] { return runEndAction(); };
    scan.onResultsDone = [this] { resultsDone(); };
    scan.onShutdown = [this] {
        // The PC is shut down only for end action 4 and only when the scan was not broken off.
        if (!c_.session.breakRequested && c_.form.tests.EndScanVarBox.itemIndex() == 4) {
            if (c_.stopSpindle) c_.stopSpindle();
            shutdownPc();
        }
    };
    scan.onWorkerStarted = [this] { c_.selection.setSelectionControlsEnabled(false); };
    scan.onWorkerEnded = [this] {
        // A pass ended by a loop restart keeps its permit and clicks Start, which backToStart has
        // pointed at start again. Because scanStarted stays true, start takes the next-pass path.
        if (!restartPending_) {
            scanPermit_.release(); // the scan is over, however it ended
            if (!c_.state.scanStarted) c_.selection.setSelectionControlsEnabled(true);
            return;
        }
        restartPending_ = false;
        c_.form.tests.ScanStartBtn.click();
    };
}

// ------------------------------------------------------------------------------------------
// Start
// ------------------------------------------------------------------------------------------

void ScanControl::start() {
    // Cleared on entry, so a click that arrives while the dialogs below pump events does nothing.
    // This function sets it again only after the worker has started.
    if (!c_.startGuard) return;
    c_.startGuard = false;
    auto& t = c_.form.tests;
    auto& s = c_.state;
    // A loop's next pass skips the checks, passport read and confirmations, and writes under the
    // permit taken for the first pass.
    const bool nextPass = s.loopMode && s.scanStarted;
    if (!nextPass) {
        if (!lastScanEnded()) return abandon();
        t.ScanStartBtn.setEnabled(false);
        if (stopSeek) stopSeek();
        if (seekActive && seekActive()) {
            c_.log("The seek test has not ended yet: the scan does not start", 0, 4);
            return abandon();
        }
        s.loopCount = 1;
        c_.passport.PassportTaken = false;
        s.lastDirection = s.direction;
        s.mapNonLinear = false;
        t.PauseBtn.setCaption("Pause");
        s.scanPaused = false;
        c_.commands.clearBreak();
        c_.selection.setSelectionControlsEnabled(false);
        s.jumpedForward = s.jumpedBack = false;
        const ScanDirection d = s.direction;
        s.mapNonLinear = d == ScanDirection::Random || d == ScanDirection::Butterfly;
        if (!c_.passportReader.readPassport(true, true)) return abandon();
        // In PIO mode the port must pass the register echo test. The log shows the base port as
        // two hex digits.
        if (!apiMode() && !c_.pio.registerEchoTest()) {
            char port[16];
            std::snprintf(port, sizeof port, "%02X", unsigned(c_.session.pioBasePort));
            c_.log(std::string("[ATA protocol] Port ") + port + "h error, scan failed", 1, 4);
            c_.pio.speakerBeep(500, 200);
            return abandon();
        }
        // A group with nothing selected reports -1, which is taken as the first mode.
        s.scanMode = ScanMode(std::max(0, t.ScanRWGrp.itemIndex()));
        if (s.scanMode == ScanMode::Write && c_.passport.PassportTaken) {
            if (!showWriteWarning()) return abandon();
            writeWarnCancelled_ = true;
        }
        // The range is prepared before confirmWrites, so the confirmation and the permit name the
        // range that will be scanned.
        if (!c_.scan.prepareRange()) return abandon();
        if (!confirmWrites()) return abandon();
        if (c_.recalibrate) c_.recalibrate();
        t.SpeedLed.setCaption(" sensing");
        t.SpeedLed.setFontColour(kSensing);
        c_.scan.prepareTiming();
        c_.scan.graph().showPositions(s.startLba, s.range, c_.session.bytesPerSector, c_.session.sectorsPerMiB);
        // Item 3 of the treatment group is Restore. In PIO mode, long writing or Restore clears
        // biglbaChk.
        const bool restore = t.ScRemapGroup.itemIndex() == 3;
        if (!apiMode() && (c_.scan.longWriting() || restore)) c_.form.log.biglbaChk.setChecked(false);
        t.AdjPercentLabel.setVisible(true);
        t.ScanMenu.item(0).setEnabled(true);
        t.ScanMenu.item(1).setEnabled(true);
        t.AdjScaleLabel.setCaption(c_.passport.Model);
    }
    // From here on, the steps run on every pass, the first and each loop restart alike.
    if (!c_.scan.openDrive()) return abandon();
    // The map is sized for the blocks a linear scan will produce; 0 is passed for a random scan or
    // one with too many blocks.
    c_.scan.map().reset(t.GridPanel.width(), expectedBlocks());
    t.Grid.setEnabled(false);
    becomeStop();
    t.ScBlockSizeBox.setEnabled(false);
    t.ScanRWGrp.setEnabled(false);
    // A treatment comes into force only with the scan's confirmation: it stays as started.
    t.ScRemapGroup.setEnabled(false);
    t.ScDftChk.setEnabled(false);
    c_.scan.readTimeout();
    c_.scan.prepareBlocks();
    c_.scan.graph().reset(s.range, s.nominalBlockSize);
    c_.scan.markStartTime();
    s.scanStarted = true;
    s.scanActive = true;
    // Everything set for the scan is undone, since no worker will call back to end it.
    if (!c_.scan.startWorker()) {
        // The last pass's worker has not let go yet: nothing can start now.
        c_.log(kLastScanRuns, 0, 4);
        s.scanActive = false;
        s.scanStarted = false;
        c_.scan.closeDrive();
        backToStart();
        t.ScBlockSizeBox.setEnabled(true);
        t.ScanRWGrp.setEnabled(true);
        enableOptionsAfterScan();
        return abandon();
    }
    showBusy(true, "Scan is progress!!!");
    c_.startGuard = true;
}

// A scan stopped a moment ago may still be ending its last block. Its results are its own: the
// new scan takes the counters over only once that worker has ended and shown them.
bool ScanControl::lastScanEnded() {
    // Waits up to 30 seconds for the earlier worker to end before giving up on the start.
    if (c_.scan.waitWorkerEnded(std::chrono::seconds(30))) return true;
    c_.log(kLastScanRuns, 0, 4);
    return false;
}

// The blocks a linear order will put in the map (a random scan's count depends on its time).
uint64_t ScanControl::expectedBlocks() const {
    const auto& s = c_.state;
    if (s.direction == ScanDirection::Random) return 0;
    // The block size is taken as at least 1 so the division is defined. With range 1000 and block
    // size 256, that is 3 + 2 = 5 blocks.
    const uint64_t bs = std::max<uint64_t>(boxDigits(c_.form.tests.ScBlockSizeBox.text()), 1);
    const uint64_t blocks = s.range / bs + 2;
    return blocks <= kReservedBlocksMax ? blocks : 0;
}

// Frees the start for another try, dropping any permit taken. The button's caption and handler are
// left as they are.
void ScanControl::abandon() {
    scanPermit_.release();
    c_.form.tests.ScanStartBtn.setEnabled(true);
    c_.selection.setSelectionControlsEnabled(true);
}

void ScanControl::becomeStop() {
    auto& b = c_.form.tests.ScanStartBtn;
    b.setCaption("Stop");
    b.setFontColour(kRed);
    b.setEnabled(true);
    // While the scan runs, the same button breaks it off.
    b.onClick = [this] { breakAll(); };
    c_.form.tests.Qn.setFocus(true);
}

void ScanControl::backToStart() {
    auto& b = c_.form.tests.ScanStartBtn;
    b.setCaption("Start");
    b.setFontColour(kBlue);
    b.setEnabled(true);
    b.onClick = [this] { start(); };
}

void ScanControl::enableOptionsAfterScan() {
    auto& t = c_.form.tests;
    // The treatment group stays off in the writing mode, as modeClicked leaves it.
    t.ScRemapGroup.setEnabled(t.ScanRWGrp.itemIndex() != 2);
    t.ScDftChk.setEnabled(true);
}

bool ScanControl::confirmWrites() {
    // Any earlier permit is dropped first, so a scan that does not write runs without one. The
    // confirmed range is kept for loop restarts.
    scanPermit_.release();
    const auto& s = c_.state;
    confirmedStart_ = s.startLba;
    confirmedEnd_ = s.endLba;
    if (!c_.scan.writes()) return true;
    if (s.scanMode == ScanMode::Write) {
        if (!confirmErase()) {
            // A refused erase also resets the end action to its first item, which ends loop mode.
            c_.form.tests.EndScanVarBox.setItemIndex(0);
            endActionChanged();
            return false;
        }
    } else if (!askTreatment()) {
        return false;
    }
    const access::WritePermit permit =
        access::WritePermit::sectors(c_.guard.selected(), s.startLba, s.endLba, "surface scan");
    // The permit covers only the selected drive and the confirmed LBA range. If the drive changed
    // since the confirmation, no permit is held and the start fails.
    scanPermit_ = c_.guard.grant(permit);
    if (!scanPermit_.held()) c_.log("Write refused: the drive changed since the confirmation", 0, 4);
    return scanPermit_.held();
}

bool ScanControl::askTreatment() {
    static const char* const kNames[] = {"Ignore", "Remap", "Erase", "Restore"};
    const auto& s = c_.state;
    // Clamped so the index always falls inside kNames.
    const int action = std::clamp(c_.form.tests.ScRemapGroup.itemIndex(), 0, 3);
    const std::string text = std::string("Defect treatment \"") + kNames[action] +
                             "\" will write to the bad sectors it finds!\r\n" + c_.guard.selected().text() +
                             "\r\nLBA " + std::to_string(s.startLba) + "-" + std::to_string(s.endLba);
    return c_.dialogs.messageBox(text, "Warning", form::MessageType::Warning, form::MessageButtons::YesNo) ==
           form::Answer::Yes;
}

bool ScanControl::confirmErase() {
    const auto& s = c_.state;
    const std::string text = "User data will be lost!\r\n" + c_.guard.selected().text() + "\r\nLBA " +
                             std::to_string(s.startLba) + "-" + std::to_string(s.endLba);
    using form::Answer;
    if (c_.dialogs.messageBox(text, "Warning", form::MessageType::Warning, form::MessageButtons::YesNo) != Answer::Yes)
        return false;
    // The question goes with the disk the system uses, whatever its number.
    const bool systemDisk = apiMode() && ((c_.session.apiDeviceNumber == 255 && c_.session.apiDriveLetter == 'C') ||
                                          (c_.selectedDiskInUse && c_.selectedDiskInUse()));
    if (!systemDisk) return true;
    return c_.dialogs.messageBox("!!! SYSTEM DISK ERASING !!!", "Warning", form::MessageType::Warning,
                                 form::MessageButtons::YesNo) == Answer::Yes;
}

// ------------------------------------------------------------------------------------------
// The write warning
// ------------------------------------------------------------------------------------------

bool ScanControl::showWriteWarning() {
    auto& w = c_.form.writeWarn;
    // The fields start from the Tests page's range. The loop pumps UI events every 10 ms until the
    // dialog is hidden or the program is closing.
    w.moveTo(c_.form.left() + 100, c_.form.top() + 100);
    w.StartEdit.setText(c_.form.tests.StartLbaEdit.text());
    w.EndEdit.setText(c_.form.tests.EndLbaEdit.text());
    // Closing the dialog in any other way than OK counts as cancelled.
    writeWarnCancelled_ = true;
    w.show();
    if (onWriteWarnShown) onWriteWarnShown();
    while (w.visible() && !c_.session.closing) {
        c_.ui.processEvents();
        if (w.visible()) c_.clock.sleepMs(10);
    }
    if (w.visible()) w.close();
    // True only when OK closed the dialog, through writeWarnButton(true).
    return !writeWarnCancelled_;
}

void ScanControl::writeWarnFieldChanged(bool startField) {
    auto& w = c_.form.writeWarn;
    const std::string& text = startField ? w.StartEdit.text() : w.EndEdit.text();
    // Sizes may carry units, resolved against the drive's maxLba and sectors per MiB. Text that
    // does not parse shows the conversion error and changes nothing.
    auto v = access::parseSizeValue(text, c_.session.maxLba, c_.session.sectorsPerMiB);
    if (!v) return c_.dialogs.showMessage(access::sizeConversionError(text));
    // A negative value becomes LBA 0. The result goes both to the scan state and to the Tests
    // page's field.
    const uint64_t lba = uint64_t(std::max<int64_t>(*v, 0));
    (startField ? c_.state.startLba : c_.state.endLba) = lba;
    (startField ? c_.form.tests.StartLbaEdit : c_.form.tests.EndLbaEdit).setText(std::to_string(lba));
}

void ScanControl::writeWarnButton(bool ok) {
    auto& w = c_.form.writeWarn;
    // Both fields are parsed again on OK and on Cancel, so the state holds what the dialog showed.
    writeWarnFieldChanged(true);
    writeWarnFieldChanged(false);
    // A start at or past the end puts start + 1 in the end field.
    if (c_.state.startLba >= c_.state.endLba) w.EndEdit.setText(std::to_string(c_.state.startLba + 1));
    writeWarnCancelled_ = !ok;
    w.close();
}

// ------------------------------------------------------------------------------------------
// Break, pause, the end
// ------------------------------------------------------------------------------------------

void ScanControl::breakAll() {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    // A Break press is counted even when a break is already requested. Past the third, the press
    // shows the message and ticks the setup checkbox. clearBreak restarts the count.
    c_.clock.sleepMs(100);
    if (!c_.session.breakLoopsEnabled && ++breakPressCount_ > 3) {
        breakPressCount_ = 0;
        c_.dialogs.showMessage(kFourBreaks);
        c_.form.setup.scanOptions.EnaBrkInCyclChk.setChecked(true);
    }
    if (c_.session.breakRequested) return;
    c_.session.readActive = false;
    c_.session.writeActive = false;
    c_.form.AniTimer.setEnabled(false);
    // Between two passes of a loop there is no worker to stop: the next pass must not start.
    restartPending_ = false;
    // Between two passes of a loop no worker runs, so the scan is ended here and its permit
    // dropped.
    if (!s.scanActive && s.scanStarted) {
        s.scanStarted = false;
        scanPermit_.release(); // no worker to wait for: the scan is over now
        backToStart();
        t.ScBlockSizeBox.setEnabled(true);
        t.ScanRWGrp.setEnabled(true);
        enableOptionsAfterScan();
        showBusy(false, "Scan complete");
    }
    if (s.scanActive) {
        // The pause is lifted before the scan ends, so a held worker is not left waiting.
        if (s.scanPaused) c_.gate.setUserPause(access::WorkerGate::Worker::Scan, false);
        completeScan();
        backToStart();
        t.ScBlockSizeBox.setEnabled(true);
        t.ScanRWGrp.setEnabled(true);
        // Resetting the end action clears loop mode, so nothing restarts after the break.
        t.EndScanVarBox.setItemIndex(0);
        endActionChanged();
    }
    if (seekBreak) seekBreak();
    c_.commands.requestBreak();
    t.PauseBtn.setCaption("Pause");
    s.scanPaused = false;
    c_.gate.setUserPause(access::WorkerGate::Worker::Scan, false);
    c_.log("Command interrupted by user!", 0, 4);
    t.Grid.setEnabled(true);
    c_.form.smart.timer.SmTimerChk.setChecked(false);
    c_.selection.setSelectionControlsEnabled(true);
    c_.form.Application.setCaption("Korvane ");
}

void ScanControl::completeScan() {
    auto& s = c_.state;
    // Stopping the timer wake also releases a worker waiting on the drive.
    c_.scan.timerWake().stop();
    s.timerWakeArmed = false;
    s.scanStarted = false;
    c_.form.AniTimer.setEnabled(false);
    s.scanActive = false;
    c_.gate.setUserPause(access::WorkerGate::Worker::Scan, false);
    showBusy(false, "Scan complete");
}

void ScanControl::terminateBySeek() {
    auto& t = c_.form.tests;
    // Does nothing unless a scan is running.
    if (!c_.state.scanActive) return;
    completeScan();
    backToStart();
    t.ScBlockSizeBox.setEnabled(true);
    t.ScanRWGrp.setEnabled(true);
    c_.state.scanPaused = false;
    t.Grid.setEnabled(true);
    c_.log("Scan was terminated by Seek!", 0, 4);
}

void ScanControl::showBusy(bool visible, const std::string& hint) {
    auto& gif = c_.form.commands.GIF;
    gif.setVisible(visible);
    gif.setHint(hint);
}

void ScanControl::pause() {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    // Ignored while a break is pending or no scan has started. The PauseBtn caption tells which
    // way the toggle goes.
    if (c_.session.breakRequested || !s.scanStarted) return;
    const bool stopShown = t.ScanStartBtn.caption() == "Stop";
    if (t.PauseBtn.caption() == "Pause") {
        t.PauseBtn.setCaption("Continue");
        s.scanPaused = true;
        // Shows the LBA after the current block, where the worker will go on.
        t.LbaOut.setText(std::to_string(s.curLba + s.blockSize));
        // The worker ends the block it is waiting for (the timer still wakes it) and holds
        // before the next: a command the user starts meanwhile finds it between two blocks.
        c_.gate.setUserPause(access::WorkerGate::Worker::Scan, true);
        if (!c_.form.setup.scanOptions.DontBlinkChk.checked()) c_.form.AniTimer.setEnabled(true);
        c_.log("Surface scan paused", 0, 1);
        if (stopShown) t.Grid.setEnabled(true);
        return;
    }
    // The rate's sample time is moved back, so the pause does not lower the next rate.
    c_.scan.progress().resumed(c_.scan.scanNow());
    t.PauseBtn.setCaption("Pause");
    s.scanPaused = false;
    c_.gate.setUserPause(access::WorkerGate::Worker::Scan, false);
    c_.form.AniTimer.setEnabled(false);
    t.PauseLed.setColour(form::colours::Grey);
    c_.log("Surface scan resumption", 0, 1);
    if (stopShown) t.Grid.setEnabled(false);
    t.Qn.setFocus(true);
}

void ScanControl::blinkPauseLed() {
    if (!c_.state.scanPaused) return;
    auto& led = c_.form.tests.PauseLed;
    // Each AniTimer tick switches the LED between blue and grey.
    led.setColour(led.colour() == kBlue ? form::colours::Grey : kBlue);
}

bool ScanControl::runEndAction() {
    // Items: 0 bell; 1 spindle stop and bell; 2 loop restart; 3 power button and bell; 4 bell,
    // with the PC shutdown left to onShutdown. Only item 2 returns true.
    switch (c_.form.tests.EndScanVarBox.itemIndex()) {
    case 0: c_.pio.bell(); break;
    case 1:
        if (c_.stopSpindle) c_.stopSpindle();
        c_.pio.bell();
        break;
    case 2: restartLoop(); return true;
    case 3:
        if (beforePowerOff) beforePowerOff();
        if (c_.pressPower) c_.pressPower();
        c_.pio.bell();
        break;
    case 4: c_.pio.bell(); break;
    default: break;
    }
    return false;
}

void ScanControl::restartLoop() {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    c_.scan.closeDrive();
    s.scanActive = false;
    // Without a permit the fields are read again and clamped to the drive. With maxLba 1000 and
    // fields "500" and "2000", the next pass runs from 500 to 999, and an end below the start
    // becomes the start.
    if (scanPermit_.held()) {
        // A writing loop repeats the range it was confirmed for, whatever the fields say now.
        s.startLba = confirmedStart_;
        s.endLba = confirmedEnd_;
        t.StartLbaEdit.setText(std::to_string(s.startLba));
        t.EndLbaEdit.setText(std::to_string(s.endLba));
    } else {
        const uint64_t last = c_.session.maxLba > 0 ? c_.session.maxLba - 1 : 0;
        s.startLba = std::min(plainNumber(t.StartLbaEdit.text()), last);
        s.endLba = std::max(std::min(plainNumber(t.EndLbaEdit.text()), last), s.startLba);
    }
    t.LbaOut.setText(std::to_string(s.startLba));
    t.LbaOut1.setText(std::to_string(s.startLba));
    backToStart();
    t.ScBlockSizeBox.setEnabled(true);
    c_.scan.timerWake().stop();
    if (c_.form.setup.scanOptions.ResBetwLoopScanChk.checked()) c_.pio.softReset();
    t.PauseBtn.setCaption("Pause");
    s.scanPaused = false;
    c_.form.AniTimer.setEnabled(false);
    c_.clock.sleepMs(200);
    // scanStarted stays true, so the restart click takes start's next-pass path.
    ++s.loopCount;
    // The next pass starts once this pass's worker has ended, which it does at once.
    restartPending_ = true;
}

// The worker's results are shown: the controls come back, and a scan still marked active is ended
// here.
void ScanControl::resultsDone() {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    backToStart();
    t.ScBlockSizeBox.setEnabled(true);
    t.ScanRWGrp.setEnabled(true);
    enableOptionsAfterScan();
    c_.selection.setSelectionControlsEnabled(true);
    // A loop's next pass writes under the same confirmation; any other end closes it.
    if (!restartPending_) scanPermit_.release();
    if (s.scanActive) completeScan();
    s.lastDirection = s.direction;
    c_.form.Application.setCaption("Korvane ");
}

void ScanControl::shutdownPc() {
    c_.log("Shutdown PC", 0, 2);
    if (beforePowerOff) beforePowerOff();
    c_.power.shutDown();
}

// ------------------------------------------------------------------------------------------
// Interlocks
// ------------------------------------------------------------------------------------------

void ScanControl::blockSizeChanged() {
    auto& box = c_.form.tests.ScBlockSizeBox;
    // Capped at 65535 sectors, and at 256 in PIO mode without LBA48. The box is rewritten only
    // when its text differs from the value kept.
    uint64_t v = std::min<uint64_t>(boxDigits(box.text()), 65535);
    if (!apiMode() && !c_.session.lba48) v = std::min<uint64_t>(v, 256);
    if (box.text() != std::to_string(v)) box.setText(std::to_string(v));
    c_.state.blockSize = uint16_t(v);
}

void ScanControl::modeClicked() {
    auto& t = c_.form.tests;
    const int mode = t.ScanRWGrp.itemIndex();
    const bool api = apiMode();
    // Index 2 is the writing mode. The defectoscope check is offered only in the first mode and
    // only in PIO. Any other mode clears it and shows the distortion check, enabled only in API
    // mode.
    if (mode == 0) {
        if (!api) t.ScDftChk.setVisible(true);
        t.DDDChk.setVisible(false);
    } else {
        t.ScDftChk.setChecked(false);
        t.ScDftChk.setVisible(false);
        t.DDDChk.setVisible(true);
        t.DDDChk.setEnabled(api);
    }
    if (mode == 2) {
        t.ScanRWGrp.setFontColour(kRed);
        t.DDDChk.setVisible(api);
        t.EnLwChk.setEnabled(!api);
        t.ScNumLbaChk.setVisible(api);
        // While writing, the treatment is forced to Ignore and cannot be changed.
        t.ScRemapGroup.setItemIndex(0);
        t.ScRemapGroup.setEnabled(false);
    } else {
        t.ScanRWGrp.setFontColour(kNavy);
        t.EnLwChk.setEnabled(false);
        t.EnLwChk.setChecked(false);
        t.ScNumLbaChk.setVisible(false);
        t.DDDChk.setChecked(false);
        t.DDDChk.setEnabled(false);
        t.ScRemapGroup.setEnabled(true);
    }
}

void ScanControl::defectActionClicked() {
    auto& t = c_.form.tests;
    t.ScRemapGroup.setFontColour(kNavy);
    // Each treatment puts its own value in ScanTimeEdit. Erase also turns the group red.
    switch (t.ScRemapGroup.itemIndex()) {
    case 0: t.ScanTimeEdit.setText("10000"); break;
    case 1: t.ScanTimeEdit.setText("1000"); break;
    case 2:
        t.ScanTimeEdit.setText("200");
        t.ScRemapGroup.setFontColour(kRed);
        break;
    case 3:
        t.ScanTimeEdit.setText("250");
        if ((c_.state.curLba > 0x0FFFFFFE) != bool(c_.state.scanStarted)) c_.form.log.biglbaChk.setChecked(false);
        break;
    default: break;
    }
    // The scan takes up the new ScanTimeEdit value.
    c_.scan.readTimeout();
}

void ScanControl::defectoscopeClicked() {
    auto& t = c_.form.tests;
    if (t.ScDftChk.checked()) {
        // With the defectoscope on, no treatment applies: the group is forced to Ignore and
        // disabled.
        t.ScRemapGroup.setItemIndex(0);
        t.ScRemapGroup.setEnabled(false);
        t.ScanTimeEdit.setText("250");
    } else {
        t.ScRemapGroup.setEnabled(true);
        t.ScanTimeEdit.setText("10000");
    }
    c_.scan.readTimeout();
}

void ScanControl::stampsClicked() {
    auto& t = c_.form.tests;
    // In API mode the transfer buffer is zeroed first. Stamps and the distortion check exclude
    // each other.
    if (apiMode()) std::fill_n(c_.session.buffers.transferBuffer(), 262144 * 4, uint8_t(0));
    c_.session.stampWrites = t.ScNumLbaChk.checked();
    if (t.DDDChk.checked()) t.DDDChk.setChecked(false);
}

void ScanControl::distortionClicked() {
    auto& t = c_.form.tests;
    if (t.DDDChk.checked() && t.ScNumLbaChk.checked()) t.ScNumLbaChk.setChecked(false);
}

void ScanControl::nonDestructiveClicked() {
    auto& t = c_.form.tests;
    const bool on = c_.form.setup.presets.NonDestrChk.checked();
    // A writing scan in progress is broken off, since it could no longer write.
    if (on && c_.state.scanActive && scanPermit_.held()) {
        // A scan that writes cannot go on: every block it has left would be refused.
        c_.log("Only non-destructive functions: the writing scan is stopped", 0, 4);
        breakAll();
    }
    // Nothing that writes stays chosen while only non-destructive functions are allowed.
    if (on && (t.ScanRWGrp.itemIndex() == 2 || t.ScRemapGroup.itemIndex() > 0)) {
        t.ScanRWGrp.setItemIndex(t.ScanRWGrp.itemIndex() == 2 ? 0 : t.ScanRWGrp.itemIndex());
        modeClicked();
        t.ScRemapGroup.setItemIndex(0);
        defectActionClicked();
        c_.log("Only non-destructive functions: the scan is set to verify or read, defects to Ignore", 0, 2);
    }
    // The writing mode and treatments 1 to 3 stay unavailable while the option is on. Turning it
    // off restores the primary channel through the callback.
    t.ScanRWGrp.setItemEnabled(2, !on);
    for (size_t i = 1; i <= 3; ++i) t.ScRemapGroup.setItemEnabled(i, !on);
    if (on)
        c_.session.primaryChannelAllowed = false;
    else if (c_.resetPrimaryChannel)
        c_.resetPrimaryChannel();
}

void ScanControl::endActionChanged() {
    // Loop mode follows the end action: it is on only for item 2.
    c_.state.loopMode = c_.form.tests.EndScanVarBox.itemIndex() == 2;
    c_.form.tests.Qn.setFocus(true);
}

} // namespace korvane::tests
