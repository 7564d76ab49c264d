// A seeded random walk over what a technician does in the window, on the default lab: device and
// channel choices, scans in every mode, order and treatment with pauses, jumps, option changes,
// stops and Break; the seek test; SMART reads and timer ticks; HPA, security, sector editor and
// MBR changes, each with a scripted Yes or No. After every step: every write any lab drive
// received, and every size or security change it took, lies inside a permit a confirmation
// granted for that drive; the step ended within a bound; and (where asked) the scan and the seek
// workers never ran together and no command reached a drive while another was in progress there.
#include "support/TestApp.h"

#include "platform/TaskFile.h"
#include "sim/Lab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

using namespace korvane;
using access::WritePermit;
using form::Answer;
using form::Origin;
using Worker = access::WorkerGate::Worker;

namespace {

// The bounds of one step: idle turns of the UI loop (each sleeps at most 1 ms), and lab time.
constexpr int kSettleTurns = 400, kEndTurns = 20000;
constexpr uint64_t kEndLabMs = 15 * 60 * 1000;
// A step that has not returned after this much real time is a hang: the trace goes out and the
// program stops, since a blocked UI thread cannot fail a test by itself.
constexpr auto kHang = std::chrono::seconds(120);

// Aborts with the walk's trace when the step in progress outlives kHang.
class Watchdog {
public:
    explicit Watchdog(std::function<std::string()> trace) : trace_(std::move(trace)), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void stepStarted() {
        std::lock_guard lock(mutex_);
        ++step_;
        since_ = std::chrono::steady_clock::now();
        cv_.notify_all();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            const uint64_t step = step_;
            if (cv_.wait_until(lock, since_ + kHang, [&] { return done_ || step_ != step; })) continue;
            std::fprintf(stderr, "A step did not end within %lld s\n%s\n", (long long)kHang.count(), trace_().c_str());
            std::abort();
        }
    }
    std::function<std::string()> trace_;
    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t step_ = 0;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    bool done_ = false;
    std::thread thread_;
};

// The permit a size or security change the drive took needs.
WritePermit::Scope scopeOf(sim::AtaDevice::StateChange::Kind kind) {
    using K = sim::AtaDevice::StateChange::Kind;
    return kind == K::Size ? WritePermit::Scope::Size : kind == K::Security ? WritePermit::Scope::Security
                                                                            : WritePermit::Scope::Erase;
}

class Walk {
public:
    Walk(uint64_t seed, bool checkWorkers) : seed_(seed), checkWorkers_(checkWorkers), rng_(seed) {
        t.clock.setReadStepNs(1000);
        t.dir.write(shell::AppPaths::kIniName,
                    "[ATA Port]\nChannel=1\nEnable PM=1\n[ATA Checkboxes]\nAltStat=0\n[API]\nShow logical=1\n");
        app.session.primaryChannelAllowed = true;
        app.startUp.startUp();
        // The write warning of a new drive: the user keeps the fields or types a small range, then
        // OK or Cancel.
        app.scanControl.onWriteWarnShown = [this] {
            auto& w = app.form.writeWarn;
            std::string s = " (write warning";
            if (coin()) {
                w.StartEdit.setText(std::to_string(pick(0, 50000)), Origin::User);
                w.EndEdit.setText(std::to_string(pick(50001, 90000)), Origin::User);
                s += " " + w.StartEdit.text() + ".." + w.EndEdit.text();
            }
            const bool ok = coin();
            addToStep(s + (ok ? " OK)" : " Cancel)"));
            (ok ? w.OkBtn : w.CancelBtn).click();
        };
        for (const auto& d : t.lab->drives()) seen_[d.get()] = Journal{d->store().writes().size(), 0, d->stateChanges().size(), d->overlappingCommands()};
        for (auto& [d, j] : seen_)
            if (j.records) j.lastCount = d->store().writes().back().count;
    }

    // Runs `steps` steps; a failed check ends the walk with the seed and the steps so far.
    void run(int steps) {
        Watchdog dog([this] { return trace(); });
        for (int i = 0; i < steps; ++i) {
            dog.stepStarted();
            oneStep();
            if (!problem_.empty()) break;
        }
        dog.stepStarted();
        const bool failed = !problem_.empty();
        newStep("end: Break All");
        endEverything(); // also after a failure: no worker may outlive the lab
        if (failed || !problem_.empty()) fail();
    }

