#include "app/cli/CliScan.h"

#include "access/SizeParse.h"

#include "app/cli/CliInterrupts.h"
#include "app/cli/CliJson.h"
#include "app/cli/CliRunner.h"
#include "app/cli/CliSupport.h"
#include "drivetests/BlockCsv.h"
#include "drivetests/ScanPlan.h"
#ifdef KORVANE_PICTURES
#include "qt/QtPictureFiles.h"
#endif

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace korvane::cli {

namespace {


// The scan's settings, checked before anything reaches the drive.
struct ScanRequest {
    int mode = -1;  // -1: as the window has it
    int order = -1; // ScanDirection
    int endAction = -1;
    int defects = -1; // DefectAction
    bool defectoscope = false;
    std::optional<int> readLongCount;
    std::optional<std::string> start, end, block, timeout;
    std::optional<double> duration; // days
    std::optional<uint32_t> loops;
    std::optional<std::vector<bool>> logBoxes; // 50, 200, 600, big, err
    bool ddd = false, stamps = false, longWriting = false, json = false;
    std::optional<std::string> csv, mapPng, graphPng;
};

int indexOf(const std::string& v, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) {
        if (v == n) return i;
        ++i;
    }
    return -1;
}

std::optional<ScanRequest> parseRequest(CliContext& c) {
    ScanRequest r;
    auto bad = [&](const std::string& why) -> std::optional<ScanRequest> {
        c.err << "korvane-cli: scan: " << why << "\n";
        return std::nullopt;
    };
    if (auto v = flagValue(c, "--mode")) {
        r.mode = indexOf(*v, {"verify", "read", "write"});
        if (r.mode < 0) return bad("--mode is verify, read or write");
    }
    if (auto v = flagValue(c, "--order")) {
        r.order = indexOf(*v, {"forward", "reverse", "random", "butterfly"});
        if (r.order < 0) return bad("--order is forward, reverse, random or butterfly");
    }
    if (auto v = flagValue(c, "--end-action")) {
        r.endAction = indexOf(*v, {"end", "spindle", "loop", "poweroff", "shutdown"});
        if (r.endAction < 0) return bad("--end-action is end, spindle, loop, poweroff or shutdown");
    }
    if (auto v = flagValue(c, "--defects")) {
        r.defects = indexOf(*v, {"ignore", "remap", "erase", "restore"});
        if (r.defects < 0) return bad("--defects is ignore, remap, erase or restore");
    }
    r.defectoscope = hasFlag(c, "--defectoscope");
    if (r.defectoscope && r.defects > 0) return bad("--defectoscope surveys bad blocks without treating them: not with --defects");
    if (auto v = flagValue(c, "--read-long-count")) {
        if (!allDigits(*v) || v->size() > 3 || std::stoi(*v) < 1 || std::stoi(*v) > 250)
            return bad("--read-long-count takes 1 to 250 sectors");
        r.readLongCount = std::stoi(*v);
    }
    r.start = flagValue(c, "--start");
    r.end = flagValue(c, "--end");
    for (const auto* edge : {&r.start, &r.end})
        if (*edge && !exactSizeText(**edge)) return bad(inexactSizeError(**edge));
    if ((r.block = flagValue(c, "--block")) &&
        (!allDigits(*r.block) || r.block->size() > 5 || std::stoul(*r.block) == 0 || std::stoul(*r.block) > 65535))
        return bad("--block takes a number of sectors, 1 to 65535");
    if ((r.timeout = flagValue(c, "--timeout")) && *r.timeout != "never" &&
        (!allDigits(*r.timeout) || r.timeout->size() > 9 || std::stoul(*r.timeout) == 0))
        return bad("--timeout takes 1 to 999999999 milliseconds, or never");
    if (auto v = flagValue(c, "--duration")) {
        const size_t colon = v->find(':');
        if (colon == std::string::npos || !allDigits(v->substr(0, colon)) || !allDigits(v->substr(colon + 1)))
            return bad("--duration is HH:MM");
        const int h = std::stoi(v->substr(0, colon)), m = std::stoi(v->substr(colon + 1));
        if (m > 59 || h > 23 || h * 60 + m == 0) return bad("--duration is 00:01 to 23:59");
        r.duration = (h * 60 + m) / 1440.0;
    }
    if (auto v = flagValue(c, "--loops")) {
        if (!allDigits(*v) || v->size() > 9 || std::stoul(*v) == 0) return bad("--loops takes a number of passes");
        r.loops = uint32_t(std::stoul(*v));
    }
    if (auto v = flagValue(c, "--log")) {
        std::vector<bool> boxes(5, false);
        std::stringstream list(*v);
        for (std::string item; std::getline(list, item, ',');) {
            const int i = indexOf(item, {"50", "200", "600", "big", "err"});
            if (i < 0) return bad("--log takes 50, 200, 600, big and err, separated by commas");
            boxes[size_t(i)] = true;
        }
        r.logBoxes = boxes;
    }
    r.csv = flagValue(c, "--csv");
    r.mapPng = flagValue(c, "--map-png");
    r.graphPng = flagValue(c, "--graph-png");
#ifndef KORVANE_PICTURES
    if (r.mapPng || r.graphPng) return bad("--map-png and --graph-png need a build with the window toolkit");
#endif
    r.json = hasFlag(c, "--json");
    r.ddd = hasFlag(c, "--ddd");
    r.stamps = hasFlag(c, "--stamps");
    r.longWriting = hasFlag(c, "--long-writing");
    // The window unticks the one when the other is ticked.
    if (r.ddd && r.stamps) return bad("--ddd and --stamps exclude each other");
    return r;
}

// The mode, treatment and options as the user would pick them, each refused where the window
// does not offer it (a greyed, hidden or refused control), never dropped or replaced. Empty
// when all were taken; otherwise why not.
std::string applyChoices(CliContext& c, const ScanRequest& r) {
    auto& app = c.app;
    auto& t = app.form.tests;
    using form::Origin;
    const bool nonDestructive = app.form.setup.presets.NonDestrChk.checked();
    const std::string onlyNonDestructive =
        "\"Only non-destructive functions\" is on in the settings (Setup), which allows no writing";
    static const char* modes[] = {"verify", "read", "write"};
    static const char* treatments[] = {"ignore", "remap", "erase", "restore"};
    if (r.mode >= 0 && r.mode != t.ScanRWGrp.itemIndex()) {
        const std::string option = std::string("--mode ") + modes[r.mode];
        if (r.mode == 2 && nonDestructive) return option + ": " + onlyNonDestructive;
        t.ScanRWGrp.setItemIndex(r.mode, Origin::User);
        if (t.ScanRWGrp.itemIndex() != r.mode) return option + " is not offered on this drive now";
    }
    const bool write = t.ScanRWGrp.itemIndex() == 2;
    if (write && nonDestructive) return "a write scan: " + onlyNonDestructive;
    if (r.defectoscope) {
        if (!t.ScDftChk.visible() || !t.ScDftChk.enabled())
            return "--defectoscope works in verify scans on a PIO channel only";
        t.ScDftChk.setChecked(true, Origin::User);
    }
    if (r.defects >= 0 && r.defects != t.ScRemapGroup.itemIndex()) {
        const std::string option = std::string("--defects ") + treatments[r.defects];
        if (nonDestructive) return option + " writes to the drive: " + onlyNonDestructive;
        if (write) return "--defects: a write scan treats no bad blocks (it overwrites every sector)";
        t.ScRemapGroup.setItemIndex(r.defects, Origin::User);
        if (t.ScRemapGroup.itemIndex() != r.defects) return option + " is not offered now";
    }
    if (r.ddd) {
        if (!t.DDDChk.visible() || !t.DDDChk.enabled()) return "--ddd works in API mode, in read and write scans";
        t.DDDChk.setChecked(true, Origin::User);
    }
    if (r.stamps) {
        if (!t.ScNumLbaChk.visible() || !t.ScNumLbaChk.enabled()) return "--stamps works in write scans in API mode";
        t.ScNumLbaChk.setChecked(true, Origin::User);
    }
    if (r.longWriting) {
        if (!t.EnLwChk.visible() || !t.EnLwChk.enabled()) return "--long-writing works in write scans on a PIO channel";
        t.EnLwChk.setChecked(true, Origin::User);
    }
    return {};
}

// The rest of the Tests page set as the request says, with the controls a user would use. Empty
// when all were taken; otherwise why not.
std::string applyRequest(CliContext& c, const ScanRequest& r) {
    auto& app = c.app;
    auto& t = app.form.tests;
    using form::Origin;
    if (r.order >= 0) {
        form::Image* images[] = {&t.ImgFWD, &t.ImgREV, &t.ImgRND, &t.ImgBTF};
        images[r.order]->mouseDown();
    }
    if (r.duration) t.RndScTimeEdit.setValue(*r.duration, Origin::User);
    if (r.start) t.StartLbaEdit.setText(*r.start, Origin::User);
    if (r.end) t.EndLbaEdit.setText(*r.end, Origin::User);
    if (r.block) {
        // The passport of the start must not choose another: the user's block size wins.
        t.AutoSizeSC.setChecked(false, Origin::User);
        app.passportSubscribers.subscribe([&t, block = *r.block](const info::DrivePassport&) {
            t.ScBlockSizeBox.setText(block, Origin::User);
        });
        t.ScBlockSizeBox.setText(*r.block, Origin::User);
        if (t.ScBlockSizeBox.text() != std::to_string(std::stoul(*r.block)))
            return "--block " + *r.block + ": blocks here are at most " + t.ScBlockSizeBox.text() +
                   " sectors (256 without 48-bit commands on a PIO channel)";
    }
    // The treatment was chosen before: its choice sets the time-out, which the request may change.
    if (r.readLongCount) app.form.setup.scanOptions.RzSpinEdit1.setValue(*r.readLongCount, Origin::User);
    if (r.timeout) t.ScanTimeEdit.setText(*r.timeout, Origin::User);
    if (r.endAction >= 0) t.EndScanVarBox.setItemIndex(r.endAction, Origin::User);
    if (r.logBoxes) {
        form::CheckBox* boxes[] = {&t.ErLogBx50, &t.ErLogBx200, &t.ErLogBx600, &t.ErLogBxbig, &t.ErLogBxErr};
        for (size_t i = 0; i < 5; ++i) boxes[i]->setChecked((*r.logBoxes)[i], Origin::User);
    }
    return {};
}

// The range the scan will work on, from the fields as the request left them and the drive's
// size: the start on the drive and never moved, the end not before it (held at the drive's last
// LBA when past it). A write scan needs an end past its start: the window's write warning would
// move such an end to the next sector. nullopt, with the reason, for a range that is not one.
std::optional<tests::ScanPlan> scanRange(CliContext& c, std::string& why) {
    const auto& t = c.app.form.tests;
    const auto& s = c.app.session;
    auto plan = tests::planScan(t.StartLbaEdit.text(), t.EndLbaEdit.text(), t.ScBlockSizeBox.text(), s.maxLba,
                                s.sectorsPerMiB, why);
    if (!plan) {
        why[0] = char(std::tolower((unsigned char)why[0])); // the window's box starts a sentence with it
        return std::nullopt;
    }
    const auto end = access::parseSizeValue(t.EndLbaEdit.text(), s.maxLba, s.sectorsPerMiB);
    if (!end || uint64_t(*end) < plan->startLba) {
        why = "the end (LBA " + std::to_string(end.value_or(0)) + ") lies before the start (LBA " +
              std::to_string(plan->startLba) + ")";
        return std::nullopt;
    }
    if (t.ScanRWGrp.itemIndex() == 2 && plan->endLba == plan->startLba) {
        why = "a write scan needs an end past its start (LBA " + std::to_string(plan->startLba) + ")";
        return std::nullopt;
    }
    return plan;
}

std::string progressLine(const shell::App& app) {
    const auto& t = app.form.tests;
    const auto& s = app.scan;
    std::string line = t.ScanPercentLed.caption() + "%  LBA " + t.LbaOut.text() + "  " + t.ScanMbLed.caption() +
                       " MB  " + t.SpeedLed.caption() + " kb/s  left " + t.ScTimeLed.caption() + "  ";
    for (uint32_t n : s.classCounts) line += " " + std::to_string(n);
    line += "  err " + std::to_string(s.errorCount);
    return line;
}

// The six counters under their limits, and the bad blocks.
std::string classCountsLine(const shell::App& app) {
    const auto& t = app.form.tests;
    const form::Label* limits[] = {&t.scTim5, &t.scTim20, &t.scTim50, &t.scTim200, &t.scTim600, &t.scTimBig};
    std::string line = "Classes:";
    for (size_t i = 0; i < 6; ++i) {
        const std::string& limit = limits[i]->caption();
        const bool plain = i < 5 && limit.back() != 's'; // "1.2s" carries its unit
        line += std::string(i ? ", " : " ") + (i < 5 ? "<" : "") + limit + (plain ? " ms" : "") + ": " +
                std::to_string(app.scan.classCounts[i]);
    }
    line += "; Err: " + std::to_string(app.scan.errorCount);
    return line;
}


// The scan's results as one JSON document, for scripts: the limits in milliseconds, the last
// class without one.
Json resultsJson(CliContext& c) {
    const auto& app = c.app;
    const auto& s = app.scan;
    static const char* modes[] = {"verify", "read", "write"};
    static const char* orders[] = {"forward", "reverse", "random", "butterfly"};
    Json document = jsonDocument("scan");
    document["drive"] = driveJson(c);
    document["start_lba"] = s.startLba;
    document["end_lba"] = s.endLba;
    document["mode"] = modes[int(s.scanMode)];
    document["order"] = orders[int(s.direction.load())];
    document["block_sectors"] = s.nominalBlockSize;
    Json classes = Json::array();
    const auto& limits = s.classLimits;
    for (size_t i = 0; i < 6; ++i)
        classes.push_back({{"limit_ms", i < 5 ? Json(double(limits.t[i]) / limits.unitsPerMs) : Json(nullptr)},
                           {"count", s.classCounts[i]}});
    document["classes"] = classes;
    document["errors"] = s.errorCount;
    document["warnings"] = s.warningCount;
    Json bad = Json::array();
    for (const auto& [lba, code] : app.surfaceScan.badBlocks()) bad.push_back({{"lba", lba}, {"code", code}});
    document["bad_blocks"] = bad;
    const uint64_t ms = app.surfaceScan.elapsedMs();
    const double mb = double(app.surfaceScan.sectorsScanned()) * app.session.bytesPerSector / 1e6;
    document["duration_ms"] = ms;
    document["average_mb_s"] = ms ? std::round(mb * 10000.0 / double(ms)) / 10.0 : 0.0;
    document["broken_off"] = app.session.breakRequested.load();
    document["result"] = s.resultText;
    return document;
}

} // namespace


