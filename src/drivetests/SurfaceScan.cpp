/*
 * Runs a surface scan from the UI side. It checks and prepares the start (range, LBA support, the
 * long-write limit, clock calibration, the time limits the blocks are sorted by), opens the
 * device, sets up the block order and counters, and starts a ScnThread worker. The worker's steps
 * then come back here: each batch of block results goes to the time classes, the map, the defect
 * handling, the CSV file, the progress display and the speed graph. results closes everything at
 * the end. The shared state is c_.state, which the worker reads and writes too: prepareTiming
 * depends on the range prepareRange stored there, and blocks relies on the limits setTimingFactor
 * computed.
 */
#include "drivetests/SurfaceScan.h"

#include "access/SizeParse.h"
#include "platform/SystemErrors.h"
#include "drivetests/BlockOrder.h"
#include "drivetests/ScanPlan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace korvane::tests {

namespace {
// randomNow and randomDeadline are both fractions of a day.
constexpr double kMsPerDay = 86400000.0;
// Bad blocks past this count are still handled and mapped; only the list stops growing.
constexpr size_t kBadBlocksKept = 100000;
// The highest LBA a 28-bit command can address.
constexpr uint64_t kLba28Last = 0x0FFFFFFF;
} // namespace

// wake_ gets the state's timer-wake flag, block time, timeout flag and timeout, and shares them
// with the worker on the PIO timer path.
SurfaceScan::SurfaceScan(SurfaceScanContext c)
    : c_(std::move(c)), classes_(c_.form.tests, c_.state, c_.log), progress_(c_.form.tests, c_.form.Application, c_.state),
      map_(c_.form.tests.Grid), graph_(c_.form.tests, c_.state),
      defects_({c_.form.tests, c_.form.setup.scanOptions.RzSpinEdit1, c_.state, c_.session, c_.pio, c_.commands,
                c_.api, c_.timing, c_.ui, c_.log}),
      wake_({c_.state.timerWakeArmed, c_.state.blockTime, c_.state.timedOut, c_.state.timeoutMs}, c_.session, c_.pio,
            c_.timing.clock()) {
    c_.form.tests.GF.onMouseMove = [this](int x, int y) {
        // The readouts belong to the graph when it is shown.
        if (!c_.form.tests.DisGridChk.checked()) graph_.pointerAt(x, y, c_.session.sectorsPerMiB);
    };
    // Unsigned 32-bit subtraction gives the elapsed milliseconds even across a tick-count wrap.
    // For example, 43200000 ms since restartRandomClock gives a randomNow of 0.5.
    progress_.onRandomNow = [this] {
        c_.state.randomNow = double(uint32_t(c_.timing.tickCount()) - randomStartMs_) / kMsPerDay;
    };
}

// The drive timer that startWorker may have started must not outlive the scan object.
SurfaceScan::~SurfaceScan() { wake_.stop(); }

// Long writing needs all three: write mode, PIO access and the ticked box.
bool SurfaceScan::longWriting() const {
    return c_.state.scanMode == ScanMode::Write && c_.session.accessMode == access::AccessMode::Pio &&
           c_.form.tests.EnLwChk.checked();
}

TimingPath SurfaceScan::timingPath() const {
    if (c_.session.accessMode == access::AccessMode::Api) return TimingPath::Api;
    return c_.clockState.pioScanPolls ? TimingPath::PioPolling : TimingPath::PioTimer;
}

// ------------------------------------------------------------------------------------------
// The start
// ------------------------------------------------------------------------------------------