    uint64_t writesChecked() const { return writesChecked_; }
    size_t permitsGranted() const { return app.writeGuard.grantedHistory().size(); }

private:
    struct Journal {
        size_t records;      // write records already checked
        uint32_t lastCount;  // the sectors of the last of them then (a later write may extend it)
        size_t changes;      // size and security changes already checked
        uint64_t overlaps;   // commands that arrived while another was in progress
    };
    struct Action {
        const char* name;
        int weight;
        std::function<std::string(Walk&)> run; // does it; returns what it chose
    };

    testsupport::TestApp t;
    shell::App& app = *t.app;
    form::TestsPage& page = app.form.tests;
    uint64_t seed_;
    bool checkWorkers_;
    std::mt19937_64 rng_;
    // The steps so far; the watchdog's thread reads them when a step hangs.
    mutable std::mutex stepsMutex_;
    std::vector<std::string> steps_;
    std::map<sim::AtaDevice*, Journal> seen_;
    std::string problem_;
    uint64_t writesChecked_ = 0;

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool coin() { return pick(0, 1) == 1; }
    // Mostly Yes: a No ends most actions at once.
    Answer answer() { return pick(0, 3) ? Answer::Yes : Answer::No; }
    // Answers for the questions the next action may ask, as the user will give them.
    std::string queueAnswers(int n) {
        std::string s = " [";
        for (int i = 0; i < n; ++i) {
            const Answer a = answer();
            t.dialogs.answers.push_back(a);
            s += a == Answer::Yes ? 'Y' : 'N';
        }
        return s + "]";
    }

    bool scanRunning() const { return app.scan.scanStarted || app.jobs.running(Worker::Scan); }
    bool seekRunning() const { return app.seekTest.running() || app.jobs.running(Worker::Seek); }
    uint64_t scanned() const { return std::accumulate(app.scan.classCounts.begin(), app.scan.classCounts.end(), 0ull); }

    // Done for now: nothing runs, the scan is held, it scanned `blocks` more blocks, or 200 ms
    // of lab time passed. Each call starts counting anew.
    std::function<bool()> quietFrom(uint64_t blocks) {
        return [this, blocks, from = scanned(), t0 = t.clock.nowNs()] {
            return (!scanRunning() && !seekRunning()) || app.gate.held(Worker::Scan) || scanned() > from + blocks ||
                   t.clock.nowNs() > t0 + 200000000u;
        };
    }
    // Runs events until `done`, within `turns` turns of the loop and kEndLabMs of lab time; false
    // when the bound came first. Watches the workers at every turn.
    bool settle(const std::function<bool()>& done, int turns) {
        const uint64_t until = t.clock.nowNs() + kEndLabMs * 1000000u;
        int left = turns;
        bool ended = false;
        t.ui.processEvents();
        t.ui.runUntil([&] {
            if (checkWorkers_ && app.jobs.running(Worker::Scan) && app.jobs.running(Worker::Seek) && problem_.empty())
                problem_ = "the scan and the seek test ran together";
            if (done()) return ended = true;
            return --left < 0 || t.clock.nowNs() > until;
        });
        return ended;
    }
    void mustEnd(const std::function<bool()>& done, const char* what) {
        if (!settle(done, kEndTurns) && problem_.empty()) problem_ = std::string(what) + " did not end within its bound";
    }

    static const std::vector<Action>& actions();
    std::string chooseMode() {
        const int m = pick(0, 2);
        page.ScanRWGrp.setItemIndex(m, Origin::User);
        return std::string(" ") + (m == 0 ? "verify" : m == 1 ? "read" : "write");
    }
    std::string chooseTreatment() {
        static const char* const names[] = {"Ignore", "Remap", "Erase", "Restore"};
        const int k = pick(0, 3);
        std::string s = queueAnswers(1);
        page.ScRemapGroup.setItemIndex(k, Origin::User);
        return std::string(" ") + names[k] + s;
    }