namespace {
// The map and the graph as the scan left them; a picture that cannot be written is a log line.
void savePictures(CliContext& c, const ScanRequest& r) {
    if (!r.mapPng && !r.graphPng) return;
#ifdef KORVANE_PICTURES
    qt::QtPictureFiles pictures;
    c.app.scanExports.pictures = &pictures;
    if (r.mapPng) c.app.scanExports.saveMap(*r.mapPng);
    if (r.graphPng) c.app.scanExports.saveGraph(*r.graphPng);
    c.app.scanExports.pictures = nullptr;
#endif
}
} // namespace

int runScanCompare(CliContext& c) {
    const auto& args = c.options.arguments;
    if (args.size() != 2) return fail(c, "scan-compare needs two block files: A.csv B.csv"), 2;
    std::string error;
    auto before = tests::readBlockCsv(args[0], error);
    auto after = before ? tests::readBlockCsv(args[1], error) : std::nullopt;
    if (!before || !after) return fail(c, "scan-compare: " + error), 1;
    if (const std::string why = tests::incomparable(*before, *after); !why.empty())
        return fail(c, "scan-compare: " + why), 2;
    const tests::ScanComparison cmp = tests::compareScans(before->rows, after->rows);
    for (const auto& ch : cmp.slower)
        c.out << "Block " << ch.lba << ": class " << ch.before.timeClass << " -> " << ch.after.timeClass << " ("
              << ch.before.timeMs << " ms -> " << ch.after.timeMs << " ms)\n";
    for (const auto& ch : cmp.becameBad)
        c.out << "Block " << ch.lba << ": bad now (code " << ch.after.errorCode << ", '" << ch.after.mapCode << "')\n";
    c.out << cmp.compared << " blocks compared: " << cmp.slower.size() << " slower, " << cmp.becameBad.size()
          << " became bad\n";
    return cmp.worse() ? 3 : 0;
}

