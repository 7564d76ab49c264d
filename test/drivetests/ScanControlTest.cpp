/*
 * Runs the surface scan through the tests page as a user would, on a lab of simulated drives, and
 * checks the log lines, dialogs, map cells, commands and writes each drive receives. A test picks
 * a drive through ScanLab (PIO on the secondary master or API on a numbered physical drive), sets
 * range and options, clicks Start, then runs the UI thread until the worker ends or a condition
 * holds. Dialog answers are queued beforehand; an empty queue refuses, so a write scan's
 * confirmations follow from what is queued. Watchdog posts a rescue action to the UI thread when a
 * click could otherwise block the test.
 */
#include "drivetests/ScanLab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace korvane;
using form::Answer;
using form::Origin;
using tests::ScanDirection;

namespace {
using testsupport::kBase;
// The fixture is itself a ScanLab, so each test starts on one fresh lab. Tests that loop over
// cases build a ScanLab per case, so every case begins with a new drive and log.
struct ScanControl : ::testing::Test, testsupport::ScanLab {
    // Returned by value, so the list stays as it was when the store later logs more writes.
    std::vector<sim::WriteRecord> writes() { return fujitsu().store().writes(); }
    void order(ScanDirection d) {
        // The images are indexed by the enum's integer value, which relies on Forward, Reverse,
        // Random and Butterfly being 0 to 3 in that order.
        form::Image* images[] = {&page.ImgFWD, &page.ImgREV, &page.ImgRND, &page.ImgBTF};
        images[int(d)]->mouseDown();
    }
    size_t startLines() const {
        auto m = t.messages();
        // rfind(prefix, 0) == 0 is a starts-with test, so this counts each scan or loop pass that
        // logged its Starting line.
        return size_t(std::count_if(m.begin(), m.end(), [](auto& l) { return l.rfind("Starting", 0) == 0; }));
    }
    // Index of the last line starting with `prefix`, or the line count when there is none.
    size_t lastLine(const std::string& prefix) const {
        const auto m = t.messages();
        // Counting down with i-- > 0 keeps the unsigned index from wrapping and still checks m[0].
        for (size_t i = m.size(); i-- > 0;)
            if (m[i].rfind(prefix, 0) == 0) return i;
        return m.size();
    }
};

// Posts `fn` to the UI thread unless cancelled within `bound`: a command that would hang the
// test is freed instead, and the test's checks then fail.
class Watchdog {
public:
    // The thread starts in the constructor and sleeps until cancel or the bound. On timeout it
    // posts fn for the UI thread to run the next time that thread processes events.
    Watchdog(form::UiThread& ui, std::function<void()> fn, std::chrono::seconds bound)
        : thread_([this, &ui, fn = std::move(fn), bound] {
              std::unique_lock lock(mutex_);
              // wait_for with a predicate returns false only when the bound passed with cancelled_
              // still false. A spurious wake-up just waits again.
              if (!cv_.wait_for(lock, bound, [&] { return cancelled_; })) ui.post(fn);
          }) {}
    // Cancelling before join lets the thread leave its wait at once, instead of making the
    // destructor sit out the whole bound.
    ~Watchdog() {
        cancel();
        thread_.join();
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool cancelled_ = false;
    // Declared after mutex_, cv_ and cancelled_ so those are constructed before the thread starts
    // using them, since members initialise in declaration order.
    std::thread thread_;
};
} // namespace

TEST_F(ScanControl, AWriteScanWritesExactlyTheConfirmedRangeInEveryOrderAndMode) {
    // Each of the eight mode and order pairs gets a fresh lab, so writes and log lines from one
    // case cannot count for another.
    for (bool api : {true, false}) {
        for (auto d : {ScanDirection::Forward, ScanDirection::Reverse, ScanDirection::Random, ScanDirection::Butterfly}) {
            SCOPED_TRACE(std::string(api ? "API " : "PIO ") + std::to_string(int(d)));
            testsupport::ScanLab lab;
            if (api)
                lab.useApi(2);
            else
                lab.usePio();
            form::Image* images[] = {&lab.page.ImgFWD, &lab.page.ImgREV, &lab.page.ImgRND, &lab.page.ImgBTF};
            images[int(d)]->mouseDown();
            lab.page.RndScTimeEdit.setValue(1.0 / 1440.0, Origin::User);
            // Item 2 of the read/write group is the write scan, which the log names ERASING.
            lab.page.ScanRWGrp.setItemIndex(2, Origin::User);
            // Range ends are inclusive: 1000..5000 is 4001 sectors.
            lab.range("1000", "5000");
            lab.t.dialogs.answers = {Answer::Yes};
            // Cleared so that only this scan's writes are checked, not any made while the drive
            // was set up.
            lab.fujitsu().store().clearWriteLog();
            lab.scan();
            const auto& w = lab.fujitsu().store().writes();
            ASSERT_FALSE(w.empty());
            std::set<uint64_t> written;
            for (auto r : w) {
                ASSERT_GE(r.lba, 1000u);
                // lba + count ≤ 5001 means the last sector written is at most 5000.
                ASSERT_LE(r.lba + r.count, 5001u) << r.lba << "+" << r.count;
                for (uint64_t s = r.lba; s < r.lba + r.count; ++s) written.insert(s);
            }
            // Random order is not checked for coverage. The other three orders must touch each of
            // the 4001 sectors.
            if (d != ScanDirection::Random) EXPECT_EQ(written.size(), 4001u) << "every sector of 1000..5000";
            EXPECT_EQ(lab.t.lastMessage(), "***** Scan results: no warnings, no errors *****");
            EXPECT_TRUE(lab.logged(std::string("Starting ERASING, LBA=1000..5000") +
                                   (d == ScanDirection::Forward    ? ", sequential access"
                                    : d == ScanDirection::Reverse  ? ", reverse access"
                                    : d == ScanDirection::Random   ? ", random access"
                                                                   : ", butterfly") +
                                   ", timeout 10000ms"));
            // After a write scan the group falls back to its reading item, which is index 1 on API
            // and 0 on PIO.
            EXPECT_EQ(lab.page.ScanRWGrp.itemIndex(), api ? 1 : 0) << "a write scan leaves the mode on reading";
        }
    }
}

TEST_F(ScanControl, NoOnEitherWarningWritesNothingAndPutsTheEndActionBack) {
    useApi(0); // the system disk: two warnings
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    // End action 2 is the loop. A refused start must put it back to 0.
    page.EndScanVarBox.setItemIndex(2, Origin::User);
    range("0", "1000");
    auto& drive0 = *t.lab->disks()[0].device;
    drive0.store().clearWriteLog();
    // Yes goes to the data-loss box and No to the system-disk box, so these are the second-to-last
    // and last boxes shown.
    t.dialogs.answers = {Answer::Yes, Answer::No};
    page.ScanStartBtn.click();
    ASSERT_GE(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[t.dialogs.shown.size() - 2].text,
              "User data will be lost!\r\nHitachi HDS721050CLA362, SN JP1570FR1ZWP7K, 976000000 LBA, API physical "
              "drive #0\r\nLBA 0-1000");
    EXPECT_EQ(t.dialogs.shown.back().text, "!!! SYSTEM DISK ERASING !!!");
    EXPECT_FALSE(app.scan.scanStarted);
    EXPECT_EQ(page.EndScanVarBox.itemIndex(), 0);
    EXPECT_TRUE(drive0.store().writes().empty());
    EXPECT_EQ(page.ScanStartBtn.caption(), "Start");
    EXPECT_TRUE(page.ScanStartBtn.enabled());
    // A double negative that checks the API drive list is enabled again.
    EXPECT_FALSE(app.form.standard.api.ApiList.enabled() == false) << "the device selection is unlocked again";
}

// The system disk's question goes with the disk the system runs from, whatever its number: not
// with drive 0 because it is drive 0.
TEST_F(ScanControl, TheSystemDiskQuestionIsAskedForTheDiskTheSystemUses) {
    // Disk 2 is flagged as the system disk and disk 0 is not, so the question must follow the flag
    // rather than the number.
    for (int disk : {0, 2}) {
        SCOPED_TRACE(disk);
        testsupport::ScanLab lab;
        lab.t.lab->disks()[0].systemDisk = false;
        lab.t.lab->disks()[2].systemDisk = true;
        lab.useApi(disk);
        lab.page.ScanRWGrp.setItemIndex(2, Origin::User);
        lab.range("0", "100");
        // On disk 0 only the data-loss box appears and takes the Yes, so the scan writes. On disk
        // 2 the No answers the system-disk box.
        lab.t.dialogs.answers = {Answer::Yes, Answer::No};
        lab.page.ScanStartBtn.click();
        lab.waitEnd();
        const auto& shown = lab.t.dialogs.shown;
        const bool asked = std::any_of(shown.begin(), shown.end(),
                                       [](const auto& box) { return box.text == "!!! SYSTEM DISK ERASING !!!"; });
        EXPECT_EQ(asked, disk == 2);
        const auto& written = lab.t.lab->disks()[disk].device->store().writes();
        if (disk == 2) EXPECT_TRUE(written.empty()) << "answered No";
        else EXPECT_FALSE(written.empty()) << "a disk the system does not use is written after the one question";
    }
}

TEST_F(ScanControl, AMountedDiskIsNotOpenedForAWriteScan) {
    useApi(0);
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    range("0", "1000");
    // Both boxes are answered Yes, so only the failed open keeps the scan off the mounted system
    // disk.
    t.dialogs.answers = {Answer::Yes, Answer::Yes};
    page.ScanStartBtn.click();
    EXPECT_FALSE(app.scan.scanStarted);
    EXPECT_TRUE(logged("[API] Unable to open physical drive #0"));
    EXPECT_TRUE(t.lab->disks()[0].device->store().writes().empty());
}

TEST_F(ScanControl, TheWriteWarningOfANewDriveTakesSizesAndKeepsTheEndAboveTheStart) {
    t.startPio(kBase, testsupport::kAlt); // no passport yet: the start takes a new drive
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    auto& w = app.form.writeWarn;
    bool shown = false;
    // The hook runs while the write-warning dialog is up, so these edits happen inside the Start
    // click.
    app.scanControl.onWriteWarnShown = [&] {
        shown = true;
        EXPECT_TRUE(w.visible());
        // 2G is 2 × 2^30 bytes / 512 = 4194304 sectors, copied to the page's start field as it is
        // typed.
        w.StartEdit.setText("2G", Origin::User);
        EXPECT_EQ(page.StartLbaEdit.text(), "4194304") << "the dialog writes the sectors of 2 GB at once";
        // An end of 100 lies below the start of 4194304, so OK must raise it to start + 1.
        w.EndEdit.setText("100", Origin::User);
        w.OkBtn.click();
    };
    t.dialogs.answers = {Answer::No}; // then No to "User data will be lost!"
    page.ScanStartBtn.click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(w.EndEdit.text(), "4194305") << "start >= end on OK makes end = start + 1";
    EXPECT_EQ(page.EndLbaEdit.text(), "4194305");
    EXPECT_FALSE(app.scan.scanStarted);
    EXPECT_TRUE(fujitsu().store().writes().empty());

    // Cancel ends the start there: no confirmation box follows.
    app.scanControl.onWriteWarnShown = [&] { w.CancelBtn.click(); };
    const size_t boxes = t.dialogs.shown.size();
    // 10001 ms is one past the ten-second guard set by the refused start. processEvents lets its
    // timer fire.
    t.clock.advanceMs(10001); // past the start guard
    t.ui.processEvents();
    app.passport.LastModel.clear(); // a new drive again
    page.ScanStartBtn.click();
    EXPECT_TRUE(app.scanControl.writeWarnCancelled());
    EXPECT_EQ(t.dialogs.shown.size(), boxes);
}

TEST_F(ScanControl, AStartAbandonedOnAMissingPassportIgnoresStartForTenSeconds) {
    t.startPio(0x1F0, 0x3F6); // the primary channel
    // With the primary master powered off, its passport cannot be read and the start is abandoned.
    t.lab->channelAt(0x1F0)->device(0)->setPowered(false);
    page.ScanStartBtn.click();
    EXPECT_TRUE(logged("Get drive passport: Drive error!"));
    const size_t lines = t.messages().size();
    // Clicked again within the ten seconds, so the guard must keep any line from being logged.
    page.ScanStartBtn.click();
    EXPECT_EQ(t.messages().size(), lines) << "the guard holds";
    t.clock.advanceMs(10001);
    t.ui.processEvents(); // the 10-second timer re-arms the guard
    page.ScanStartBtn.click();
    EXPECT_GT(t.messages().size(), lines);
}

TEST_F(ScanControl, PauseHoldsTheWorkerContinueResumesAndBreakOnAPausedScanEndsIt) {
    usePio();
    range("0", "2000000");
    page.ScanStartBtn.click();
    // Waits for more than 20 classified blocks so that Pause lands in a running scan.
    waitFor([&] { return app.scan.classCounts[0] + app.scan.classCounts[1] > 20; });
    page.PauseBtn.click();
    EXPECT_EQ(page.PauseBtn.caption(), "Continue");
    // Pause only asks. The worker is held once it reaches the gate, and runUntil waits for that.
    t.ui.runUntil([&] { return app.gate.held(access::WorkerGate::Worker::Scan); });
    EXPECT_EQ(t.lastMessage(), "Surface scan paused");
    const uint64_t held = commandsSent();
    // A round of events while the worker is held must not let a single drive command through.
    t.ui.processEvents();
    EXPECT_EQ(commandsSent(), held) << "a held worker sends nothing";
    page.PauseBtn.click();
    EXPECT_EQ(page.PauseBtn.caption(), "Pause");
    // More than five new commands show that Continue released the worker.
    waitFor([&] { return commandsSent() > held + 5; });
    EXPECT_TRUE(logged("Surface scan resumption"));
    // Paused again before Break, so Break is exercised on a held worker: it must release it and
    // still end with a results line.
    page.PauseBtn.click();
    t.ui.runUntil([&] { return app.gate.held(access::WorkerGate::Worker::Scan); });
    app.form.commands.BreakBtn.click();
    waitEnd();
    EXPECT_EQ(page.PauseBtn.caption(), "Pause");
    EXPECT_EQ(page.ScanStartBtn.caption(), "Start");
    EXPECT_TRUE(logged("Command interrupted by user!"));
    EXPECT_EQ(t.lastMessage().rfind("***** Scan results: ", 0), 0u) << t.lastMessage();
}

// With the 1 ms timer the worker waits for its drive on the timer's ticks: a pause lets that wait
// run to its end, so a drive command started while the scan is paused runs between two blocks, and
// the scan stays paused.
TEST_F(ScanControl, ADriveCommandWhilePausedInTimerModeRunsBetweenTwoBlocks) {
    usePio();
    // Item 1 selects the 1 ms timer for the worker's waits, the mode this test is about.
    app.form.setup.timers.RTChk.setItemIndex(1, Origin::User);
    // A 200000 ms time-out keeps the stuck command from ending within the test.
    page.ScanTimeEdit.setText("200000", Origin::User);
    range("1000", "2000000");
    page.ScanStartBtn.click();
    waitFor([&] { return counted() > 5; });
    page.PauseBtn.click();
    t.ui.runUntil([&] { return app.gate.held(access::WorkerGate::Worker::Scan); });
    // faults is read by the worker while it sends commands, so it is changed under the drive's bus
    // lock.
    auto stuck = [&](bool on) {
        std::lock_guard bus(fujitsu().busLock());
        fujitsu().faults.stuckBusy = on;
    };
    stuck(true);
    page.PauseBtn.click(); // the next block's command never ends: it times out after 200 s
    // blockTime above 1000 shows the worker has spent over a second on the stuck block.
    waitFor([&] { return app.scan.blockTime > 1000; }); // the worker has waited a second for it
    // Paused while the worker is inside that wait, which must still run to its end before the
    // worker is held.
    page.PauseBtn.click();
    stuck(false); // the reset after the time-out brings the drive back
    {
        // If the passport click blocks for 20 seconds, the watchdog presses Continue to free it,
        // and the caption check below then fails. The braces end the watchdog as soon as the click
        // returns.
        Watchdog continueLater(t.ui, [&] { page.PauseBtn.click(); }, std::chrono::seconds(20));
        app.form.commands.PasspBtn.click();
    }
    EXPECT_EQ(page.PauseBtn.caption(), "Continue") << "the passport was read with the scan paused";
    EXPECT_TRUE(app.gate.held(access::WorkerGate::Worker::Scan));
    EXPECT_TRUE(logged("Get passport... OK"));
    app.form.commands.BreakBtn.click();
    waitEnd();
    EXPECT_EQ(t.lastMessage().rfind("***** Scan results: ", 0), 0u) << t.lastMessage();
}

// Start pressed at once after Stop: the stopped scan still ends its block, and shows its own
// results before the new scan takes the counters over.
TEST_F(ScanControl, AStartRightAfterStopWaitsForTheStoppedScansResultsThenStarts) {
    usePio();
    // With 256-sector blocks the fourth starts at 30000 + 3 × 256 = 30768 and covers 30768..31023,
    // which holds 31000.
    range("30000", "2000000"); // the drive's unreadable 31000 lies in the fourth block
    page.ScanStartBtn.click();
    waitFor([&] { return app.scan.errorCount >= 1; });
    page.ScanStartBtn.click(); // Stop
    ASSERT_EQ(page.ScanStartBtn.caption(), "Start");
    const size_t starts = startLines();
    page.ScanStartBtn.click(); // no event has run between: the stopped worker is still there
    EXPECT_TRUE(running());
    EXPECT_EQ(page.ScanStartBtn.caption(), "Stop");
    // Exactly one new Starting line means the new scan started once.
    EXPECT_EQ(startLines(), starts + 1);
    const size_t results = lastLine("***** Scan results: ");
    ASSERT_LT(results, t.messages().size());
    const std::string line = t.messages()[results];
    // The old scan's own results report its one error, while the new scan's counter begins at 0.
    EXPECT_NE(line.find(", errors - 1 *****"), std::string::npos) << line;
    EXPECT_LT(results, lastLine("Starting surface scan, LBA=30000..")) << "the old scan's results came first";
    EXPECT_EQ(app.scan.errorCount, 0u);
    app.form.commands.BreakBtn.click();
    waitEnd();
}

TEST_F(ScanControl, ALoopTestRunsItsPassesWithoutResultsUntilBreak) {
    usePio();
    range("0", "3000");
    // End action 2 makes the scan repeat its range.
    page.EndScanVarBox.setItemIndex(2, Origin::User);
    page.ScanStartBtn.click();
    waitFor([&] { return app.scan.loopCount >= 3; });
    // The second pass appends "Try 2" to its Starting line.
    EXPECT_TRUE(logged("Starting surface scan, LBA=0..3000, sequential access, timeout 10000ms. Try 2"));
    size_t passports = 0, results = 0;
    // Passport and results lines are counted now and again after Break. Loop passes must add
    // neither.
    for (auto& l : t.messages()) {
        passports += l == "Get passport... OK";
        results += l.rfind("***** Scan results", 0) == 0;
    }
    EXPECT_EQ(results, 0u) << "a pass that loops writes no results";
    app.form.commands.BreakBtn.click();
    waitEnd();
    size_t after = 0;
    for (auto& l : t.messages()) after += l == "Get passport... OK";
    EXPECT_EQ(after, passports) << "the passes read no passport";
    EXPECT_FALSE(app.scan.scanStarted);
    EXPECT_EQ(page.ScanStartBtn.caption(), "Start");
    const size_t starts = startLines();
    // A round of events after the end must not start another pass.
    t.ui.processEvents();
    EXPECT_EQ(startLines(), starts) << "no pass starts after Break";
}

TEST_F(ScanControl, EndActionsRunAfterTheRangeAndShutdownOnlyWhenNotBroken) {
    usePio();
    range("0", "1000");
    // End action 4 is Shutdown PC. It stops the spindle first, counted as command E0h, then sends
    // one power request.
    page.EndScanVarBox.setItemIndex(4, Origin::User);
    scan();
    EXPECT_TRUE(logged("Shutdown PC"));
    EXPECT_EQ(t.power.requests, 1);
    EXPECT_EQ(count(0xE0), 1u) << "the spindle stops first";

    // End action 1 only stops the spindle, so the E0h count goes from 1 to 2.
    page.EndScanVarBox.setItemIndex(1, Origin::User);
    scan();
    EXPECT_EQ(count(0xE0), 2u) << "Stop spindle";

    page.EndScanVarBox.setItemIndex(4, Origin::User);
    // The range is long enough that Break comes before its end.
    range("0", "2000000");
    page.ScanStartBtn.click();
    waitFor([&] { return app.scan.classCounts[0] + app.scan.classCounts[1] > 5; });
    app.form.commands.BreakBtn.click();
    waitEnd();
    EXPECT_EQ(t.power.requests, 1) << "a scan ended by Break does not shut down";
}

// The end action belongs to a scan that reached the end of its range: one ended any other way
// neither stops the spindle nor powers the computer off.
TEST_F(ScanControl, AScanEndedBeforeItsRangeNeverRunsTheShutdown) {
    // Each case ends a running scan a different way, and end action 4 must not run for any of
    // them.
    struct Case {
        const char* how;
        std::function<void(testsupport::ScanLab&)> end;
    };
    const Case cases[] = {
        {"Stop", [](testsupport::ScanLab& lab) { lab.page.ScanStartBtn.click(); }},
        {"the seek test taking over",
         [](testsupport::ScanLab& lab) {
             // A short seek test keeps the takeover quick. runUntil waits until the seek worker
             // has finished.
             lab.app.seek.maxAccesses = 50;
             lab.app.form.standard.seek.SeekBtn.click();
             lab.t.ui.runUntil([&] { return !lab.app.jobs.running(access::WorkerGate::Worker::Seek); });
         }},
        {"closing", [](testsupport::ScanLab& lab) { lab.app.startUp.onClose(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        testsupport::ScanLab lab;
        lab.usePio();
        lab.range("0", "2000000");
        lab.page.EndScanVarBox.setItemIndex(4, Origin::User); // "Shutdown PC"
        lab.page.ScanStartBtn.click();
        lab.waitFor([&] { return lab.app.scan.classCounts[0] + lab.app.scan.classCounts[1] > 5; });
        ASSERT_TRUE(lab.running());
        c.end(lab);
        lab.waitEnd();
        EXPECT_EQ(lab.t.power.requests, 0);
        EXPECT_FALSE(lab.logged("Shutdown PC"));
        EXPECT_EQ(lab.count(0xE0), 0u) << "no spindle stop";
    }
}

TEST_F(ScanControl, ABlockTimesOutInBothPioPathsWithTheDriveReset) {
    for (int timer : {0, 1}) {
        SCOPED_TRACE(timer ? "1 ms timer" : "100 us polling");
        testsupport::ScanLab lab;
        lab.usePio();
        lab.app.form.setup.timers.RTChk.setItemIndex(timer, Origin::User);
        // A 20 ms time-out: the sector at 1234567 takes 300 ms more, so its block must time out.
        lab.page.ScanTimeEdit.setText("20", Origin::User);
        lab.range("1234000", "1235000"); // 1234567 takes 300 ms more
        lab.scan();
        // Blocks start at 1234000, 1234256 and 1234512. The third covers 1234512..1234767 and so
        // holds 1234567.
        EXPECT_TRUE(lab.logged("Block 1234512 Timeout")) << ::testing::PrintToString(lab.t.messages());
        // The map marks the timed-out block with T. mapCells drops empty cells.
        EXPECT_NE(lab.mapCells().find('T'), std::string::npos);
        EXPECT_EQ(lab.app.scan.errorCount, 1u);
    }
}

TEST_F(ScanControl, DataDistortionIsFoundByReadingThePatternBack) {
    useApi(2);
    // The simulated drive corrupts whatever is written at LBA 1500.
    fujitsu().faults.corruptWriteLba = 1500;
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    page.DDDChk.setChecked(true, Origin::User);
    range("1000", "3000");
    t.dialogs.answers = {Answer::Yes};
    scan();
    // With 256-sector blocks from 1000, the second block is 1256..1511, which holds 1500.
    EXPECT_TRUE(logged("Block 1256 - data distortion! Writen 55AAh, read 54AAh"));
    EXPECT_NE(mapCells().find('D'), std::string::npos);
    EXPECT_EQ(t.lastMessage(), "***** Scan results: Warnings - 0, errors - 1 *****");
}

TEST_F(ScanControl, LongWritingReadsEachSectorAndWritesItBackLong) {
    usePio();
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    page.EnLwChk.setChecked(true, Origin::User);
    // Three sectors form a single 3-sector block.
    range("100", "102", "3");
    t.dialogs.answers = {Answer::Yes};
    scan();
    EXPECT_TRUE(logged("Starting Long-Writing, LBA=100..102, sequential access"));
    std::vector<uint8_t> sequence;
    // Only reads (20h) and write-longs (32h) are kept, in the order received.
    for (auto& tf : fujitsu().commandsReceived())
        if (tf.command == 0x20 || tf.command == 0x32) sequence.push_back(tf.command);
    ASSERT_GE(sequence.size(), 6u);
    const std::vector<uint8_t> tail(sequence.end() - 6, sequence.end());
    // The last six are one read followed by one write-long for each of the three sectors.
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x20, 0x32, 0x20, 0x32, 0x20, 0x32}));
    for (auto r : fujitsu().store().writes()) {
        EXPECT_GE(r.lba, 100u);
        EXPECT_LE(r.lba, 102u);
    }
}

// A sector that cannot be read cannot be written back long: its block is bad, with the drive's error,
// however long the drive took over it. A slow sector that reads is written back.
TEST_F(ScanControl, LongWritingCountsABlockItCouldNotRewriteAsBad) {
    usePio();
    fujitsu().makeUnreadable(1005);
    // Sector 1005 is both unreadable and slow, while 1009 is only slow.
    fujitsu().makeSlow(1005, 300);
    fujitsu().makeSlow(1009, 300);
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    page.EnLwChk.setChecked(true, Origin::User);
    // 8-sector blocks give 1000..1007 and 1008..1015.
    range("1000", "1015", "8");
    t.dialogs.answers = {Answer::Yes};
    fujitsu().store().clearWriteLog();
    scan();
    EXPECT_TRUE(logged("Block 1000 Error: UNCR")) << ::testing::PrintToString(t.messages());
    // The bad block is the first map cell, marked x.
    EXPECT_EQ(mapCells().find('x'), 0u) << mapCells();
    EXPECT_EQ(t.lastMessage(), "***** Scan results: Warnings - 0, errors - 1 *****");
    // The bad sector stops its block (1000..1007); the blocks after it are rewritten whole.
    for (uint64_t lba = 1000; lba <= 1015; ++lba)
        EXPECT_EQ(fujitsu().store().writtenWithin(lba, 1), lba < 1005 || lba >= 1008) << lba;
}

// WRITE LONG has no 48-bit form: a long writing that would reach past LBA 0FFFFFFFh does not start.
TEST_F(ScanControl, LongWritingPastTheTwentyEightBitRangeRefusesToStart) {
    t.startPio(0x1F0, 0x3F6); // the primary master holds more than 2^28 sectors
    app.form.commands.PasspBtn.click();
    auto& drive = t.drive(0x1F0);
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    page.EnLwChk.setChecked(true, Origin::User);
    // 0x0FFFFF00..0x10000100 crosses 268435455 (0FFFFFFFh), the highest LBA with a 28-bit address.
    range(std::to_string(0x0FFFFF00), std::to_string(0x10000100), "16");
    t.dialogs.answers = {Answer::Yes};
    drive.store().clearWriteLog();
    // Counts reads and write-longs, so the comparison shows the refused start sent neither.
    auto mediaCommands = [&] {
        const auto& r = drive.commandsReceived();
        return std::count_if(r.begin(), r.end(), [](auto& tf) { return tf.command == 0x20 || tf.command == 0x32; });
    };
    const auto sent = mediaCommands();
    page.ScanStartBtn.click();
    waitEnd();
    EXPECT_TRUE(logged("Long writing reaches LBA 268435455 at most (WRITE LONG has no 48-bit form), scan terminated"))
        << ::testing::PrintToString(t.messages());
    EXPECT_FALSE(app.scan.scanStarted);
    EXPECT_TRUE(t.dialogs.shown.empty()) << "refused before the confirmation";
    EXPECT_EQ(mediaCommands(), sent);
    EXPECT_TRUE(drive.store().writes().empty());
    EXPECT_TRUE(page.ScanStartBtn.enabled());
}

TEST_F(ScanControl, OptionInterlocksAndFourBreakPresses) {
    usePio();
    // PIO without 48-bit commands caps the block at 256 sectors, and an emptied box becomes 1.
    page.ScBlockSizeBox.setText("1024", Origin::User);
    EXPECT_EQ(page.ScBlockSizeBox.text(), "256") << "PIO without 48-bit commands";
    page.ScBlockSizeBox.setText("", Origin::User);
    EXPECT_EQ(page.ScBlockSizeBox.text(), "1");
    // The write scan forces defect treatment to 0 and disables it, while long writing stays
    // available in PIO.
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    EXPECT_EQ(page.ScRemapGroup.itemIndex(), 0);
    EXPECT_FALSE(page.ScRemapGroup.enabled());
    EXPECT_TRUE(page.EnLwChk.enabled()) << "Long writing in PIO mode";
    page.ScanRWGrp.setItemIndex(0, Origin::User);
    // Treatment 2 sets the time-out to 200. Ticking ScDftChk raises it to 250 and puts the
    // treatment back to 0.
    page.ScRemapGroup.setItemIndex(2, Origin::User);
    EXPECT_EQ(page.ScanTimeEdit.text(), "200");
    page.ScDftChk.setChecked(true, Origin::User);
    EXPECT_EQ(page.ScanTimeEdit.text(), "250");
    EXPECT_EQ(page.ScRemapGroup.itemIndex(), 0);
    // Non-destructive mode disables the write item of the read/write group.
    app.form.setup.presets.NonDestrChk.setChecked(true, Origin::User);
    EXPECT_FALSE(page.ScanRWGrp.itemEnabled(2));

    auto& enable = app.form.setup.scanOptions.EnaBrkInCyclChk;
    enable.setChecked(false, Origin::User);
    // With breaking internal loops off, three Break presses change nothing. The fourth turns the
    // option on and shows a message naming it.
    for (int i = 0; i < 3; ++i) app.form.commands.BreakBtn.click();
    EXPECT_FALSE(enable.checked());
    app.form.commands.BreakBtn.click();
    EXPECT_TRUE(enable.checked());
    EXPECT_TRUE(app.session.breakLoopsEnabled);
    EXPECT_NE(t.dialogs.shown.back().text.find("\"Enable breaking internal loops\""), std::string::npos);
}

TEST_F(ScanControl, AWritingTreatmentIsConfirmedNamingTheDriveAndStaysAsStartedDuringTheScan) {
    usePio();
    fujitsu().makeUnreadable(2000);
    page.ScRemapGroup.setItemIndex(2, Origin::User); // Erase
    range("1000", "9000");
    fujitsu().store().clearWriteLog();
    page.ScanStartBtn.click(); // no answer queued: refused
    EXPECT_FALSE(running());
    ASSERT_FALSE(t.dialogs.shown.empty());
    EXPECT_EQ(t.dialogs.shown.back().text,
              "Defect treatment \"Erase\" will write to the bad sectors it finds!\r\nFUJITSU MPG3204AT E, SN "
              "VH05T3A27BNK, 40031712 LBA, PIO 170h master\r\nLBA 1000-9000");
    // The refused start sent no write.
    EXPECT_TRUE(writes().empty());

    t.dialogs.answers = {Answer::Yes};
    app.startUp.guards[shell::StartUp::ScanGuard] = true; // the ten seconds after a refused start are over
    page.ScanStartBtn.click();
    ASSERT_TRUE(running());
    // The treatment group and ScDftChk are locked while the scan runs and unlocked at its end.
    EXPECT_FALSE(page.ScRemapGroup.enabled()) << "no other treatment comes into force mid-scan";
    EXPECT_FALSE(page.ScDftChk.enabled());
    waitEnd();
    EXPECT_TRUE(page.ScRemapGroup.enabled());
    ASSERT_FALSE(writes().empty()) << "the bad block was erased";
    for (auto w : writes()) EXPECT_TRUE(w.lba >= 1000 && w.lba + w.count <= 9001) << w.lba;
    // The write permit granted with the Yes is dropped when the scan ends.
    EXPECT_TRUE(app.writeGuard.activePermits().empty()) << "the permit ends with the scan";
}

TEST_F(ScanControl, AWritingLoopRepeatsItsConfirmedRangeWhateverTheFieldsSay) {
    usePio();
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    page.EndScanVarBox.setItemIndex(2, Origin::User);
    range("0", "3000");
    t.dialogs.answers = {Answer::Yes};
    fujitsu().store().clearWriteLog();
    page.ScanStartBtn.click();
    waitFor([&] { return app.scan.loopCount >= 2; });
    // The range fields change mid-loop, yet every later pass must keep to the confirmed 0..3000.
    page.StartLbaEdit.setText("5000", Origin::User);
    page.EndLbaEdit.setText("90000", Origin::User);
    waitFor([&] { return app.scan.loopCount >= 4; });
    app.form.commands.BreakBtn.click();
    waitEnd();
    ASSERT_FALSE(writes().empty());
    // lba + count ≤ 3001, so no write reaches past sector 3000.
    for (auto w : writes()) EXPECT_LE(w.lba + w.count, 3001u) << w.lba;
    EXPECT_TRUE(app.writeGuard.activePermits().empty());
}

TEST_F(ScanControl, OnlyNonDestructiveFunctionsMoveAWritingChoiceAway) {
    usePio();
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    // Ticking the option moves the scan from write (2) to item 0 and logs why.
    app.form.setup.presets.NonDestrChk.setChecked(true, Origin::User);
    EXPECT_EQ(page.ScanRWGrp.itemIndex(), 0);
    EXPECT_TRUE(logged("Only non-destructive functions: the scan is set to verify or read, defects to Ignore"));
    app.form.setup.presets.NonDestrChk.setChecked(false, Origin::User);
    // Treatment 3 is moved back to 0 as well, and items 1 to 3 are disabled.
    page.ScRemapGroup.setItemIndex(3, Origin::User);
    app.form.setup.presets.NonDestrChk.setChecked(true, Origin::User);
    EXPECT_EQ(page.ScRemapGroup.itemIndex(), 0);
    for (size_t i = 1; i <= 3; ++i) EXPECT_FALSE(page.ScRemapGroup.itemEnabled(i)) << i;
    EXPECT_FALSE(page.ScanRWGrp.itemEnabled(2));
    // Below the window too: no write goes out while the option is on.
    auto permit = t.permitSectors();
    EXPECT_FALSE(app.commands.writeOneSector(10));
    EXPECT_TRUE(writes().empty());
}

TEST_F(ScanControl, TickingOnlyNonDestructiveFunctionsStopsAWritingScan) {
    usePio();
    page.ScanRWGrp.setItemIndex(2, Origin::User);
    range("0", "200000");
    t.dialogs.answers = {Answer::Yes};
    page.ScanStartBtn.click();
    ASSERT_TRUE(running());
    // Counted on the UI thread once a block is written (the journal itself is the worker's meanwhile).
    waitFor([&] { return counted() > 0; });
    // Ticked mid-scan, the write scan must stop itself. No line may show a refused write.
    app.form.setup.presets.NonDestrChk.setChecked(true, Origin::User);
    waitEnd();
    EXPECT_TRUE(logged("Only non-destructive functions: the writing scan is stopped"));
    for (const auto& line : t.messages()) EXPECT_EQ(line.rfind("Write refused", 0), std::string::npos) << line;
}

// A drive's size and security state do not change under a running scan: HPA and Lock are refused
// with a line, nothing is asked or sent, and the scan goes on.
TEST_F(ScanControl, NeitherTheSizeNorTheSecurityStateChangesUnderARunningScan) {
    usePio();
    range("0", "2000000");
    page.ScanStartBtn.click();
    ASSERT_TRUE(running());
    waitFor([&] { return counted() > 0; });
    auto& hpa = app.form.standard.hpa;
    // A new HPA size and a password are set, so both the HPA and the Lock buttons have work to do.
    hpa.L1.setText("100000", Origin::User);
    hpa.HPATpChk.setChecked(false, Origin::User);
    app.form.standard.security.PwdEdit.setText("walk", Origin::User);
    // Three Yes answers are queued. All three still being there afterwards shows nothing was
    // asked.
    t.dialogs.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
    hpa.HpaBtn.click();
    EXPECT_TRUE(logged("HPA: the scan or the seek test is running on the drive; stop it before its size changes"));
    app.form.standard.security.LockBtn.click();
    EXPECT_TRUE(logged("Security: the scan or the seek test is running on the drive; stop it first"));
    EXPECT_EQ(t.dialogs.answers.size(), 3u) << "nothing was asked";
    EXPECT_TRUE(running());
    app.form.commands.BreakBtn.click();
    waitEnd();
    // The drive recorded no size or security change.
    EXPECT_TRUE(fujitsu().stateChanges().empty());
}