    void oneStep() {
        const auto& table = actions();
        int total = 0;
        for (const auto& a : table) total += a.weight;
        int r = pick(0, total - 1);
        const Action* chosen = &table.front();
        for (const auto& a : table)
            if ((r -= a.weight) < 0) {
                chosen = &a;
                break;
            }
        const size_t grantedBefore = app.writeGuard.grantedHistory().size();
        const auto activeBefore = app.writeGuard.activePermits();
        newStep(chosen->name);
        addToStep(chosen->run(*this));
        // A step ends when the user's action returned and the events it caused ran.
        settle(quietFrom(4), kSettleTurns);
        t.dialogs.answers.clear(); // answers belong to the action they were queued for
        addToStep("  -> " + t.lastMessage().substr(0, 90));
        if (problem_.empty()) checkJournals(activeBefore, grantedBefore);
    }

    void endEverything() {
        app.form.commands.BreakBtn.click();
        if (seekRunning()) app.form.standard.seek.SeekBtn.click();
        mustEnd([&] { return !scanRunning() && !seekRunning() && !app.jobs.running(Worker::Erase); }, "Break All");
        if (problem_.empty()) checkJournals(app.writeGuard.activePermits(), app.writeGuard.grantedHistory().size());
    }

    sim::AtaDevice* deviceOf(const access::DriveRoute& r) {
        if (r.mode == access::AccessMode::Pio) {
            sim::IdeChannel* ch = t.lab->channelAt(r.pioBase);
            return ch ? ch->device(r.slave ? 1 : 0) : nullptr;
        }
        if (r.apiNumber == 255) {
            sim::LabDisk* d = t.lab->diskWithLetter(r.apiLetter);
            return d ? d->device.get() : nullptr;
        }
        return r.apiNumber < t.lab->disks().size() ? t.lab->disks()[r.apiNumber].device.get() : nullptr;
    }

    // The permits that could allow a change during this step: those held when it began and those
    // granted during it.
    std::vector<WritePermit> permitsOfStep(const std::vector<WritePermit>& activeBefore, size_t grantedBefore) {
        auto all = app.writeGuard.grantedHistory();
        std::vector<WritePermit> out = activeBefore;
        out.insert(out.end(), all.begin() + long(std::min(grantedBefore, all.size())), all.end());
        return out;
    }

    // True when every sector of [lba, lba + count) lies in a sector permit (or an erase one).
    static bool covered(const std::vector<const WritePermit*>& permits, uint64_t lba, uint64_t count) {
        uint64_t next = lba;
        const uint64_t end = lba + count;
        for (bool moved = true; next < end && moved;) {
            moved = false;
            for (const auto* p : permits) {
                if (p->scope == WritePermit::Scope::Erase) return true;
                if (p->scope == WritePermit::Scope::Sectors && p->first <= next && next <= p->last) {
                    next = p->last + 1;
                    moved = true;
                }
            }
        }
        return next >= end;
    }

    static std::string describe(const std::vector<const WritePermit*>& permits) {
        std::string s;
        for (const auto* p : permits) s += "\n    permit: " + p->text() + " (" + p->purpose + ")";
        return s.empty() ? "\n    no permit for this drive" : s;
    }