int runScan(CliContext& c) {
    auto request = parseRequest(c);
    if (!request) return 2;
    auto& app = c.app;
    if (!prepareDrive(c)) return 1;
    auto& t = app.form.tests;
    if (const std::string why = applyChoices(c, *request); !why.empty()) return fail(c, "scan: " + why), 2;
    // The passport first, so the range can be given against the drive's size.
    app.form.commands.PasspBtn.click();
    if (app.session.maxLba == 0) return fail(c, "scan: the drive gives no passport"), 1;
    // Read just now: "Refresh LBA before operation" would read it again at the start and put the
    // drive's size into the end field over the range asked for.
    app.passportReader.refreshLba = false;
    if (const std::string why = applyRequest(c, *request); !why.empty()) return fail(c, "scan: " + why), 2;
    std::string why;
    const auto plan = scanRange(c, why);
    if (!plan) return fail(c, "scan: " + why), 2;
    const std::string range = "LBA " + std::to_string(plan->startLba) + ".." + std::to_string(plan->endLba) + " of " +
                              driveNamed(c);
    if (t.ScanRWGrp.itemIndex() == 2) {
        c.err << "korvane-cli: scan: writing zeros over " << range << "\n";
        if (!confirmedWrite(c, "a write scan")) return 1;
    } else if (app.surfaceScan.writes()) {
        static const char* what[] = {"", "remapping", "erasing", "restoring"};
        c.err << "korvane-cli: scan: " << what[t.ScRemapGroup.itemIndex()] << " the bad blocks found in " << range
              << "\n";
        if (!confirmedWrite(c, "treating bad blocks")) return 1;
    }
    // The write warning takes only the range announced; anything else ends the start there.
    app.scanControl.onWriteWarnShown = [&app, &c, plan = *plan] {
        auto& w = app.form.writeWarn;
        const auto& s = app.session;
        const auto start = access::parseSizeValue(w.StartEdit.text(), s.maxLba, s.sectorsPerMiB);
        const auto end = access::parseSizeValue(w.EndEdit.text(), s.maxLba, s.sectorsPerMiB);
        const uint64_t last = s.maxLba - 1;
        if (start && end && uint64_t(*start) == plan.startLba && std::min<uint64_t>(*end, last) == plan.endLba) {
            w.OkBtn.click();
            return;
        }
        c.err << "korvane-cli: scan: the write warning shows LBA " << w.StartEdit.text() << ".." << w.EndEdit.text()
              << ", not the range announced: nothing is written\n";
        w.CancelBtn.click();
    };
    if (request->csv) app.surfaceScan.blockFile().arm(*request->csv);

    c.catchInterrupts();
    const int interruptsBefore = interruptsReceived();
    t.ScanStartBtn.click();
    if (!app.scan.scanStarted) {
        app.eventLog.flush();
        return 1;
    }
    const bool progress = c.output.showsProgress();
    // Shown at once, then ten times a second.
    std::chrono::steady_clock::time_point lastShown{};
    int pressed = interruptsBefore;
    auto running = [&] { return app.scan.scanStarted || app.jobs.running(access::WorkerGate::Worker::Scan); };
    c.ui.runUntil([&] {
        if (interruptsReceived() != pressed) {
            pressed = interruptsReceived();
            // Once the results are out the scan is over: a Break then would only mark it broken off.
            if (app.scan.scanStarted) app.form.commands.BreakBtn.click();
        }
        // The last pass of a counted loop ends as a plain scan does, with its results.
        if (request->loops && app.scan.loopMode && app.scan.scanActive && app.scan.loopCount >= *request->loops) {
            t.EndScanVarBox.setItemIndex(0, form::Origin::User);
        }
        if (progress && std::chrono::steady_clock::now() - lastShown > std::chrono::milliseconds(100)) {
            lastShown = std::chrono::steady_clock::now();
            c.output.progress(progressLine(app));
        }
        return !running();
    });
    c.output.clearProgress();
    savePictures(c, *request);
    app.eventLog.flush();
    if (request->json) {
        printJson(c, resultsJson(c));
        if (app.session.breakRequested || app.scan.driveGone) return 1;
        return app.scan.errorCount > 0 ? 3 : 0;
    }
    c.out << classCountsLine(app) << "\n";
    const uint64_t ms = app.surfaceScan.elapsedMs();
    const double mb = double(app.surfaceScan.sectorsScanned()) * app.session.bytesPerSector / 1e6;
    char timing[96];
    std::snprintf(timing, sizeof timing, "Scanned %.1f MB in %.3f s, %.1f MB/s\n", mb, ms / 1000.0,
                  ms ? mb * 1000.0 / double(ms) : 0.0);
    c.out << timing;
    // A drive that went away is no verdict on its medium.
    if (app.session.breakRequested || app.scan.driveGone) return 1;
    return app.scan.errorCount > 0 ? 3 : 0;
}

} // namespace korvane::cli
