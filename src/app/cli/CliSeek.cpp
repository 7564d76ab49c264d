/*
 * Runs the seek test and sets a drive's acoustic management (AAM) from the command line by working
 * the window's own Seek controls. runSeek checks every flag in parseSeek before the drive is
 * touched, then prepares the drive, picks the mode, reads the passport so the range fields can be
 * checked against the drive's size, fills the fields and clicks Start. It then pumps the headless
 * UI thread until the test has ended, pressing Break on an interrupt and finishing the test once
 * --time has passed. Exit status is 2 for a request that cannot be run, 1 for a drive or test
 * failure, and 0 otherwise. runAam sets a level and then checks the passport value the drive
 * reports back.
 */
#include "app/cli/CliSeek.h"

#include "access/SizeParse.h"

#include "app/cli/CliInterrupts.h"
#include "app/cli/CliJson.h"
#include "app/cli/CliRunner.h"
#include "app/cli/CliSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace korvane::cli {

namespace {

// A number that fits the conversions below (nine digits at most).
bool digits(const std::string& s) { return allDigits(s) && s.size() < 10; }

// The seek flags after checking; mode -1 leaves the window's choice, and count 0 and seconds 0
// stand for a flag not given.
struct SeekRequest {
    int mode = -1;
    std::optional<std::string> start, end;
    std::optional<int> limit;
    uint32_t count = 0;
    double seconds = 0;
};

std::optional<SeekRequest> parseSeek(CliContext& c) {
    SeekRequest r;
    auto bad = [&](const std::string& why) -> std::optional<SeekRequest> {
        c.err << "korvane-cli: seek: " << why << "\n";
        return std::nullopt;
    };
    if (auto v = flagValue(c, "--mode")) {
        // The indices follow the SeekModeGrp items: 0 seek, 1 verify, 2 read.
        r.mode = *v == "seek" ? 0 : *v == "verify" ? 1 : *v == "read" ? 2 : -1;
        if (r.mode < 0) return bad("--mode is seek, verify or read");
    }
    r.start = flagValue(c, "--start");
    r.end = flagValue(c, "--end");
    for (const auto* edge : {&r.start, &r.end})
        if (*edge && !exactSizeText(**edge)) return bad(inexactSizeError(**edge));
    if (auto v = flagValue(c, "--limit")) {
        // digits keeps the text to nine digits, so stoul cannot throw or overflow before the range
        // check.
        if (!digits(*v) || std::stoul(*v) < 1 || std::stoul(*v) > 100000) return bad("--limit takes 1 to 100000 ms");
        r.limit = int(std::stoul(*v));
    }
    const auto count = flagValue(c, "--count"), time = flagValue(c, "--time");
    if (count && time) return bad("--count and --time exclude each other");
    if (count) {
        if (!digits(*count) || std::stoul(*count) == 0) return bad("--count takes a number of accesses");
        r.count = uint32_t(std::stoul(*count));
    }
    if (time) {
        if (!digits(*time) || std::stoul(*time) == 0) return bad("--time takes seconds");
        r.seconds = double(std::stoul(*time));
    }
    return r;
}

} // namespace

