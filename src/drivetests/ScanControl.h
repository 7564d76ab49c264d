#pragma once
#include "access/WriteGuard.h"
#include "access/DeviceSelection.h"
#include "access/DriveCommands.h"
#include "access/LogFn.h"
#include "access/PioProtocol.h"
#include "access/WorkerGate.h"
#include "form/Dialogs.h"
#include "form/MainForm.h"
#include "form/UiThread.h"
#include "info/DrivePassport.h"
#include "info/PassportReader.h"
#include "platform/Clock.h"
#include "platform/PowerControl.h"
#include "drivetests/ScanState.h"
#include "drivetests/SurfaceScan.h"

#include <array>
#include <functional>

namespace korvane::tests {

struct ScanControlContext {
    form::MainForm& form;
    ScanState& state;
    access::DriveSession& session;
    SurfaceScan& scan;
    access::DriveCommands& commands;
    access::WorkerGate& gate;
    access::PioProtocol& pio;
    access::DeviceSelection& selection;
    info::PassportReader& passportReader;
    info::DrivePassport& passport;
    platform::Clock& clock;
    platform::PowerControl& power;
    form::UiThread& ui;
    form::Dialogs& dialogs;
    access::LogFn log;
    bool& startGuard; // re-armed by the 10-second timer
    std::function<bool()> stopSpindle;
    std::function<bool()> recalibrate;
    std::function<void()> pressPower;
    std::function<void()> resetPrimaryChannel; // "Enable PM" back from the settings
    access::WriteGuard& guard;
    // The selected physical drive is one the system runs from (mounted, swap, held).
    std::function<bool()> selectedDiskInUse;
};

// The operator's side of the surface scan: Start/Stop with its checks and warnings, Break All,
// Pause/Continue, the end of test actions and the looped scan, and the scan options' interlocks.
class ScanControl {
public:
    explicit ScanControl(ScanControlContext c);

    void start();       // "Start"
    void breakAll();    // "Break All", and "Stop" while a scan runs
    void pause();       // "Pause" / "Continue"
    void completeScan();
    // The seek test starts: a running scan ends ("Scan was terminated by Seek!").
    void terminateBySeek();
    void restartLoop();
    bool runEndAction(); // the worker's step once the range is done; true: a loop pass follows
    void shutdownPc();
    void showBusy(bool visible, const std::string& hint);

    // The interlocks.
    void blockSizeChanged();
    void modeClicked();
    void defectActionClicked();
    void defectoscopeClicked();
    void stampsClicked();
    void distortionClicked();
    void nonDestructiveClicked();
    void endActionChanged();

    // Called once the write warning is shown (the command line answers it from its flags).
    std::function<void()> onWriteWarnShown;
    // A start stops a running seek test ("Seek was terminated by Scan!"); Break puts its button back.
    // True while the seek test's worker still runs (a scan then waits for nothing: it does not start).
    std::function<bool()> seekActive;
    std::function<void()> stopSeek, seekBreak;
    // Before an end action powers the machine off: every line of the log reaches its file.
    std::function<void()> beforePowerOff;

    bool writeWarnCancelled() const { return writeWarnCancelled_; }
    uint8_t breakPresses() const { return breakPressCount_; }

private:
    void wire();
    bool showWriteWarning();
    void writeWarnFieldChanged(bool startField);
    void writeWarnButton(bool ok);
    bool confirmErase();
    // The confirmation of a scan that writes (write mode or a writing treatment): names the
    // drive and the range, and takes the permit the whole scan writes under.
    bool confirmWrites();
    bool askTreatment();
    void enableOptionsAfterScan();
    void abandon();
    // Waits (bounded) for the worker of a scan that was stopped; false, with a line, past the bound.
    bool lastScanEnded();
    uint64_t expectedBlocks() const;
    // Beyond this the map grows as it fills rather than claim its memory at the start.
    static constexpr uint64_t kReservedBlocksMax = uint64_t(1) << 30;
    void becomeStop();
    void backToStart();
    void resultsDone();
    void blinkPauseLed();
    bool apiMode() const { return c_.session.accessMode == access::AccessMode::Api; }

    ScanControlContext c_;
    uint8_t breakPressCount_ = 0;
    bool writeWarnCancelled_ = false;
    bool restartPending_ = false;
    // The scan's write permit and the range it covers: loop passes repeat exactly this range.
    access::WriteGuard::Lease scanPermit_;
    uint64_t confirmedStart_ = 0, confirmedEnd_ = 0;
};

} // namespace korvane::tests
