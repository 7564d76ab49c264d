/*
 * Runs korvane-cli's commands by operating the same form controls and services the window uses,
 * then printing what they show. runCommand looks the name up in commandTable; for a command that
 * uses a drive it checks that start-up left Korvane enabled and applies the command line's
 * selection through the API or PIO controls, checking that the session took it. Before that,
 * takeCommandAnswer lifts --yes and --no into options.answer and commandArgumentsValid checks the
 * remaining words against the table. Run functions return the exit status: 0 done, 1 failed, 2 a
 * usage error.
 */
#include "app/cli/CliCommands.h"
#include "platform/SmallFile.h"

#include "access/SizeParse.h"
#include "app/cli/CliDialogs.h"
#include "app/cli/CliInterrupts.h"
#include "app/cli/CliImage.h"
#include "app/cli/CliJson.h"
#include "app/cli/CliScan.h"
#include "app/cli/CliSeek.h"
#include "app/cli/CliSmart.h"
#include "app/cli/CliSupport.h"
#include "sim/LabProfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

namespace korvane::cli {

namespace {

using form::Origin;

} // namespace

// The event log is flushed first so its lines print before the error; the result is always false,
// letting callers write return fail(...) or, with the comma operator, return an exit code.
bool fail(CliContext& c, const std::string& why) {
    c.app.eventLog.flush();
    c.err << "korvane-cli: " << why << "\n";
    return false;
}

namespace {

// Clicks the API/PIO selector as the user would; false when start-up left it locked.
bool chooseMode(CliContext& c, int index) {
    auto& selector = c.app.form.header.APIRg;
    if (selector.itemIndex() == index) return true;
    // Set as a user click so the selector's handlers run; reading the index back tells whether
    // they accepted it.
    selector.setItemIndex(index, Origin::User);
    if (selector.itemIndex() == index) return true;
    return fail(c, std::string(index == 0 ? "API" : "PIO") + " mode is not available on this machine (the log says why)");
}

bool selectApiDevice(CliContext& c, const std::string& which) {
    auto& app = c.app;
    auto& list = app.form.standard.api.ApiList;
    // Two characters ending in a colon name a logical drive, as "c:"; any other text is taken as a
    // device number.
    bool letter = which.size() == 2 && which.back() == ':';
    if (!letter) app.selection.lastApiDevice = std::stoi(which);
    if (!chooseMode(c, 0)) return false;
    // A letter is upper-cased ("c:" becomes "C:"); a number stays as typed and is compared with
    // the text of column 1.
    std::string wanted = letter ? std::string(1, char(std::toupper((unsigned char)which[0]))) + ":" : which;
    for (size_t r = 0; r < list.rowCount(); ++r)
        if (list.cell(r, 1) == wanted) {
            list.select(r, false, Origin::User);
            // The list may refuse the pick and stay on the device before: that one is not asked for.
            const auto& s = app.session;
            // A logical drive is held when the session shows device number 255 with that letter; a
            // physical one when its number matches.
            const bool held = s.accessMode == access::AccessMode::Api &&
                              (letter ? s.apiDeviceNumber == 255 && s.apiDriveLetter == wanted[0]
                                      : s.apiDeviceNumber == std::stoul(wanted));
            return held || fail(c, "the device " + wanted + " could not be selected (the log says why)");
        }
    return fail(c, "no device " + wanted + " in the device list (korvane-cli devices lists them)");
}

// The base and alternative ports the --pio choice names.
std::pair<uint16_t, uint16_t> askedPorts(const CliContext& c, const std::string& channel) {
    // The legacy primary and secondary ATA ports; any other choice uses the custom ports, which
    // selectPioChannel stores before calling this.
    if (channel == "primary") return {0x1F0, 0x3F6};
    if (channel == "secondary") return {0x170, 0x376};
    return {c.app.session.customBasePort, c.app.session.customAltPort};
}

bool selectPioChannel(CliContext& c) {
    auto& app = c.app;
    const CliOptions& o = c.options;
    auto& port = app.form.standard.port;
    if (o.pio && !chooseMode(c, 1)) return false;
    // Without --pio in API mode there is no channel to choose; the selection stands as it is.
    if (app.session.accessMode != access::AccessMode::Pio) return true;
    if (o.pio) {
        const std::string& channel = *o.pio;
        if (channel == "primary") port.PortBox.setItemIndex(0, Origin::User);
        else if (channel == "secondary") port.PortBox.setItemIndex(1, Origin::User);
        else {
            // The first seven characters are skipped; the rest is the two ports in hexadecimal
            // separated by a colon, so "1E8:3EE" gives base 1E8h and alternative 3EEh.
            std::string rest = channel.substr(7);
            size_t colon = rest.find(':');
            // The given ports are the custom channel's, as if saved: the switch to it names them.
            app.session.customBasePort = uint16_t(access::DeviceSelection::parseHex(rest.substr(0, colon)));
            app.session.customAltPort = uint16_t(access::DeviceSelection::parseHex(rest.substr(colon + 1)));
            port.PortBox.setItemIndex(2, Origin::User);
            port.BasePortEdit.setText(rest.substr(0, colon), Origin::User);
            port.AltPortEdit.setText(rest.substr(colon + 1), Origin::User);
        }
        // A refused channel (the primary one, unless the settings enable it) leaves another
        // selected; the command must not go on against that one.
        const auto [base, alt] = askedPorts(c, channel);
        // The session's ports, not the control, show whether the channel was taken.
        if (app.session.pioBasePort != base || app.session.pioAltPort != alt)
            return fail(c, "the PIO channel " + channel + " could not be selected (the log says why)");
    }
    port.SlaveChk.setChecked(o.slave, Origin::User);
    // Bit 4 of the device select value marks the slave device, so the session must hold 10h for
    // slave and 0 for master.
    if (app.session.deviceSelectBit != (o.slave ? 0x10 : 0x00))
        return fail(c, std::string("the ") + (o.slave ? "slave" : "master") + " device could not be selected");
    port.AltStChk.setChecked(!o.noAltStatus, Origin::User);
    if (o.lba48) app.form.log.biglbaChk.setChecked(true, Origin::User);
    return true;
}

// The command line's drive selection, made with the controls the user would use. The passport
// buttons are held off meanwhile, so that a command reads the drive only when it asks to.
bool applySelection(CliContext& c) {
    // The button's previous state is restored afterwards rather than simply re-enabled, so a
    // button disabled before stays disabled.
    auto& passportButton = c.app.form.commands.PasspBtn;
    bool wasEnabled = passportButton.enabled();
    passportButton.setEnabled(false);
    bool ok = c.options.api ? selectApiDevice(c, *c.options.api) : selectPioChannel(c);
    passportButton.setEnabled(wasEnabled);
    c.app.eventLog.flush(); // the selection's lines come before the command's output
    return ok;
}

// PIO commands need the channel and port access; false (with a message) otherwise.
bool preparePio(CliContext& c) {
    // The check of the mode comes first, so a wrong mode is reported even where port access is
    // missing too.
    if (c.app.session.accessMode != access::AccessMode::Pio)
        return fail(c, "'" + c.options.command + "' works in PIO mode only (use --pio CHANNEL)");
    if (!c.app.session.portDriverReady) return fail(c, "port access is not available on this machine (the log says why)");
    return true;
}

int runClock(CliContext& c) {
    // Always succeeds; the figure reaches the output through the log line.
    c.app.timing.measureCpuClockLogged();
    return 0;
}

int runLab(CliContext& c) {
    // c.lab is set only when the simulated lab runs.
    if (!c.lab) {
        c.err << "korvane-cli: 'lab' describes the simulated lab; it is not in use with --host or --device\n";
        return 1;
    }
    if (c.output.json()) printJson(c, labJson(c));
    else c.out << sim::describeLab(*c.lab);
    return 0;
}

int runReset(CliContext& c) {
    if (!preparePio(c)) return 1;
    return c.app.pio.driveReset() ? 0 : 1;
}

} // namespace

// An empty string is not all digits.
bool allDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Accepts digits alone, or digits, optional spaces and a unit: "12 Mb" has digitsEnd 2, unitAt 3,
// unit "Mb", letter M and a lower-case b, so it passes; "12X", "G" and "12 " fail. The value must
// then parse against 2^48 sectors at 2048 sectors per MiB (512-byte sectors).
bool exactSizeText(const std::string& s) {
    const size_t digitsEnd = s.find_first_not_of("0123456789");
    if (s.empty() || digitsEnd == 0) return false;
    if (digitsEnd != std::string::npos) {
        const size_t unitAt = s.find_first_not_of(' ', digitsEnd);
        if (unitAt == std::string::npos) return false;
        const std::string unit = s.substr(unitAt);
        const char letter = char(std::toupper((unsigned char)unit[0]));
        const bool suffix = unit == "%" || (std::string("KMGT").find(letter) != std::string::npos &&
                                            (unit.size() == 1 || (unit.size() == 2 && (unit[1] == 'b' || unit[1] == 'B'))));
        if (!suffix) return false;
    }
    // Checked against the largest drive 48-bit commands address, so a percentage has its product.
    return access::parseSizeValue(s, uint64_t(1) << 48, 2048).has_value();
}

std::string inexactSizeError(const std::string& s) {
    return "'" + s + "' is not a sector number or size: digits, then at most a unit (K, M, G, T or %)";
}

// Returns nothing when the text names an LBA below maxLba; otherwise the parsed value, or
// UINT64_MAX when it does not parse. With maxLba 1000, "999" returns nothing and "1000" returns
// 1000; with maxLba 0 every value lies past the drive.
std::optional<uint64_t> lbaPastTheDrive(const CliContext& c, const std::string& text) {
    const uint64_t max = c.app.session.maxLba;
    const auto lba = access::parseSizeValue(text, max, c.app.session.sectorsPerMiB);
    if (lba && max > 0 && uint64_t(*lba) < max) return std::nullopt;
    return lba ? uint64_t(*lba) : UINT64_MAX;
}

// Yields, for example, "Model (SN serial, 1000 LBAs, PIO master, port 1F0h)"; an API drive shows
// as a logical drive letter or a physical drive number.
std::string driveNamed(const CliContext& c) {
    const auto& s = c.app.session;
    const auto& p = c.app.passport;
    std::string route;
    if (s.accessMode == access::AccessMode::Api)
        route = s.apiDeviceNumber == 255 ? std::string("logical drive ") + s.apiDriveLetter + ":"
                                         : "physical drive " + std::to_string(s.apiDeviceNumber);
    else {
        char ports[48];
        std::snprintf(ports, sizeof ports, "PIO %s, port %03Xh", s.deviceSelectBit ? "slave" : "master",
                      unsigned(s.pioBasePort));
        route = ports;
    }
    return p.Model + " (SN " + p.Serial + ", " + std::to_string(s.maxLba.load()) + " LBAs, " + route + ")";
}

// Matches a whole word anywhere in the arguments, a value position included.
bool hasFlag(const CliContext& c, const std::string& flag) {
    for (auto& a : c.options.arguments)
        if (a == flag) return true;
    return false;
}

namespace {

} // namespace

// The first occurrence wins; a flag given as the last word has no value and yields nothing.
std::optional<std::string> flagValue(const CliContext& c, const std::string& flag) {
    const auto& args = c.options.arguments;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) return args[i + 1];
    return std::nullopt;
}