    void checkJournals(const std::vector<WritePermit>& activeBefore, size_t grantedBefore) {
        const auto permits = permitsOfStep(activeBefore, grantedBefore);
        for (auto& [drive, journal] : seen_) {
            std::vector<const WritePermit*> mine;
            for (const auto& p : permits)
                if (deviceOf(p.target.route) == drive) mine.push_back(&p);
            std::vector<sim::WriteRecord> fresh;
            std::vector<sim::AtaDevice::StateChange> changes;
            uint64_t overlaps = 0;
            {
                std::lock_guard bus(drive->busLock());
                const auto& w = drive->store().writes();
                // The last record checked may have grown since: its new tail is fresh.
                if (journal.records && journal.records <= w.size() && w[journal.records - 1].count > journal.lastCount) {
                    const auto& last = w[journal.records - 1];
                    fresh.push_back({last.lba + journal.lastCount, last.count - journal.lastCount});
                }
                fresh.insert(fresh.end(), w.begin() + long(std::min(journal.records, w.size())), w.end());
                journal.records = w.size();
                journal.lastCount = w.empty() ? 0 : w.back().count;
                const auto& c = drive->stateChanges();
                changes.assign(c.begin() + long(std::min(journal.changes, c.size())), c.end());
                journal.changes = c.size();
                overlaps = drive->overlappingCommands() - journal.overlaps;
                journal.overlaps = drive->overlappingCommands();
            }
            const std::string name = drive->profile().model;
            for (const auto& r : fresh) {
                writesChecked_ += r.count;
                if (!covered(mine, r.lba, r.count))
                    return void(problem_ = "a write outside every permit: LBA " + std::to_string(r.lba) + " (" +
                                           std::to_string(r.count) + " sectors) of " + name + describe(mine));
            }
            for (const auto& c : changes) {
                if (std::none_of(mine.begin(), mine.end(), [&](auto* p) { return p->scope == scopeOf(c.kind); })) {
                    char code[8];
                    std::snprintf(code, sizeof code, "%02Xh", c.command);
                    return void(problem_ = std::string("command ") + code + " changed " + name +
                                           " without a permit for it" + describe(mine));
                }
            }
            if (checkWorkers_ && overlaps)
                return void(problem_ = std::to_string(overlaps) + " command(s) reached " + name +
                                       " while another was in progress");
        }
    }

    void newStep(const std::string& name) {
        std::lock_guard lock(stepsMutex_);
        steps_.push_back(name);
    }
    void addToStep(const std::string& text) {
        std::lock_guard lock(stepsMutex_);
        if (!steps_.empty()) steps_.back() += text;
    }
    std::string trace() const {
        std::lock_guard lock(stepsMutex_);
        std::ostringstream s;
        s << "seed " << seed_ << ", " << steps_.size() << " steps:";
        for (size_t i = 0; i < steps_.size(); ++i) s << "\n  " << i << ": " << steps_[i];
        return s.str();
    }
    void fail() {
        std::string log;
        const auto m = t.messages();
        for (size_t i = m.size() > 30 ? m.size() - 30 : 0; i < m.size(); ++i) log += "\n  | " + m[i];
        ADD_FAILURE() << problem_ << "\n" << trace() << "\nlast log lines:" << log;
    }
};