int runSeek(CliContext& c) {
    auto request = parseSeek(c);
    if (!request) return 2;
    if (!prepareDrive(c)) return 1;
    auto& app = c.app;
    auto& g = app.form.standard.seek;
    using form::Origin;
    // A mode equal to the current one is left untouched.
    if (request->mode >= 0 && request->mode != g.SeekModeGrp.itemIndex()) {
        static const char* modes[] = {"seek", "verify", "read"};
        const std::string option = std::string("--mode ") + modes[request->mode];
        // Greyed in the window: picking it there changes nothing.
        if (app.session.accessMode == access::AccessMode::Api && request->mode == 0)
            return fail(c, "seek: " + option + ": API mode has no seek command (verify or read work there)"), 2;
        g.SeekModeGrp.setItemIndex(request->mode, Origin::User);
        // The group can refuse a choice, so it is read back rather than assumed to have been
        // taken.
        if (g.SeekModeGrp.itemIndex() != request->mode) return fail(c, "seek: " + option + " is not offered now"), 2;
    }
    // Fills in session.maxLba, which the range checks below need; 0 means the drive gave no
    // passport.
    app.form.commands.PasspBtn.click();
    if (app.session.maxLba == 0) return fail(c, "seek: the drive gives no passport"), 1;
    // Read just now: "Refresh LBA before operation" would put the drive's size into the end field
    // at the start, over the range asked for.
    app.passportReader.refreshLba = false;
    if (request->start) g.SeekStartLbaEdit.setText(*request->start, Origin::User);
    if (request->end) g.SeekEndLbaEdit.setText(*request->end, Origin::User);
    // The test holds a start past the drive at its last LBA: a range it was not asked for.
    if (auto past = lbaPastTheDrive(c, g.SeekStartLbaEdit.text()))
        return fail(c, "seek: the start LBA " + std::to_string(*past) + " lies past the drive's last LBA " +
                           std::to_string(app.session.maxLba - 1)),
               2;
    const auto& s = app.session;
    const auto start = access::parseSizeValue(g.SeekStartLbaEdit.text(), s.maxLba, s.sectorsPerMiB);
    const auto end = access::parseSizeValue(g.SeekEndLbaEdit.text(), s.maxLba, s.sectorsPerMiB);
    // Checked only when both fields parse; for example, start 1000 and end 500 is refused with
    // status 2.
    if (start && end && *end < *start)
        return fail(c, "seek: the end (LBA " + std::to_string(*end) + ") lies before the start (LBA " +
                           std::to_string(*start) + ")"),
               2;
    if (request->limit) g.SeekTioEdit.setValue(*request->limit, Origin::User);
    // 0 when --count is not given.
    app.seek.maxAccesses = request->count;

    c.catchInterrupts();
    // The count is taken before the start, so any later change means an interrupt arrived during
    // the test.
    int pressed = interruptsReceived();
    g.SeekBtn.click();
    // A start the test refused has already logged why; the flush prints it.
    if (!app.seekTest.running()) {
        app.eventLog.flush();
        return 1;
    }
    const auto began = std::chrono::steady_clock::now();
    c.ui.runUntil([&] {
        if (interruptsReceived() != pressed) {
            pressed = interruptsReceived();
            if (app.seekTest.running()) app.form.commands.BreakBtn.click(); // not once it has ended
        }
        // Elapsed time is measured from the moment the test was running, on the steady clock.
        if (request->seconds > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() >= request->seconds)
            app.seekTest.finish();
        // Both conditions are needed: the test has stopped and its button shows Start again, so
        // its end steps have run.
        return !app.seekTest.running() && g.SeekBtn.caption() == "Start";
    });
    app.eventLog.flush();
    const uint32_t n = app.seek.seekCount;
    if (c.output.json()) {
        static const char* modes[] = {"seek", "verify", "read"};
        static const char* failures[] = {nullptr, "time-out", "command error"};
        Json document = jsonDocument("seek");
        document["drive"] = driveJson(c);
        // The clamp keeps the index inside the three names.
        document["mode"] = modes[std::clamp(g.SeekModeGrp.itemIndex(), 0, 2)];
        document["accesses"] = n;
        document["average_ms"] = std::round(app.seek.averageMs() * 1000.0) / 1000.0;
        // seekFailure indexes the failures table: 0 none, 1 time-out, 2 command error.
        const int failure = std::clamp(app.seek.seekFailure, 0, 2);
        document["failure"] = failures[failure] ? Json(failures[failure]) : Json(nullptr);
        document["broken_off"] = app.session.breakRequested.load();
        printJson(c, document);
        return failure == 0 ? 0 : 1;
    }
    char whole[64];
    std::snprintf(whole, sizeof whole, "%.3f ms", app.seek.averageMs());
    c.out << "Accesses: " << n << ", average access time " << whole << " (the last 64: " << g.SeekTimeLed.caption()
          << ")\n";
    return app.seek.seekFailure == 0 ? 0 : 1;
}

int runAam(CliContext& c) {
    const auto& args = c.options.arguments;
    if (args.size() != 1) return fail(c, "aam needs a level: 128 to 254, min or off"), 2;
    const std::string& what = args[0];
    // "min" and "off" pass as words; any other value must be a number from 128 to 254.
    if (what != "min" && what != "off" && (!digits(what) || std::stoul(what) < 128 || std::stoul(what) > 254))
        return fail(c, "aam: the level is 128 to 254, min or off"), 2;
    if (!prepareDrive(c)) return 1;
    auto& app = c.app;
    auto& g = app.form.standard.seek;
    app.form.commands.PasspBtn.click();
    if (app.session.maxLba == 0) return fail(c, "aam: the drive gives no passport"), 1;
    // A disabled track bar means the passport reports no acoustic management.
    if (!g.AAMTrack.enabled()) return fail(c, "aam: the drive has no acoustic management"), 1;
    if (what == "min") {
        g.AAMMinBtn.click();
    } else if (what == "off") {
        g.AAMOffBtn.click();
    } else {
        // Set and released as a user would drag the bar, so the level is sent when it is let go.
        g.AAMTrack.setPosition(int(std::stoul(what)), form::Origin::User);
        g.AAMTrack.release();
    }
    app.eventLog.flush();
    // The passport read after the command tells what the drive took.
    const auto& p = app.passport;
    c.out << "AAM: " << g.AAMLed.caption() << " (drive value " << int(p.AamValue) << ")\n";
    // Off is not compared with the passport value.
    if (what == "off") return 0;
    // min asks for 128; for example "200" succeeds only if the re-read passport gives AamValue
    // 200.
    const int asked = what == "min" ? 128 : int(std::stoul(what));
    return p.AamValue == asked ? 0 : 1;
}

} // namespace korvane::cli