bool SurfaceScan::prepareRange() {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    // planScan parses the range and block texts against maxLba. On failure its error text goes to
    // a message box and nothing in the state changes.
    std::string error;
    auto plan = planScan(t.StartLbaEdit.text(), t.EndLbaEdit.text(), t.ScBlockSizeBox.text(), c_.session.maxLba,
                         c_.session.sectorsPerMiB, error);
    if (!plan) {
        c_.dialogs.showMessage(error);
        return false;
    }
    s.startLba = plan->startLba;
    s.endLba = plan->endLba;
    // The edits get the plan's normalised texts, and both position outputs start at the first LBA.
    t.StartLbaEdit.setText(plan->startText);
    t.EndLbaEdit.setText(plan->endText);
    t.LbaOut.setText(plan->startText);
    t.LbaOut1.setText(plan->startText);
    // In PIO the scan addresses sectors by LBA only, so a drive without LBA ends the start here
    // with a beep.
    if (c_.session.accessMode == access::AccessMode::Pio && !c_.passport.LbaSupported) {
        c_.log("This drive not support LBA, scan terminated", 0, 4);
        c_.pio.speakerBeep(500, 200);
        return false;
    }
    // WRITE LONG has no 48-bit form, so no sector beyond the 28-bit range can be written back long.
    if (longWriting() && s.endLba > kLba28Last) {
        c_.log("Long writing reaches LBA " + std::to_string(kLba28Last) +
                   " at most (WRITE LONG has no 48-bit form), scan terminated",
               0, 4);
        c_.pio.speakerBeep(500, 200);
        return false;
    }
    // A start that took the system's figure measures the clock once before the first timed block.
    if (c_.form.setup.scanOptions.AdjustCpuChk.checked()) c_.timing.measureCpuClockLogged();
    else c_.timing.calibrateForTiming();
    return true;
}

void SurfaceScan::prepareTiming() {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    // The range is end minus start, held at 1 at least, so a one-sector range gives 1 rather than
    // 0.
    s.range = std::max<uint64_t>(s.endLba - s.startLba, 1);
    // The block size is capped at 0xFFFF and written back, so the box shows the value in use.
    const uint64_t block = std::min<uint64_t>(boxDigits(t.ScBlockSizeBox.text()), 0xFFFF);
    s.speedSampleBlocks = uint8_t(speedSampleBlocks(s.range, uint32_t(block)));
    t.ScBlockSizeBox.setText(std::to_string(block));
    setTimingFactor(block, s.scanMode == ScanMode::Verify);
}

// The labels show the limits the next start will use: a new passport or another clock choice
// changes them at once, not only at that start.
void SurfaceScan::refreshLimits() {
    if (c_.state.scanStarted) return; // a running scan keeps the limits it sorts its blocks by
    const auto& t = c_.form.tests;
    const uint64_t block = std::min<uint64_t>(boxDigits(t.ScBlockSizeBox.text()), 0xFFFF);
    // An item index of 0 or below (including no selection) counts as a verify scan.
    setTimingFactor(block, t.ScanRWGrp.itemIndex() <= 0);
}

void SurfaceScan::setTimingFactor(uint64_t block, bool verifyScan) {
    auto& s = c_.state;
    const bool api = c_.session.accessMode == access::AccessMode::Api;
    TimingFactorInputs in;
    in.udmaMode = c_.passport.UdmaMode;
    in.scsiPassport = c_.passport.ScsiPassport;
    in.hpaSupported = c_.passport.HpaSupported;
    in.nativeSize = c_.hpa.NativeSize;
    in.pioMode = !api;
    in.familyCode = c_.passport.FamilyCode;
    in.verifyScan = verifyScan;
    in.timingsDependOnDrive = c_.form.setup.scanOptions.CorrTimHDDChk.checked();
    in.apiRemovable = api && c_.passport.Removable;
    in.maxLba = c_.session.maxLba;
    in.blockSize = uint32_t(block);
    s.timingFactor = uint16_t(timingFactor(in));
    const ScanDirection d = s.direction;
    // Forward and reverse scans take a direction factor of 1; random and butterfly orders take 2.
    // computeLimits multiplies it into the class limits.
    s.directionFactor = (d == ScanDirection::Forward || d == ScanDirection::Reverse) ? 1 : 2;
    computeLimits();
}

void SurfaceScan::computeLimits() {
    auto& s = c_.state;
    // The time-class limits come from the direction factor, the timing factor, the timing path and
    // the UDMA mode, and classes_ sorts each good block by them.
    classes_.applyLimits(computeClassLimits(s.directionFactor, s.timingFactor, timingPath(), c_.passport.UdmaMode));
}

