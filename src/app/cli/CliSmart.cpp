/*
 * Runs the command line's smart command by working the same form controls a user would click:
 * reading SMART, switching SMART or autosave on and off, starting or aborting a self-test, and
 * watching the SMART timer. runSmart dispatches on the first argument, and readAndPrint handles
 * the option forms. Results come back from the SMART reader and the form's lists. They are printed
 * as text (status line, ATA attributes or NVMe health, self-test capabilities) or as one JSON
 * document. Exit codes are 0 for GOOD or success, 3 for a BAD status, 1 for a drive or data
 * failure and 2 for a usage error.
 */
#include "app/cli/CliSmart.h"

#include "app/cli/CliInterrupts.h"
#include "app/cli/CliJson.h"
#include "app/cli/CliSupport.h"
#include "info/SmartAttributes.h"
#include "info/SmartNames.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace korvane::cli {

namespace {

using form::Origin;

// A read that got no data wins over any status value; otherwise 1 is GOOD, 0 is BAD and any other
// value is Unknown.
const char* statusWord(int status, bool obtained) {
    if (!obtained) return "no SMART data";
    return status == 1 ? "GOOD" : status == 0 ? "BAD" : "Unknown";
}

// Exit 0 GOOD, 3 BAD, 1 without data or without an answer to the status request.
int exitFor(const shell::App& app) {
    if (!app.smartReader.lastObtained()) return 1;
    return app.smartReader.lastStatus() == 1 ? 0 : app.smartReader.lastStatus() == 0 ? 3 : 1;
}

std::string statusLine(const shell::App& app) {
    const auto& r = app.smartReader;
    std::string line = std::string("SMART status: ") + statusWord(r.lastStatus(), r.lastObtained());
    const int16_t t = r.reportedTemperature();
    // The temperature is added only when the read got data and the reader holds a value other than
    // kNoAttribute.
    if (r.lastObtained() && t != info::SmartReader::kNoAttribute) line += "; temperature: " + std::to_string(t) + " \xC2\xB0" "C";
    return line;
}

std::vector<std::string> selfTestLines(const shell::App& app) {
    const auto& list = app.form.smart.SmartTestList;
    std::vector<std::string> lines;
    // Each row of the self-test list becomes "column 0: column 1"; an empty list gives no lines,
    // and printLists then leaves out its blank separator.
    for (size_t r = 0; r < list.rowCount(); ++r) lines.push_back(list.cell(r, 0) + ": " + list.cell(r, 1));
    return lines;
}

// An NVMe drive's health log, a row a line, its name padded to the longest.
std::vector<std::string> nvmeHealthLines(const info::NvmeHealthReport& health) {
    // The padding lines values up two columns past the longest name's colon: with names of 4 and
    // 10 characters, the first gets 8 spaces after its colon and the second 2, so both values
    // start at column 13.
    size_t width = 0;
    for (const auto& row : health.rows) width = std::max(width, row.name.size());
    std::vector<std::string> lines;
    for (const auto& row : health.rows)
        lines.push_back(row.name + ":" + std::string(width + 2 - row.name.size(), ' ') + row.value +
                        (row.bad ? "  <- BAD" : ""));
    return lines;
}

std::vector<std::string> attributeLines(const shell::App& app) {
    // An NVMe health log, when the reader has one, replaces the ATA attribute table entirely.
    if (const auto& health = app.smartReader.nvmeHealth()) return nvmeHealthLines(*health);
    std::vector<info::SmartRowCells> rows;
    const auto& list = app.form.smart.SmartList;
    for (size_t r = 0; r < list.rowCount(); ++r) rows.push_back(list.row(r));
    // The ATA rows go through the same copy-text formatter as the form's list (model, serial, then
    // rows) and are split back into lines so that watch can compare them line by line.
    std::istringstream text(info::smartCopyText(app.passport.Model, app.passport.Serial, rows));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

void printLists(CliContext& c) {
    c.out << statusLine(c.app) << "\n\n";
    for (const auto& line : attributeLines(c.app)) c.out << line << "\n";
    const auto tests = selfTestLines(c.app);
    if (!tests.empty()) c.out << "\n";
    for (const auto& line : tests) c.out << line << "\n";
}

// smartctl's words for an attribute that reached its threshold; null for one that never did.
Json failedJson(info::SmartFailure failure) {
    // Anything other than None or Now is reported as "past".
    if (failure == info::SmartFailure::None) return nullptr;
    return failure == info::SmartFailure::Now ? "now" : "past";
}

// Most fields come from the reader's own values rather than the form's text; only the self-test
// capabilities and progress come from the form. Status and temperature are null without a read,
// and nvme_health is present only when the reader has a health log.
Json json(CliContext& c) {
    const auto& app = c.app;
    const auto& r = app.smartReader;
    Json document = jsonDocument("smart");
    document["drive"] = driveJson(c);
    document["smart_data"] = r.lastObtained();
    document["status"] = r.lastObtained() ? Json(statusWord(r.lastStatus(), true)) : Json(nullptr);
    const int16_t t = r.reportedTemperature();
    document["temperature_c"] = r.lastObtained() && t != info::SmartReader::kNoAttribute ? Json(t) : Json(nullptr);
    if (const auto& health = r.nvmeHealth()) {
        Json rows = Json::array();
        for (const auto& row : health->rows) rows.push_back({{"name", row.name}, {"value", row.value}, {"bad", row.bad}});
        document["nvme_health"] = rows;
    }
    Json attributes = Json::array();
    // Attribute names depend on the passport's family code, so the passport must already be read
    // for the names to match the drive.
    const uint8_t family = app.passport.FamilyCode;
    // when_failed comes from smartFailure over value, worst and threshold: null when the threshold
    // was never reached, otherwise "now" or "past".
    for (const auto& a : r.attributes())
        attributes.push_back({{"id", a.id},
                              {"name", info::attributeName(a.id, family)},
                              {"value", a.value},
                              {"worst", a.worst},
                              {"threshold", a.threshold},
                              {"pre_failure", a.preFailure},
                              {"raw", a.shownRaw},
                              {"raw_text", a.rawText},
                              {"health", info::healthCode(a.healthValue)},
                              {"when_failed", failedJson(info::smartFailure(a.value, a.worst, a.threshold))}});
    document["attributes"] = attributes;
    Json capabilities = Json::array();
    const auto& list = app.form.smart.SmartTestList;
    for (size_t row = 0; row < list.rowCount(); ++row)
        capabilities.push_back({{"text", list.cell(row, 0)}, {"value", list.cell(row, 1)}});
    document["self_test_capabilities"] = capabilities;
    // Progress is whatever position the form's self-test meter shows at this moment.
    document["self_test_progress_percent"] = app.form.smart.test.SmtMeter.position();
    return document;
}

// Until the timer's next read or Ctrl-C. The lab's clock moves only when told: it is kept in
// step with the real one, so the period is the same on the lab as on a drive.
void waitForRead(CliContext& c, int pressed, uint32_t reads) {
    auto& app = c.app;
    // Ends as soon as the interrupt count moves off `pressed` or the reader's count moves off
    // `reads`; processEvents lets the form's timer fire, and each pass advances the app clock by
    // 10 ms.
    while (interruptsReceived() == pressed && app.smartReader.readsDone() == reads) {
        c.ui.processEvents();
        if (c.lab) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.env.clock.sleepMs(10);
    }
}

// The SMART timer at S seconds until Ctrl-C: the first read in full, then only what changed; as
// JSON, one whole object a read, one a line.
int watch(CliContext& c, int seconds, bool asJson) {
    auto& app = c.app;
    auto& timer = app.form.smart.timer;
    // The count is taken after interrupts are caught, so any later Ctrl-C changes it and ends the
    // loop.
    c.catchInterrupts();
    const int pressed = interruptsReceived();
    // As in readAndPrint, API mode reads the passport before SMART so that attribute names use the
    // drive's family.
    if (app.session.accessMode == access::AccessMode::Api) app.form.commands.PasspBtn.click();
    app.form.smart.monitor.SmartBtn.click();
    app.eventLog.flush();
    if (asJson)
        c.out << json(c).dump() << "\n";
    else
        printLists(c);
    c.out.flush();
    // These baselines come from the full first read, so the first timer read prints only what
    // differs from it.
    std::vector<std::string> before = attributeLines(app), beforeTests = selfTestLines(app);
    std::string beforeStatus = statusLine(app);
    timer.NumberEdit8.setValue(seconds, Origin::User);
    timer.SmTimerChk.setChecked(true, Origin::User);
    // The count after the first read; each wait ends when it grows.
    uint32_t reads = app.smartReader.readsDone();
    while (true) {
        waitForRead(c, pressed, reads);
        // Ctrl-C ends the watch even when a read finished in the same wait.
        if (interruptsReceived() != pressed) break;
        reads = app.smartReader.readsDone();
        app.eventLog.flush();
        if (asJson) {
            // JSON mode prints every read whole and keeps no baselines.
            c.out << json(c).dump() << "\n" << std::flush;
            continue;
        }
        const auto now = attributeLines(app), nowTests = selfTestLines(app);
        const std::string nowStatus = statusLine(app);
        if (nowStatus != beforeStatus) c.out << nowStatus << "\n";
        // Only lines that are new or altered are printed; for example, an attribute whose raw
        // value changed prints its new line, while a line that vanished prints nothing.
        for (const auto& line : changedRows(before, now)) c.out << line << "\n";
        for (const auto& line : changedRows(beforeTests, nowTests)) c.out << line << "\n";
        c.out.flush();
        before = now;
        beforeTests = nowTests;
        beforeStatus = nowStatus;
    }
    // Switching the timer off stops further reads once the command returns; the exit code reflects
    // the last read.
    timer.SmTimerChk.setChecked(false, Origin::User);
    app.eventLog.flush();
    return exitFor(app);
}

int readAndPrint(CliContext& c) {
    auto& app = c.app;
    const bool asJson = hasFlag(c, "--json");
    if (auto file = flagValue(c, "--open-bin")) {
        // Reads attributes from the named file rather than a drive, so no drive is prepared; any
        // result other than kNoData exits 0, whatever the status.
        const int64_t r = app.smartReader.readSmart(194, *file, true);
        app.eventLog.flush();
        if (r == info::SmartReader::kNoData) return 1;
        if (asJson) printJson(c, json(c));
        else
            for (const auto& line : attributeLines(app)) c.out << line << "\n";
        return 0;
    }
    if (auto s = flagValue(c, "--watch")) {
        // The three-digit cap keeps stoi from overflowing before the range check: "0" and "778"
        // fail, "60" passes, and "0060" fails on length.
        if (!allDigits(*s) || s->size() > 3 || std::stoi(*s) < 1 || std::stoi(*s) > 777)
            return fail(c, "smart: --watch takes 1 to 777 seconds"), 2;
        if (!prepareDrive(c)) return 1;
        return watch(c, std::stoi(*s), asJson);
    }
    if (!prepareDrive(c)) return 1;
    // In PIO mode "Get SMART" reads the passport itself; in API mode the attribute names need
    // the drive's family, so the passport comes first, as a user's first click would be.
    if (app.session.accessMode == access::AccessMode::Api) app.form.commands.PasspBtn.click();
    app.form.MainPage.setActiveIndex(1);
    app.form.smart.monitor.SmartBtn.click();
    app.eventLog.flush();
    if (asJson) printJson(c, json(c));
    else printLists(c);
    return exitFor(app);
}

struct TestType {
    const char* word;
    int choice; // index in the test box; the vendor-specific choice takes its number
    int vendorNumber;
};
// Each word selects an index in the form's test box. Conveyance and vendor both use index 7:
// conveyance with the fixed number 3, vendor with a number from the command line. A number of -1
// leaves the number field untouched.
constexpr TestType kTests[] = {
    {"offline", 0, -1},        {"short", 1, -1},          {"extended", 2, -1},         {"selective", 3, -1},
    {"short-captive", 4, -1},  {"extended-captive", 5, -1}, {"selective-captive", 6, -1}, {"conveyance", 7, 3},
    {"vendor", 7, -1},
};

int runTest(CliContext& c) {
    const auto& args = c.options.arguments;
    const TestType* type = nullptr;
    if (args.size() >= 2)
        for (const auto& t : kTests)
            if (args[1] == t.word) type = &t;
    if (!type) {
        std::string words;
        // Builds the choices for the message, e.g. "offline|short|extended|...".
        for (const auto& t : kTests) words += std::string(words.empty() ? "" : "|") + t.word;
        return fail(c, "smart test: expected " + words), 2;
    }
    int number = type->vendorNumber;
    if (std::string(type->word) == "vendor") {
        // Same three-digit cap before stoi, then at most 255: "vendor 255" passes, "vendor 300"
        // and a bare "vendor" fail with exit 2.
        if (args.size() < 3 || !allDigits(args[2]) || args[2].size() > 3 || std::stoi(args[2]) > 255)
            return fail(c, "smart test vendor: needs the subcommand, 0 to 255"), 2;
        number = std::stoi(args[2]);
    }
    if (!prepareDrive(c)) return 1;
    auto& test = c.app.form.smart.test;
    test.SmScanBox.setItemIndex(type->choice, Origin::User);
    if (number >= 0) test.SmVSTestEdit.setValue(number, Origin::User);
    // The error count is taken before the click, so only errors logged by the test itself and what
    // follows it turn the exit code to 1.
    ErrorWatch errors(c);
    test.RzBitBtn13.click();
    c.app.eventLog.flush();
    return errors.status(true);
}

} // namespace

// Returns the lines of `now` that appear nowhere in `before`, in `now`'s order, testing presence
// only; before {a, b} and now {a, c} give {c}, and a line that merely moves or disappears is not
// reported.
std::vector<std::string> changedRows(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    std::vector<std::string> out;
    for (const auto& line : now)
        if (std::find(before.begin(), before.end(), line) == before.end()) out.push_back(line);
    return out;
}

int runSmart(CliContext& c) {
    const auto& args = c.options.arguments;
    const std::string first = args.empty() ? "" : args[0];
    auto& control = c.app.form.smart.control;
    // Reports a bad or missing word itself and returns nullopt, so the caller only has to return
    // 2.
    auto switchWord = [&](size_t i) -> std::optional<bool> {
        if (i < args.size() && (args[i] == "on" || args[i] == "off")) return args[i] == "on";
        fail(c, "smart " + first + ": expected on|off");
        return std::nullopt;
    };
    if (first == "on" || first == "off") {
        if (!prepareDrive(c)) return 1;
        (first == "on" ? control.SmartOnBtn : control.SmartOFFBtn).click();
        c.app.eventLog.flush();
        // Success is judged by the passport's SmartEnabled matching the requested state after the
        // click, not by logged errors.
        return c.app.passport.SmartEnabled == (first == "on") ? 0 : 1;
    }
    if (first == "autosave") {
        auto on = switchWord(1);
        if (!on) return 2;
        if (!prepareDrive(c)) return 1;
        ErrorWatch errors(c);
        (*on ? control.SmartAtsOnBtn : control.SmartAtsOFFBtn).click();
        c.app.eventLog.flush();
        return errors.status(true);
    }
    if (first == "test") return runTest(c);
    if (first == "abort") {
        if (!prepareDrive(c)) return 1;
        ErrorWatch errors(c);
        c.app.form.smart.test.RzBitBtn29.click();
        c.app.eventLog.flush();
        return errors.status(true);
    }
    // rfind at position 0 is a prefix test: a first word that is neither a subcommand nor an
    // option is a usage error, while an empty one or an option falls through to reading.
    if (!first.empty() && first.rfind("--", 0) != 0)
        return fail(c, "smart: expected on|off|autosave|test|abort or options"), 2;
    return readAndPrint(c);
}

} // namespace korvane::cli