namespace {

int runPassport(CliContext& c) {
    auto& app = c.app;
    const bool ext = hasFlag(c, "--ext");
    // --ext needs a live PIO drive and does not combine with a passport file; that is a usage
    // error, 2.
    if (ext && (app.session.accessMode != access::AccessMode::Pio || flagValue(c, "--open-bin")))
        return fail(c, "passport --ext reads a drive in PIO mode (--pio CHANNEL)"), 2;
    bool ok;
    if (auto file = flagValue(c, "--open-bin")) {
        // From a file no drive is read, and success is a non-negative result of buildPassport.
        ok = app.passportReader.buildPassport(true, *file) >= 0;
    } else {
        if (app.session.accessMode == access::AccessMode::Pio && !preparePio(c)) return 1;
        if (hasFlag(c, "--reset")) app.form.standard.passport.PspplusRstChk.setChecked(true);
        if (ext) app.form.standard.passport.PASSBtnExt.click();
        else app.form.commands.PasspBtn.click();
        // The click reports only through the window, so the first status pane's text tells a
        // failed read.
        ok = app.form.HdPanel.pane(0) != "Passport error!";
    }
    app.eventLog.flush();
    if (c.output.json()) printJson(c, passportJson(c, ok, ext));
    else c.out << app.passportReport.copyAllText();
    return ok ? 0 : 1;
}

// The API device list, as the list's columns read.
int runDevices(CliContext& c) {
    auto& app = c.app;
    // The switch to API builds the list; a start in API mode has built it already.
    if (!chooseMode(c, 0)) return 1;
    app.eventLog.flush();
    // The comma operator prints the JSON and returns 0.
    if (c.output.json()) return printJson(c, devicesJson(c)), 0;
    auto& list = app.form.standard.api.ApiList;
    c.out << "\u2116\t   Size\t Note - click to refresh\tType\n";
    for (size_t r = 0; r < list.rowCount(); ++r)
        c.out << list.cell(r, 1) << "\t" << list.cell(r, 2) << "\t" << list.cell(r, 3) << "\t" << list.cell(r, 4) << "\n";
    return 0;
}

// A short guided run on the lab: the device list, then the passport of every usable drive.
int runDemo(CliContext& c) {
    if (!c.lab) {
        c.err << "korvane-cli: the demo runs on the simulated lab only\n";
        return 1;
    }
    c.out << "Korvane demo on the simulated lab (" << c.lab->profileName << "): the device list, then passports.\n\n";
    if (runDevices(c) != 0) return 1;
    auto& app = c.app;
    auto& list = app.form.standard.api.ApiList;
    for (size_t r = 0; r < list.rowCount(); ++r) {
        // Rows whose column 4 reads "x" are skipped, their passport not read.
        if (list.cell(r, 4) == "x") continue;
        c.out << "\n--- " << list.cell(r, 1) << " " << list.cell(r, 3) << " ---\n";
        list.select(r, false, form::Origin::User); // picking a row reads its passport
        app.eventLog.flush();
        c.out << app.passportReport.copyAllText();
    }
    return 0;
}

// "PCI Scan" with its two boxes; the list as its "Copy ALL" text. The system's view of the bus
// serves when the configuration ports are not available, so it needs no drive and no rights.
int runPci(CliContext& c) {
    auto& app = c.app;
    auto& pci = app.form.standard.pci;
    // Both boxes are set on every run, so a flag not given clears its box.
    pci.PCIAllDevChk.setChecked(hasFlag(c, "--all"), Origin::User);
    pci.MFDevChk.setChecked(hasFlag(c, "--mf"), Origin::User);
    c.catchInterrupts();
    // Any earlier break is cleared before the scan starts.
    app.commands.clearBreak();
    pci.PCIScanBtn.click();
    app.eventLog.flush();
    // Exit 1 when the passport pane shows no PCI result; nothing is printed then.
    if (!analysis::PciScan::showsPciResult(app.form.standard.passport.Psp)) return 1;
    if (c.output.json()) printJson(c, pciJson(c));
    else c.out << app.passportReport.copyAllText();
    return 0;
}

// The partition viewer: "View part data", then the list as its clipboard text.
int runPartitions(CliContext& c) {
    auto& app = c.app;
    if (!prepareDrive(c)) return 1;
    // Reading the passport is what enables the partition button, so its state tells whether the
    // drive answered.
    app.form.commands.PasspBtn.click();
    auto& g = app.form.advanced.partitions;
    if (!g.PartBtn.enabled()) return fail(c, "partitions: the drive gives no passport"), 1;
    c.catchInterrupts();
    ErrorWatch errors(c);
    g.PartBtn.click();
    app.eventLog.flush();
    // The exit status comes from ErrorWatch, given whether the list gained any rows.
    const int status = errors.status(g.PartList.rowCount() > 0);
    if (c.output.json()) printJson(c, partitionsJson(c, status == 0));
    else c.out << app.partitionAnalyser.copyText();
    return status;
}

int runStatus(CliContext& c) {
    if (!preparePio(c)) return 1;
    auto& pio = c.app.pio;
    auto& reg = c.app.form.registers;
    pio.lightStatusPanel();
    pio.updateStatusPanel(); // the status register
    pio.updateStatusPanel(); // unchanged and not busy: the error register too
    const uint8_t status = pio.lastStatus(), error = pio.lastError();
    char line[48];
    std::snprintf(line, sizeof line, "Status: %02Xh  Error: %02Xh\n", status, error);
    c.out << line;
    // The lamps' names, bit 7 first, lit from the bytes themselves.
    std::string lit;
    // Status bit 7 goes with lamp 0 and bit 0 with lamp 7: status 50h lights lamps 1 and 3.
    for (size_t i = 0; i < reg.status.size(); ++i)
        if (status & (0x80 >> i)) lit += " " + reg.status[i].label.caption();
    // Error lamps stand for bits 7, 6, 4, 2, 1 and 0 in that order; bits 5 and 3 have none.
    const uint8_t errorBits[6] = {0x80, 0x40, 0x10, 0x04, 0x02, 0x01};
    // Error lamps are lit only while BSY (status bit 7) is clear, the error register being read
    // only then.
    if (!(status & 0x80))
        for (size_t i = 0; i < reg.error.size(); ++i)
            if (error & errorBits[i]) lit += " " + reg.error[i].label.caption();
    // An all-clear status prints "Lamps: none".
    c.out << "Lamps:" << (lit.empty() ? " none" : lit) << "\n";
    return 0;
}

// Commands that work in both modes: in PIO mode they need port access.
} // namespace