// A device that takes no write, or an image whose file system has no room for the range, would
// fail every block of a scan that writes: one line says so before the scan instead.
bool SurfaceScan::writesCanGo() {
    const auto& s = c_.state;
    const uint64_t bytes = c_.session.bytesPerSector;
    std::string why;
    // The read-only check comes first and covers any writing. The room check applies to write mode
    // only and spans the inclusive range: start 0, end 999 and 512-byte sectors ask for 512000
    // bytes at offset 0.
    if (!handle_->writable())
        why = "the device is read-only (write protected)";
    else if (s.scanMode == ScanMode::Write && !handle_->roomToWrite(s.startLba * bytes, (s.endLba - s.startLba + 1) * bytes))
        why = "the file system holding the image has no room for the range";
    if (why.empty()) return true;
    c_.log("[API] A scan that writes cannot run: " + why + "; nothing was written", 0, 4);
    return false;
}

bool SurfaceScan::openDrive() {
    auto& s = c_.state;
    auto& buffers = c_.session.buffers;
    if (c_.session.accessMode == access::AccessMode::Api) {
        // Exclusive access is asked for exactly when the scan can write, so a mounted disk fails
        // here with a sharing violation rather than part-way through the scan.
        const bool exclusive = writes();
        // A scan that writes nothing opens the device read-only: its treatment cannot change while
        // it runs, so nothing can come to write through this handle.
        handle_ = c_.api.openDevice(c_.session.apiDeviceNumber, c_.session.apiDriveLetter, exclusive, !exclusive);
        if (!handle_) {
            // Device number 255 means the device was chosen by its drive letter, and the failure
            // line names that letter instead.
            if (c_.session.apiDeviceNumber == 255)
                c_.log(std::string("[API] Unable to open logical drive ") + c_.session.apiDriveLetter + ":", 0, 4);
            else
                c_.log("[API] Unable to open physical drive #" + std::to_string(c_.session.apiDeviceNumber), 0, 4);
            if (exclusive && c_.api.lastSystemError() == platform::syserr::SharingViolation)
                c_.log("[API] The disk is in use by the system (mounted, swap or held by another device): "
                       "a scan that writes needs it to itself",
                       0, 4);
            c_.pio.speakerBeep(500, 200);
            return false;
        }
        // Failing writesCanGo releases the handle, so no device stays open after a refused start.
        if (exclusive && !writesCanGo()) {
            handle_.reset();
            c_.pio.speakerBeep(500, 200);
            return false;
        }
        // The worker reaches the device through this raw pointer; handle_ keeps ownership until
        // closeDrive.
        s.handle = handle_.get();
        if (!handle_->directTransfers())
            c_.log("[API] The device refuses direct transfers: blocks go through the system's cache, so their times "
                   "are the cache's",
                   0, 3);
        // Erase checks each block it zeroed with a verify, whatever the scan's mode: by the same
        // route the verify scan takes, so a device without a VERIFY of its own reads it back.
        const bool erases = DefectAction(c_.form.tests.ScRemapGroup.itemIndex()) == DefectAction::Erase;
        const bool verifies = s.scanMode == ScanMode::Verify;
        if ((verifies || erases) && !c_.api.chooseVerifyRoute(s.handle, s.startLba))
            c_.log(verifies ? "[API] The device cannot verify by itself: blocks are read instead, and their times "
                              "include the transfer"
                            : "[API] The device cannot verify by itself: an erased block is read back instead",
                   0, 3);
    }
    // A write scan prepares its data before the worker starts: in API mode a zeroed transfer
    // buffer and a pattern buffer filled with 0x55AA55AA, in PIO a zeroed dword buffer.
    if (s.scanMode == ScanMode::Write) {
        if (c_.session.accessMode == access::AccessMode::Api) {
            std::memset(buffers.transferBuffer(), 0, access::SharedBuffers::kTransferBytes);
            auto* words = reinterpret_cast<uint32_t*>(buffers.patternBuffer());
            std::fill(words, words + access::SharedBuffers::kTransferDwords, 0x55AA55AAu);
        } else {
            std::fill(std::begin(buffers.dwordBuffer), std::end(buffers.dwordBuffer), 0u);
        }
    }
    return true;
}

