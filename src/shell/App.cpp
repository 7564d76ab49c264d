/*
 * Wires the App's members together once they all exist. The constructor links controllers through
 * callbacks and passport subscriptions, so a new passport, a change of target drive or a switch of
 * options reaches the parts that depend on it. The form's timers are handed to the UI thread last
 * and taken back in the destructor.
 */
#include "shell/App.h"

#include "access/ExclusiveDriveUse.h"

#include "shell/PassportReactions.h"

namespace korvane::shell {

// Members are built in their declaration order in App.h, and this list follows it. env comes
// first, so each later use of env refers to the App's own copy.
App::App(AppEnvironment e)
    : env(std::move(e)),
      eventLog(form, env.ui, env.facts, env.clipboard, env.dialogs),
      timing(env.clock, clockState, session, logger()),
      clockControls(form, timing),
      settings(SettingsTargets{form, session, selection, startup, eventLog}, env.paths),
      gate(env.ui),
      pio(env.ports, session, writeGuard, timing, env.ui, {form.registers, form.registryMonitor, form.commands.PowerBtn}, logger()),
      commands(session, pio, gate, form, env.clock),
      portDriver(env.ports, logger()),
      api(env.disks, session, writeGuard, env.facts, env.ui, logger()),
      deviceSelection(form, session, selection, api, pio, logger()),
      passportReport(form, passport),
      passportReader(info::PassportContext{form, session, pio, commands, api, deviceSelection, env.ui, env.clock,
                                           env.dialogs, env.clipboard, logger(),
                                           [this] { return eventLog.logDirectory(); },
                                           [this] { return eventLog.logWriteEnabled(); }},
                     passport, hpa, passportReport, passportSubscribers) {
    // commands is declared before api, so it can be given the API path only once api exists.
    commands.setApiPath(&api);
    form.setup.presets.NoDriveTypeChk.onClick = [this] { session.skipDriveType = form.setup.presets.NoDriveTypeChk.checked(); };
    subscribeSectorView(passportSubscribers, form.advanced.sector, session);
    subscribePartitions(passportSubscribers, form.advanced.partitions);
    subscribeHpa(passportSubscribers, form.standard.hpa);
    hostProtectedArea.subscribeTo(passportSubscribers);
    securityManager.subscribeTo(passportSubscribers);
    form.setup.presets.NonDestrChk.onClick = [this] {
        const bool on = form.setup.presets.NonDestrChk.checked();
        // Order matters here. Turning the option off lifts the guard first. Turning it on sets the
        // guard only after the scan control has been told and a stopped scan has had up to 30
        // seconds to end.
        if (!on) writeGuard.setNonDestructiveOnly(false);
        scanControl.nonDestructiveClicked();
        // A writing scan it stopped may be in the middle of a block: that block ends as confirmed,
        // then the guard holds every later write back.
        if (on && session.breakRequested && jobs.running(access::WorkerGate::Worker::Scan))
            jobs.waitEnded(access::WorkerGate::Worker::Scan, std::chrono::seconds(30));
        if (on) writeGuard.setNonDestructiveOnly(true);
        securityManager.updateGroupState();
    };
    subscribeSeek(passportSubscribers, form.standard.seek, session);
    subscribeSmart(passportSubscribers, form.smart);
    subscribeScan(passportSubscribers, form.tests, session, deviceSelection);
    // Scan limits are recomputed after a new passport and after a change of scan timing.
    passportSubscribers.subscribe([this](const info::DrivePassport&) { surfaceScan.refreshLimits(); });
    clockControls.onScanTimingChanged = [this] { surfaceScan.refreshLimits(); };
    deviceSelection.beep = [this](uint16_t divisor, uint32_t ms) { pio.speakerBeep(divisor, ms); };
    deviceSelection.clearBreak = [this] { commands.clearBreak(); };
    // What was measured on one drive is not shown as another's.
    auto forgetMeasurements = [this, rpmColour = form.advanced.rpm.RpmLED.fontColour(),
                               hpaText = form.standard.hpa.L1.text()] {
        form.advanced.rpm.RpmLED.setCaption("0");
        form.advanced.rpm.RpmLED.setFontColour(rpmColour);
        form.advanced.rpm.RpmMeter.setPosition(0);
        form.standard.hpa.L1.setText(hpaText);
    };
    deviceSelection.onTargetChanged = [this, forgetMeasurements] {
        writeGuard.targetChanged();
        forgetMeasurements();
    };
    // The drive counts as busy during a scan, during a seek, or while exclusive use is held.
    deviceSelection.driveBusy = [this] {
        return jobs.running(access::WorkerGate::Worker::Scan) || jobs.running(access::WorkerGate::Worker::Seek) ||
               access::ExclusiveDriveUse::held(session);
    };
    // Only a passport read from the drive itself names it for the confirmations.
    passportSubscribers.subscribe([this](const info::DrivePassport& p) {
        if (!passportReader.fromFile()) writeGuard.learnIdentity(p.Model, p.Serial, session.maxLba);
    });
    // A switch of access mode selects a drive whose passport is not read yet: the status bar and
    // the pages show nothing of the drive selected before.
    deviceSelection.onDriveForgotten = [this, forgetMeasurements] {
        passport.Model.clear();
        passport.Serial.clear();
        passport.FamilyCode = 0;
        // Status-bar panes 1 to 3 are emptied.
        for (size_t pane = 1; pane <= 3; ++pane) form.HdPanel.setPane(pane, "");
        form.standard.passport.Psp.clear();
        forgetMeasurements();
    };
    settings.beep = [this](int divisor, int ms) { pio.speakerBeep(uint16_t(divisor), uint32_t(ms)); };
    scanMapView.selectForward = [this] { scanNavigation.selectDirection(int(tests::ScanDirection::Forward)); };
    form.setup.presets.GrLinesChk.onClick = [this] { form.tests.Grid.setGridLines(form.setup.presets.GrLinesChk.checked()); };
    scanControl.stopSeek = [this] { seekTest.stopByScan(); };
    scanControl.seekActive = [this] { return jobs.running(access::WorkerGate::Worker::Seek); };
    scanControl.seekBreak = [this] { seekTest.breakPressed(); };
    scanControl.beforePowerOff = [this] { eventLog.flush(); };
    // One check of both drive tests, copied into each of the two maintenance parts.
    auto driveTestRunning = [this] {
        return jobs.running(access::WorkerGate::Worker::Scan) || jobs.running(access::WorkerGate::Worker::Seek);
    };
    hostProtectedArea.driveTestRunning = driveTestRunning;
    securityManager.driveTestRunning = driveTestRunning;
    scanExports.folder = [this] { return eventLog.logDirectory(); };
    // The map view and the navigation pause the workers while they act and resume them afterwards.
    scanMapView.holdWorker = [this] { gate.pauseWorkers(); };
    scanNavigation.holdWorker = [this] { gate.pauseWorkers(); };
    scanNavigation.releaseWorker = [this] { gate.resumeWorkers(); };
    scanMapView.releaseWorker = [this] { gate.resumeWorkers(); };
    gate.onStepEnd = [this](access::WorkerGate::Worker w) { bufferView.workerStepEnded(w); };
    startUp.smartPlaceholderRows = [this] { smartReader.placeholderRows(); };
    // Timers are registered last, after all the wiring above is in place.
    for (form::Timer* t : form.timers()) env.ui.addTimer(*t);
}

App::~App() {
    // It is cleared in the destructor body, which runs before any member is destroyed, so a step
    // that ends during teardown calls nothing.
    gate.onStepEnd = nullptr; // the window it feeds goes before the workers' runner
    // Timers leave the UI thread before the form is destroyed.
    for (form::Timer* t : form.timers()) env.ui.removeTimer(*t);
}

} // namespace korvane::shell