// API mode always passes; PIO mode needs the port driver.
bool prepareDrive(CliContext& c) {
    if (c.app.session.accessMode == access::AccessMode::Pio && !c.app.session.portDriverReady)
        return fail(c, "port access is not available on this machine (the log says why)");
    return true;
}

namespace {

// The one positional word a command takes, from its allowed values.
std::optional<std::string> word(CliContext& c, size_t index, std::initializer_list<const char*> allowed) {
    // The word must sit at that index and be one of the allowed values; otherwise "expected a|b"
    // goes to the error stream and callers return 2.
    const auto& args = c.options.arguments;
    if (index < args.size())
        for (const char* a : allowed)
            if (args[index] == a) return args[index];
    std::string list;
    for (const char* a : allowed) list += std::string(list.empty() ? "" : "|") + a;
    c.err << "korvane-cli: " << c.options.command << ": expected " << list << "\n";
    return std::nullopt;
}

// A command that writes to the drive goes ahead only with --yes.
} // namespace

// Without --yes, whether --no or neither was given, the write is refused with a hint.
bool confirmedWrite(CliContext& c, const std::string& what) {
    if (c.options.answer.value_or(false)) return true;
    return fail(c, c.options.command + ": " + what + " writes to the drive: add --yes to do it");
}

namespace {

int runSleep(CliContext& c) {
    if (!prepareDrive(c)) return 1;
    // The bracket object lives until the function returns, so it spans the whole drive command.
    auto bracket = c.app.commands.bracket();
    ErrorWatch errors(c);
    return errors.status(c.app.driveControl.stopSpindle());
}

int runRecall(CliContext& c) {
    if (!prepareDrive(c)) return 1;
    auto bracket = c.app.commands.bracket();
    ErrorWatch errors(c);
    return errors.status(c.app.driveControl.recalibrate());
}

// A sector as the view shows it: 16 bytes a row, the offset, the bytes, their characters.
std::string hexDump(const uint8_t* bytes, size_t n) {
    std::string out;
    char text[8];
    for (size_t row = 0; row < n; row += 16) {
        // Each row starts with its offset, so 512 bytes give rows 0000: to 01F0:; a short last row
        // simply ends early.
        std::snprintf(text, sizeof text, "%04zX:", row);
        out += text;
        for (size_t i = row; i < row + 16 && i < n; ++i) {
            std::snprintf(text, sizeof text, " %02X", bytes[i]);
            out += text;
        }
        out += "  ";
        // Bytes from 20h to 7Eh show as themselves, every other byte as a dot.
        for (size_t i = row; i < row + 16 && i < n; ++i) out.push_back(bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.');
        out += "\n";
    }
    return out;
}

// The sector as read: its bytes in hexadecimal, or the file they went to.
Json sectorJson(const CliContext& c, uint64_t lba, bool ok, const std::optional<std::string>& file, const uint8_t* bytes,
                size_t n) {
    // data_hex holds two lower-case digits per byte: bytes 55h AAh give "55aa".
    Json document = jsonDocument("sector");
    document["drive"] = driveJson(c);
    document["lba"] = lba;
    document["ok"] = ok;
    document["file"] = file ? Json(*file) : Json(nullptr);
    std::string hex;
    char text[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%02x", bytes[i]);
        hex += text;
    }
    document["data_hex"] = hex;
    return document;
}

// sector read N [--out FILE]; sector write N --in FILE (with --yes).
int runSector(CliContext& c) {
    auto& app = c.app;
    const auto& args = c.options.arguments;
    auto what = word(c, 0, {"read", "write"});
    if (!what) return 2;
    // A missing second word, or an option in its place, is a usage error, 2.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) return fail(c, "sector " + *what + " needs a sector number"), 2;
    if (!exactSizeText(args[1])) return fail(c, "sector: " + inexactSizeError(args[1])), 2;
    const bool write = *what == "write";
    if (write && c.output.json()) return fail(c, "sector write reports nothing: --json is for sector read"), 2;
    const auto in = flagValue(c, "--in");
    if (write && !in) return fail(c, "sector write needs --in FILE (512 bytes)"), 2;
    std::string content;
    if (write) {
        // A regular file of exactly one sector: a device such as /dev/zero never ends, a FIFO never answers.
        bool tooLarge = false;
        // At most 512 bytes are read; tooLarge reports a longer file, so a 513-byte file fails as
        // well as a short one.
        auto read = platform::readRegularFile(*in, 512, &tooLarge);
        if (!read) return fail(c, "sector write: " + *in + " cannot be read (a regular file of 512 bytes)"), 1;
        content = std::move(*read);
        if (tooLarge || content.size() != 512)
            return fail(c, "sector write: " + *in + " is not 512 bytes long"), 1;
    }
    if (!prepareDrive(c)) return 1;
    // The passport read is what enables the sector field, so its state tells whether the drive
    // answered.
    app.form.commands.PasspBtn.click();
    auto& g = app.form.advanced.sector;
    if (!g.HexeditIn.enabled()) return fail(c, "sector: the drive gives no passport"), 1;
    // The field holds a number past the drive at its last sector: here that is a slip.
    if (auto past = lbaPastTheDrive(c, args[1]))
        return fail(c, "sector: sector " + std::to_string(*past) + " lies past the drive's last LBA " +
                           std::to_string(app.session.maxLba - 1)),
               2;
    // Announced on the error stream before the confirmation, so a refused run still shows what was
    // asked.
    if (write)
        c.err << "korvane-cli: sector: writing sector "
              << *access::parseSizeValue(args[1], app.session.maxLba, app.session.sectorsPerMiB) << " of "
              << driveNamed(c) << "\n";
    if (write && !confirmedWrite(c, "the sector")) return 1;
    // The field reads the sector it names; a text that names none leaves the label without one.
    g.Label6.setCaption("");
    g.HexeditIn.setText(args[1], Origin::User);
    // A caption starting "Sec " shows that the field named a sector; otherwise the log holds the
    // reason.
    if (g.Label6.caption().rfind("Sec ", 0) != 0) return app.eventLog.flush(), 1;
    if (write) {
        // Each byte is edited into the view as a user would, then the view's save writes the
        // sector.
        for (size_t i = 0; i < 512; ++i) g.HexE.edit(i, uint8_t(content[i]));
        const bool ok = app.sectorView.saveClick();
        app.eventLog.flush();
        c.out << g.Label6.caption() << "\n";
        return ok ? 0 : 1;
    }
    app.eventLog.flush();
    // A caption containing " Err" marks a failed read; the bytes are still written and printed.
    const bool ok = g.Label6.caption().find(" Err") == std::string::npos;
    const auto& bytes = g.HexE.data();
    const auto out = flagValue(c, "--out");
    if (out) {
        // The file gets whatever the view holds, even after a failed read.
        std::ofstream file(*out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file) return fail(c, "sector read: " + *out + " cannot be written"), 1;
    }
    if (c.output.json()) {
        printJson(c, sectorJson(c, *access::parseSizeValue(args[1], app.session.maxLba, app.session.sectorsPerMiB), ok,
                                out, bytes.data(), bytes.size()));
    } else if (!out) {
        c.out << g.Label6.caption() << "\n" << hexDump(bytes.data(), bytes.size());
    }
    return ok ? 0 : 1;
}

int runCache(CliContext& c) {
    auto which = word(c, 0, {"write", "read"});
    // The second word is checked only when the first is valid, so one error line is printed.
    auto state = which ? word(c, 1, {"on", "off"}) : std::nullopt;
    if (!which || !state) return 2;
    if (!prepareDrive(c)) return 1;
    using Cache = maintenance::DriveControl::Cache;
    const bool on = *state == "on";
    // The two words pick one of four cache commands: "read off" gives ReadOff.
    Cache cache = *which == "write" ? (on ? Cache::WriteOn : Cache::WriteOff) : (on ? Cache::ReadOn : Cache::ReadOff);
    ErrorWatch errors(c);
    return errors.status(c.app.driveControl.cacheCommand(cache));
}

int runRpm(CliContext& c) {
    if (!prepareDrive(c)) return 1;
    int rpm = c.app.driveControl.measureRpm();
    c.app.eventLog.flush();
    // A non-positive result means no measurement; the log already says why.
    if (rpm <= 0) return 1;
    c.out << rpm << " RPM\n";
    return 0;
}

int runMbr(CliContext& c) {
    auto state = word(c, 0, {"on", "off"});
    if (!state) return 2;
    // The confirmation comes after the drive check, so a missing port driver is reported even
    // without --yes.
    if (!prepareDrive(c) || !confirmedWrite(c, "switching the boot signature")) return 1;
    return c.app.driveControl.setBootSignature(*state == "on") ? 0 : 1;
}

int runPower(CliContext& c) {
    if (!preparePio(c)) return 1;
    return c.app.powerAdaptor.toggle() ? 0 : 1;
}

int runHpa(CliContext& c) {
    auto what = word(c, 0, {"native", "set"});
    if (!what) return 2;
    const auto& args = c.options.arguments;
    if (!preparePio(c)) return 1;
    auto& hpa = c.app.form.standard.hpa;
    if (*what == "native") {
        // Besides "native" only --json may follow, which raises the allowed count from one word to
        // two.
        if (args.size() > (c.output.json() ? 2 : 1)) return fail(c, "hpa native takes nothing more than --json"), 2;
        auto native = c.app.hostProtectedArea.readNativeSize();
        c.app.eventLog.flush();
        if (!native) return 1;
        if (c.output.json()) {
            Json document = jsonDocument("hpa");
            document["drive"] = driveJson(c);
            document["native_sectors"] = *native;
            printJson(c, document);
        } else {
            c.out << *native << " LBAs native\n";
        }
        return 0;
    }
    if (c.output.json()) return fail(c, "hpa set reports nothing: --json is for hpa native"), 2;
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) return fail(c, "hpa set needs a SIZE (LBA, kb, Mb, Gb or %)"), 2;
    if (!exactSizeText(args[1])) return fail(c, "hpa set: " + inexactSizeError(args[1])), 2;
    // --temp may stand anywhere after the command.
    const bool temporary = std::find(args.begin(), args.end(), "--temp") != args.end();
    // A size in % of the drive needs its capacity: the window has it from the passport.
    if (c.app.session.maxLba == 0 && !c.app.passportReader.readPassport(false, true))
        return fail(c, "hpa set: the drive gives no passport"), 1;
    // The parsed size is used for the announcement; the control below gets the text as typed and
    // converts it itself.
    auto size = access::parseSizeValue(args[1], c.app.session.maxLba, c.app.session.sectorsPerMiB);
    if (!size) return fail(c, access::sizeConversionError(args[1])), 2;
    // Said before it is done, so a script's log shows what was asked of the drive.
    c.err << "korvane-cli: hpa: setting the size the drive reports to " << *size << " sectors, "
          << (temporary ? "until it is powered off" : "permanently") << ", on " << driveNamed(c) << "\n";
    if (!confirmedWrite(c, "changing the drive's size")) return 1;
    hpa.L1.setText(args[1], form::Origin::User);
    hpa.HPATpChk.setChecked(temporary, form::Origin::User);
    // setMaxSize reads its size and its temporary flag from the two controls just set.
    return c.app.hostProtectedArea.setMaxSize() ? 0 : 1;
}

// Whether the API drive selected is an NVMe drive, as the system types it.
bool selectedIsNvme(CliContext& c) {
    if (c.app.session.accessMode != access::AccessMode::Api) return false;
    auto handle = c.app.api.openSelected();
    platform::DiskGeometry g;
    return handle && handle->geometry(g) == 0 && g.kind == platform::DriveKind::Nvme;
}

int runSecurity(CliContext& c) {
    auto what = word(c, 0, {"lock", "unlock", "erase"});
    if (!what) return 2;
    const auto& args = c.options.arguments;
    auto has = [&](const char* f) { return std::find(args.begin(), args.end(), f) != args.end(); };
    auto& g = c.app.form.standard.security;
    // Conflicting pairs are usage errors, 2, found before any drive is touched.
    if (has("--master") && has("--user")) return fail(c, "security: --master and --user exclude each other"), 2;
    if (has("--high") && has("--max")) return fail(c, "security: --high and --max exclude each other"), 2;
    auto text = flagValue(c, "--password");
    auto file = flagValue(c, "--password-file");
    if (text && file) return fail(c, "security: --password and --password-file exclude each other"), 2;
    // In API mode no port access is needed, so only PIO mode is checked.
    if (c.app.session.accessMode == access::AccessMode::Pio && !preparePio(c)) return 1;
    if (selectedIsNvme(c)) return fail(c, std::string("security: ") + maintenance::kNvmeHasNoAtaSecurity), 1;
    // The controls as the user would set them; the password never reaches the log.
    if (has("--master")) g.PwdTypeGrp.setItemIndex(0, form::Origin::User);
    if (has("--user")) g.PwdTypeGrp.setItemIndex(1, form::Origin::User);
    if (has("--high")) g.PwdLevGrp.setItemIndex(0, form::Origin::User);
    if (has("--max")) g.PwdLevGrp.setItemIndex(1, form::Origin::User);
    if (text) g.PwdEdit.setText(*text, form::Origin::User);
    // With neither --master nor --user the control keeps its earlier choice, and the announcement
    // names that one.
    const std::string target = g.PwdTypeGrp.itemIndex() == 0 ? "Master" : "User";
    c.err << "korvane-cli: security: " << *what << " with the " << target << " password"
          << (*what == "erase" ? ": every sector of the drive will be erased" : "") << "\n";
    if (!confirmedWrite(c, *what == "erase" ? "the security erase" : "changing the drive's security")) return 1;
    if (file) {
        auto& dialogs = static_cast<CliDialogs&>(c.app.env.dialogs);
        // The file name is queued for the next file dialog, which the button below opens.
        dialogs.nextFile = *file;
        g.FilePwdBtn.click();
        // The field reads "file: ..." only once the password was taken from the file.
        if (g.PwdEdit.text().rfind("file: ", 0) != 0) return 1;
    }
    auto& sm = c.app.securityManager;
    sm.enhancedErase = has("--enhanced");
    // The drive's answers decide the exit status; only "erase" ever erases.
    sm.waitForErase = true;
    bool done = false;
    // Exactly one of the three runs, the word having been checked against these values.
    if (*what == "lock") done = sm.lock();
    if (*what == "unlock") done = sm.unlock(false);
    if (*what == "erase") done = sm.erase();
    c.app.eventLog.flush();
    return done ? 0 : 1;
}

// The command's own options: flags, and options that take a value. Anything else after the
// command is a usage error, global options included (they belong before the command).
struct CommandOptions {
    std::vector<std::string> flags, values;
    size_t freeWords = 0; // words of the command's own choosing (a size, a number)
};

struct Command {
    std::function<int(CliContext&)> run;
    bool usesDrive; // needs the window usable and the selection applied
    CommandOptions options;
};

const std::map<std::string, Command>& commandTable() {
    // Built once on first use. Positional words such as "read" and "on" are listed as flags so
    // that validation accepts them; freeWords admits that many other words, as a sector number or
    // a size.
    static const std::map<std::string, Command> commands = {
        {"clock", {runClock, false, {}}},
        {"lab", {runLab, false, {{"--json"}, {}}}},
        {"pci", {runPci, false, {{"--all", "--mf", "--json"}, {}}}},
        {"partitions", {runPartitions, true, {{"--json"}, {}}}},
        {"sector", {runSector, true, {{"read", "write", "--yes", "--no", "--json"}, {"--out", "--in"}, 1}}},
        {"reset", {runReset, true, {}}},
        {"status", {runStatus, true, {}}},
        {"passport", {runPassport, true, {{"--reset", "--ext", "--json"}, {"--open-bin"}}}},
        {"devices", {runDevices, true, {{"--json"}, {}}}},
        {"demo", {runDemo, true, {}}},
        {"sleep", {runSleep, true, {}}},
        {"recall", {runRecall, true, {}}},
        {"cache", {runCache, true, {{"write", "read", "on", "off"}, {}}}},
        {"rpm", {runRpm, true, {}}},
        {"mbr", {runMbr, true, {{"on", "off", "--yes", "--no"}, {}}}},
        {"power", {runPower, true, {}}},
        {"hpa", {runHpa, true, {{"native", "set", "--temp", "--yes", "--no", "--json"}, {}, 1}}},
        {"scan",
         {runScan, true,
          {{"--ddd", "--stamps", "--long-writing", "--json", "--yes", "--no", "--defectoscope"},
           {"--mode", "--start", "--end", "--block", "--order", "--duration", "--timeout", "--end-action", "--loops",
            "--log", "--csv", "--map-png", "--graph-png", "--defects", "--read-long-count"}}}},
        {"scan-compare", {runScanCompare, false, {{}, {}, 2}}},
        {"image",
         {runImage, true,
          {{"--reverse", "--json", "--yes", "--no"},
           {"--to", "--map", "--retries", "--cluster", "--skip-slow", "--start", "--end"}}}},
        {"smart",
         {runSmart, true,
          {{"on", "off", "autosave", "test", "abort", "--json", "offline", "short", "extended", "selective",
            "short-captive", "extended-captive", "selective-captive", "conveyance", "vendor"},
           {"--open-bin", "--watch"},
           1}}},
        {"seek", {runSeek, true, {{"--json"}, {"--mode", "--start", "--end", "--limit", "--count", "--time"}}}},
        {"aam", {runAam, true, {{"min", "off"}, {}, 1}}},
        {"security",
         {runSecurity, true,
          {{"lock", "unlock", "erase", "--master", "--user", "--high", "--max", "--enhanced", "--yes", "--no"},
           {"--password", "--password-file"}}}}};
    return commands;
}

} // namespace