bool SurfaceScan::writes() const {
    if (c_.state.scanMode == ScanMode::Write) return true;
    const auto action = DefectAction(c_.form.tests.ScRemapGroup.itemIndex());
    // Outside write mode the scan writes only when the defect action is something other than
    // Ignore and defectoscope mode is off.
    return !c_.state.defectoscope && action != DefectAction::Ignore;
}

void SurfaceScan::restartRandomClock() {
    const double minute = 1.0 / 1440.0;
    const double v = c_.form.tests.RndScTimeEdit.value();
    randomStartMs_ = uint32_t(c_.timing.tickCount());
    // Only the fractional part of the box counts, held between one minute and one minute short of
    // a day. For example, 1.25 gives 0.25, a quarter of a day, and 0 gives 1/1440.
    c_.state.randomDeadline = std::clamp(v - std::floor(v), minute, 1.0 - minute);
    c_.state.randomNow = 0;
}

void SurfaceScan::resetCounters() {
    classes_.resetCounters();
    c_.state.warningCount = c_.state.errorCount = 0;
    c_.state.driveGone = false;
    c_.form.tests.ErLab.setCaption("0");
}

void SurfaceScan::closeDrive() {
    // The shared pointer is cleared before the handle it points into is released.
    c_.state.handle = nullptr;
    handle_.reset();
}

void SurfaceScan::readTimeout() {
    auto& edit = c_.form.tests.ScanTimeEdit;
    // "never" anywhere in the text turns the timeout off as -1.
    if (edit.text().find("never") != std::string::npos) {
        c_.state.timeoutMs = -1;
        return;
    }
    uint64_t v = boxDigits(edit.text());
    // Digits that amount to 0 become 1 in the state and in the box; the value is capped to fit
    // int32_t.
    if (edit.text().find_first_of("0123456789") != std::string::npos && v == 0) {
        v = 1;
        edit.setText("1");
    }
    c_.state.timeoutMs = int32_t(std::min<uint64_t>(v, 0x7FFFFFFF));
}

void SurfaceScan::prepareBlocks() {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    uint64_t block = std::min<uint64_t>(boxDigits(t.ScBlockSizeBox.text()), 0xFFFF);
    // A block size of 0 becomes 1, and the box shows it.
    if (block == 0) {
        block = 1;
        t.ScBlockSizeBox.setText("1");
    }
    s.nominalBlockSize = uint16_t(block);
    beginOrder(s, uint16_t(block));
    // The jump sizes are a fiftieth and a thousandth of the range: a range of 1,000,000 gives
    // 20000 and 1000.
    s.jumpLarge = s.range / 50;
    s.jumpSmall = s.range / 1000;
    resetCounters();
    t.DftMeter.setMax(int(s.blockSize));
    restartRandomClock();
    fastBlocks_ = 0;
    // The start line is logged at level 4 for writing, 3 for PIO reading and 1 otherwise.
    const int level = s.scanMode == ScanMode::Write ? 4 : (s.scanMode == ScanMode::Read && !api()) ? 3 : 1;
    c_.log(startLine(), 0, level);
    openBlockFile();
}

// The scan runs whether or not its block times can be kept; the log says which.
void SurfaceScan::openBlockFile() {
    // A file already open, or one not asked for, is left as it is.
    if (!csv_.armed() || csv_.isOpen()) return;
    const BlockFileDrive drive{c_.passport.Model, c_.passport.Serial, c_.session.maxLba, c_.state.nominalBlockSize};
    if (csv_.open(drive))
        c_.log("Block times are written to " + csv_.path(), 0, 1);
    else
        c_.log("Block times cannot be written to " + csv_.path(), 0, 4);
}