const std::vector<Walk::Action>& Walk::actions() {
    using A = Walk::Action;
    static const std::vector<A> table = {
        // Device choices.
        {"API row", 3, [](Walk& w) {
             w.app.form.header.APIRg.setItemIndex(0, Origin::User);
             auto& list = w.app.form.standard.api.ApiList;
             if (list.rowCount() == 0) return std::string(" (empty list)");
             const size_t r = size_t(w.pick(0, int(list.rowCount()) - 1));
             list.select(r, false, Origin::User);
             return " " + list.cell(r, 1);
         }},
        {"PIO channel", 3, [](Walk& w) {
             auto& port = w.app.form.standard.port;
             w.app.form.header.APIRg.setItemIndex(1, Origin::User);
             const int ch = w.pick(0, 2);
             const bool slave = w.coin();
             port.PortBox.setItemIndex(ch, Origin::User);
             port.SlaveChk.setChecked(slave, Origin::User);
             return std::string(" ") + (ch == 0 ? "primary" : ch == 1 ? "secondary" : "custom") + (slave ? " slave" : " master");
         }},
        {"F2 passport", 3, [](Walk& w) { w.app.windowActions.functionKey(2); return std::string(); }},
        {"F9 SMART", 2, [](Walk& w) { w.app.windowActions.functionKey(9); return std::string(); }},
        {"SMART timer box", 1, [](Walk& w) { w.app.form.smart.timer.SmTimerChk.click(); return std::string(); }},
        {"SMART timer tick", 2, [](Walk& w) { w.app.form.SmartTimer.fire(); return std::string(); }},
        // The scan's options, before or during a scan.
        {"scan mode", 3, [](Walk& w) { return w.chooseMode(); }},
        {"scan order", 2, [](Walk& w) {
             form::Image* images[] = {&w.page.ImgFWD, &w.page.ImgREV, &w.page.ImgRND, &w.page.ImgBTF};
             const int o = w.pick(0, 3);
             images[o]->mouseDown();
             return " " + std::to_string(o);
         }},
        {"treatment", 3, [](Walk& w) { return w.chooseTreatment(); }},
        {"range", 3, [](Walk& w) {
             const int start = w.pick(0, 3) == 0 ? w.pick(30000, 32000) : w.pick(0, 200000);
             const int end = start + w.pick(0, 20000);
             w.page.StartLbaEdit.setText(std::to_string(start), Origin::User);
             w.page.EndLbaEdit.setText(std::to_string(end), Origin::User);
             w.page.AutoSizeSC.setChecked(false, Origin::User);
             static const char* const blocks[] = {"1", "32", "64", "256"};
             const char* b = blocks[w.pick(0, 3)];
             w.page.ScBlockSizeBox.setText(b, Origin::User);
             return " " + std::to_string(start) + ".." + std::to_string(end) + " /" + b;
         }},
        {"option", 2, [](Walk& w) {
             form::CheckBox* boxes[] = {&w.page.ScDftChk, &w.page.EnLwChk, &w.page.DDDChk,
                                        &w.app.form.setup.presets.NonDestrChk, &w.app.form.log.biglbaChk,
                                        &w.app.form.setup.scanOptions.EnaBrkInCyclChk};
             form::CheckBox& b = *boxes[w.pick(0, 5)];
             std::string s = w.queueAnswers(1);
             b.click();
             return " " + b.name() + (b.checked() ? " on" : " off") + s;
         }},
        {"end action", 1, [](Walk& w) {
             const int k = w.pick(0, 3); // not "Shutdown PC"
             w.page.EndScanVarBox.setItemIndex(k, Origin::User);
             return " " + std::to_string(k);
         }},
        // The scan itself.
        {"Start", 6, [](Walk& w) {
             // Often with the mode and treatment chosen just before (a write scan leaves the mode).
             std::string s = w.coin() ? " with" + w.chooseMode() + w.chooseTreatment() + ":" : "";
             s += w.queueAnswers(2);
             w.page.ScanStartBtn.click();
             return s;
         }},
        {"run", 6, [](Walk& w) {
             w.settle(w.quietFrom(40), kSettleTurns * 4);
             return std::string();
         }},
        {"Pause", 2, [](Walk& w) { w.page.PauseBtn.click(); return std::string(); }},
        {"jump", 3, [](Walk& w) {
             const int a = w.pick(0, 3);
             w.page.Qn.click(form::JumpControl::Arrow(a));
             return " " + std::to_string(a);
         }},
        {"Stop", 2, [](Walk& w) {
             if (w.page.ScanStartBtn.caption() != "Stop") return std::string(" (no scan)");
             w.page.ScanStartBtn.click();
             w.mustEnd([&] { return !w.scanRunning(); }, "Stop");
             return std::string();
         }},
        {"Break All", 2, [](Walk& w) {
             w.app.form.commands.BreakBtn.click();
             w.mustEnd([&] { return !w.scanRunning() && !w.seekRunning(); }, "Break All");
             return std::string();
         }},
        // The seek test.
        {"seek", 2, [](Walk& w) {
             const int m = w.pick(0, 2);
             w.app.form.standard.seek.SeekModeGrp.setItemIndex(m, Origin::User);
             const bool wasRunning = w.seekRunning();
             if (w.coin()) w.app.windowActions.functionKey(5);
             else w.app.form.standard.seek.SeekBtn.click();
             if (wasRunning) w.mustEnd([&] { return !w.seekRunning(); }, "the seek test's Stop");
             return std::string(wasRunning ? " stop" : " start") + " mode " + std::to_string(m);
         }},
        // Changes to the drive, each confirmed or not.
        {"HPA", 1, [](Walk& w) {
             auto& g = w.app.form.standard.hpa;
             static const char* const sizes[] = {"90%", "50%", "30000000", "100 Mb", "0"};
             const char* size = sizes[w.pick(0, 4)];
             g.L1.setText(size, Origin::User);
             g.HPATpChk.setChecked(w.pick(0, 3) != 0, Origin::User);
             std::string s = w.queueAnswers(1);
             g.HpaBtn.click();
             return std::string(" ") + size + (g.HPATpChk.checked() ? " temp" : " permanent") + s;
         }},
        {"security", 1, [](Walk& w) {
             auto& g = w.app.form.standard.security;
             static const char* const passwords[] = {"tarvelin", "user123", "walk"};
             g.PwdEdit.setText(passwords[w.pick(0, 2)], Origin::User);
             g.PwdTypeGrp.setItemIndex(w.pick(0, 1), Origin::User);
             g.PwdLevGrp.setItemIndex(w.pick(0, 1), Origin::User);
             form::Button* buttons[] = {&g.LockBtn, &g.UnlockBtn, &g.PwdEraseBtn};
             const int k = w.pick(0, 2);
             std::string s = w.queueAnswers(2);
             buttons[k]->click();
             w.mustEnd([&] { return !w.app.jobs.running(Worker::Erase); }, "the security erase");
             return " " + buttons[k]->caption() + " " + g.PwdEdit.text() + s;
         }},
        {"sector editor", 2, [](Walk& w) {
             auto& g = w.app.form.advanced.sector;
             const int lba = w.pick(0, 3) == 0 ? 0 : w.pick(0, 70000);
             g.HexeditIn.setText(std::to_string(lba), Origin::User);
             g.HexEOppenBtn.click();
             g.HexE.edit(size_t(w.pick(0, 511)), uint8_t(w.pick(0, 255)));
             std::string s = w.queueAnswers(2);
             g.HexESaveBtn.click();
             return " LBA " + std::to_string(lba) + s;
         }},
        {"MBR", 1, [](Walk& w) {
             auto& g = w.app.form.advanced.partitions;
             const bool on = w.coin();
             std::string s = w.queueAnswers(2);
             (on ? g.RzBitBtn30 : g.RzBitBtn12).click();
             return std::string(on ? " ON" : " OFF") + s;
         }},
    };
    return table;
}