// Only commands whose flags include --yes take an answer; others keep --yes and --no as arguments
// for validation to reject. Both words are removed, so positional indexes skip them, and repeats
// of the same answer are allowed: "--yes --yes" passes, "--yes --no" is an error.
bool takeCommandAnswer(CliOptions& o, std::string& error) {
    auto it = commandTable().find(o.command);
    if (it == commandTable().end()) return true;
    const auto& flags = it->second.options.flags;
    if (std::find(flags.begin(), flags.end(), "--yes") == flags.end()) return true;
    for (auto a = o.arguments.begin(); a != o.arguments.end();) {
        if (*a != "--yes" && *a != "--no") {
            ++a;
            continue;
        }
        const bool yes = *a == "--yes";
        if (o.answer && *o.answer != yes) return error = "--yes and --no exclude each other", false;
        o.answer = yes;
        a = o.arguments.erase(a);
    }
    return true;
}

// Each word is tried as a flag, then as a free word if it does not start with a dash and free
// words remain, then as a value option, which consumes the next word. "sector read 100 --out f"
// passes: read is a flag, 100 the one free word, f the value of --out. A word such as "-5" is
// taken as an unknown option.
bool commandArgumentsValid(const CliOptions& o, std::ostream& err) {
    auto it = commandTable().find(o.command);
    if (it == commandTable().end()) return true; // not built: the runner says so
    const CommandOptions& known = it->second.options;
    const auto& args = o.arguments;
    auto in = [](const std::vector<std::string>& list, const std::string& a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    };
    size_t freeUsed = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (in(known.flags, a)) continue;
        if (a.rfind("-", 0) != 0 && freeUsed < known.freeWords) {
            ++freeUsed;
            continue;
        }
        if (in(known.values, a)) {
            if (i + 1 >= args.size()) {
                err << "korvane-cli: " << o.command << ": " << a << " needs a value\n";
                return false;
            }
            ++i;
            continue;
        }
        err << "korvane-cli: " << o.command << ": unknown " << (a.rfind("-", 0) == 0 ? "option " : "argument ") << a;
        if (isGlobalOption(a)) err << " (global options go before the command)";
        err << "\n";
        return false;
    }
    return true;
}

// Flags first, then the options that take a value; empty for an unknown command.
std::vector<std::string> commandOptionNames(const std::string& command) {
    auto it = commandTable().find(command);
    if (it == commandTable().end()) return {};
    std::vector<std::string> names = it->second.options.flags;
    names.insert(names.end(), it->second.options.values.begin(), it->second.options.values.end());
    return names;
}

std::optional<int> runCommand(const std::string& name, CliContext& c) {
    auto it = commandTable().find(name);
    // An unknown name yields nothing, leaving the caller to report it.
    if (it == commandTable().end()) return std::nullopt;
    if (it->second.usesDrive) {
        if (!c.app.startUp.keyboardEnabled) {
            fail(c, "Korvane is disabled on this machine (the log says why)");
            return 1;
        }
        // passport and smart with --open-bin read a file, so no drive is selected for them.
        bool fromBin = (name == "passport" || name == "smart") && std::find(c.options.arguments.begin(), c.options.arguments.end(),
                                                       "--open-bin") != c.options.arguments.end();
        if (!fromBin && !applySelection(c)) return 1;
    }
    return it->second.run(c);
}

} // namespace korvane::cli