std::string SurfaceScan::startLine() const {
    const auto& t = c_.form.tests;
    const auto& s = c_.state;
    std::string line;
    switch (s.scanMode) {
    case ScanMode::Verify: line = "Starting surface scan, LBA="; break;
    case ScanMode::Read: line = api() ? "Starting Reading, LBA=" : "Starting PIO-Reading, LBA="; break;
    case ScanMode::Write: line = longWriting() ? "Starting Long-Writing, LBA=" : "Starting ERASING, LBA="; break;
    }
    line += std::to_string(s.startLba) + ".." + std::to_string(s.endLba);
    static const char* orders[] = {", sequential access", ", reverse access", ", random access", ", butterfly"};
    // The order texts are indexed by the direction's value: forward, reverse, random, butterfly.
    line += orders[int(s.direction.load())];
    // Long writing omits the defect action and timeout part of the line.
    if (!longWriting()) {
        const std::string& tio = t.ScanTimeEdit.text();
        switch (t.ScRemapGroup.itemIndex()) {
        case 1: line += " w. REMAP, tio " + tio + "ms"; break;
        case 2: line += " w. ERASE block, tio " + tio + "ms"; break;
        case 3: line += (api() ? ", tio " : " w. RESTORE data, tio ") + tio + "ms"; break;
        default: line += ", timeout " + tio + "ms"; break;
        }
    }
    if (s.loopMode) line += ". Try " + std::to_string(s.loopCount);
    return line;
}

bool SurfaceScan::startWorker() {
    const bool polls = c_.clockState.pioScanPolls;
    // The drive timer runs only on the PIO path without polling, where the worker waits on wake_.
    if (!api() && !polls) wake_.start();
    ScanSetup setup;
    setup.api = api();
    setup.polls = polls;
    setup.longWriting = longWriting();
    setup.ddd = api() && c_.state.scanMode == ScanMode::Write && c_.form.tests.DDDChk.checked();
    // Defectoscope mode is taken from its box once, at the start, and holds for the worker's life.
    c_.state.defectoscope = c_.form.tests.ScDftChk.checked();
    auto job = std::make_unique<ScnThread>(c_.state, *this, c_.session, c_.timing, c_.api, wake_, setup);
    return c_.jobs.start(std::move(job), [this] {
        if (onWorkerEnded) onWorkerEnded();
    });
}

bool SurfaceScan::waitWorkerEnded(std::chrono::milliseconds bound) {
    constexpr auto kScan = access::WorkerGate::Worker::Scan;
    // With no scan worker running there is nothing to wait for; a worker still running when bound
    // passes gives false.
    if (!c_.jobs.running(kScan)) return true;
    if (!c_.jobs.waitEnded(kScan, bound)) return false;
    c_.ui.processEvents(); // the end step, queued as the worker finished
    return true;
}

// ------------------------------------------------------------------------------------------
// The worker's steps
// ------------------------------------------------------------------------------------------

ProgressDisplay::Clock SurfaceScan::scanClock(uint64_t now) const {
    return ProgressDisplay::Clock{now, c_.clockState.commonClockIsTsc, std::max<uint32_t>(c_.clockState.ticksPerMs, 1)};
}

void SurfaceScan::workerStarted() {
    startedMs_ = endedMs_ = uint32_t(c_.timing.tickCount());
    sectorsScanned_ = 0;
    badBlocks_.clear();
    graph_.workerStarted();
    c_.state.speedKBs = 1;
    // The progress display's clock starts from the common clock, using the TSC flag and ticks per
    // ms (at least 1).
    progress_.start(scanClock(c_.timing.commonNow()));
    c_.form.tests.AdjScaleLabel.setCaption("Adjusting scale...");
    if (onWorkerStarted) onWorkerStarted();
}