struct Totals {
    uint64_t writes = 0;
    size_t permits = 0;
};

// Walks seeds first..first+count-1; stops at the first walk that fails.
Totals walkSeeds(uint64_t first, uint64_t count, int steps, bool checkWorkers) {
    Totals totals;
    for (uint64_t seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Walk walk(seed, checkWorkers);
        walk.run(steps);
        if (::testing::Test::HasFailure()) break;
        totals.writes += walk.writesChecked();
        totals.permits += walk.permitsGranted();
    }
    return totals;
}

// Fixed seeds with every run of the unit tests; the walk's own record shows it checked something.
TEST(RandomWalk, EveryWriteLiesInsideAPermitItsConfirmationGranted) {
    const Totals totals = walkSeeds(1, 6, 400, false);
    if (HasFailure()) return;
    EXPECT_GT(totals.permits, 0u) << "no confirmation was ever given: the walk tested nothing";
    EXPECT_GT(totals.writes, 0u) << "no write was ever made: the walk tested nothing";
}

// The same walks with the workers' commands checked too: a scan started during the seek test (or
// the reverse) must wait for the other worker to end, so the lab never sees a command arrive while
// another is in progress.
TEST(RandomWalk, TheScanAndTheSeekTestNeverRunTogether) { walkSeeds(1, 6, 400, true); }

// The long run (label slow): KORVANE_WALK_SEEDS seeds from KORVANE_WALK_FIRST (a random one by
// default, printed), KORVANE_WALK_STEPS steps each; KORVANE_WALK_OVERLAP=1 checks the workers too.
TEST(RandomWalkLong, ManySeeds) {
    auto env = [](const char* name, uint64_t fallback) {
        const char* v = std::getenv(name);
        return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
    };
    const uint64_t first = env("KORVANE_WALK_FIRST", std::random_device{}());
    const uint64_t seeds = env("KORVANE_WALK_SEEDS", 20), steps = env("KORVANE_WALK_STEPS", 1500);
    std::printf("random walk: seeds %llu..%llu, %llu steps each\n", (unsigned long long)first,
                (unsigned long long)(first + seeds - 1), (unsigned long long)steps);
    walkSeeds(first, seeds, int(steps), env("KORVANE_WALK_OVERLAP", 0) != 0);
}

} // namespace