void SurfaceScan::blocks(const BlockResult* results, size_t count) {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    const ScanDirection order = s.direction;
    std::optional<uint64_t> position; // LbaOut, set once for the whole batch
    for (size_t i = 0; i < count; ++i) {
        const BlockResult& r = results[i];
        sectorsScanned_ += r.size;
        // Bad blocks keep class 0; only good blocks are classified by time.
        int timeClass = 0;
        if (r.bad) {
            s.blockError = r.error;
            s.blockTime = r.time;
            if (!s.defectoscope) graph_.badBlock();
            defects_.handleBadBlock(r.lba, r.size);
        } else {
            timeClass = classes_.classify(r.lba, r.time);
        }
        // A jump mark replaces the map's cell code and stays in effect for the following blocks
        // until another mark arrives.
        if (r.jumpMark) s.cellCode = r.jumpMark;
        map_.put(s.cellCode);
        if (r.bad && badBlocks_.size() < kBadBlocksKept) badBlocks_.emplace_back(r.lba, r.error);
        if (csv_.isOpen()) {
            // The CSV time is the block's units converted to milliseconds with the class limits'
            // units per ms (at least 1).
            const double perMs = std::max<uint32_t>(s.classLimits.unitsPerMs, 1);
            csv_.add(BlockRow{r.lba, r.size, double(r.time) / perMs, timeClass, r.bad ? r.error : 0u, s.cellCode});
        }
        const bool fast = timeClass == 1 || timeClass == 2;
        // In forward and reverse scans fast blocks (classes 1 and 2) move the shown position only
        // every twelfth time. Over 30 fast blocks in a row it is set at the 12th and the 24th.
        // Slow blocks, bad blocks, and random and butterfly orders set it every time.
        if (order == ScanDirection::Random || order == ScanDirection::Butterfly || !fast || ++fastBlocks_ >= 12) {
            if (fast) fastBlocks_ = 0;
            position = r.lba;
        }
        progress_.afterBlock(scanClock(r.clockAt), c_.session.sectorsPerMiB, r.lba, r.size);
        graph_.afterBlock(progress_.sampled(), c_.passport.Model);
    }
    graph_.show();
    classes_.showCounts();
    // What was scanned is on disk before the next batch.
    if (!csv_.flush()) c_.log("Block times could not be written to " + csv_.path() + ", the file is closed", 0, 4);
    // A butterfly scan shows both of its moving ends instead of one position.
    if (order == ScanDirection::Butterfly) {
        t.LbaOut.setText(std::to_string(s.btfLow + s.blockSize));
        t.LbaOut1.setText(std::to_string(s.btfHigh + s.blockSize - 1));
    } else if (position) {
        t.LbaOut.setText(std::to_string(*position));
    }
}

void SurfaceScan::longWriteSector(uint32_t index, uint64_t lba) {
    // The meter counts from 1, so the sector at index 0 shows as 1.
    c_.form.tests.DftMeter.setPosition(int(index + 1));
    c_.form.tests.LbaOut.setText(std::to_string(lba));
}

void SurfaceScan::finished() {
    auto& t = c_.form.tests;
    progress_.finished();
    t.Grid.setEnabled(true);
    // A single write scan leaves the mode box on another item (0, which refreshLimits treats as
    // verify, in PIO; 1 in API). A loop stays in write mode.
    if (c_.state.scanMode == ScanMode::Write && !c_.state.loopMode) t.ScanRWGrp.setItemIndex(api() ? 1 : 0);
}

// Without a handler no end action runs.
bool SurfaceScan::endAction() { return onEndAction && onEndAction(); }

void SurfaceScan::results() {
    auto& t = c_.form.tests;
    auto& s = c_.state;
    // The device and the CSV file are closed before anything else is shown.
    closeDrive();
    csv_.close();
    endedMs_ = uint32_t(c_.timing.tickCount());
    s.resultText = s.warningCount == 0 && s.errorCount == 0
                       ? "no warnings, no errors"
                       : "Warnings - " + std::to_string(s.warningCount) + ", errors - " + std::to_string(s.errorCount);
    t.AdjScaleLabel.setCaption(c_.passport.Model);
    t.AdjScaleLabel.setVisible(true);
    t.AdjPercentLabel.setVisible(false);
    uint64_t last = s.curLba;
    // The last LBA shown depends on the order. Forward shows curLba-1 and reverse the start.
    // Random shows the end for a one-sector range, else curLba plus a block. Butterfly shows
    // curLba as it is.
    switch (s.direction.load()) {
    case ScanDirection::Forward: last = s.curLba - 1; break;
    case ScanDirection::Reverse: last = s.startLba; break;
    case ScanDirection::Random: last = s.startLba == s.endLba ? s.endLba : s.curLba + s.blockSize; break;
    case ScanDirection::Butterfly: break;
    }
    t.LbaOut.setText(std::to_string(last));
    c_.log("***** Scan results: " + s.resultText + " *****", 0, 1);
    // A speed LED still reading " sensing" at the end shows " ?".
    if (t.SpeedLed.caption() == " sensing") t.SpeedLed.setCaption(" ?");
    if (onResultsDone) onResultsDone();
}

void SurfaceScan::shutdownIfAsked() {
    if (onShutdown) onShutdown();
}

} // namespace korvane::tests
