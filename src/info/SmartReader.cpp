/*
 * Drives the SMART page: the button, the menu items and the timer all end in getSmartClick. For an
 * NVMe drive in API mode it hands over to readNvmeHealthPage; for any other drive it reads the
 * temperature attribute through readSmart, then the overall verdict through smartReturnStatus.
 * readSmart fills the first session sector buffer with the 512-byte data block, either live
 * (enable, data read, thresholds into the second buffer) or from a saved .bin file. It then
 * decodes each used slot into list rows and attributes_, and rebuilds the self-test list from the
 * same block. Each ATA command goes by the PIO task file in PIO mode; in API mode it tries the
 * SMART call first, then the ATA pass-through.
 */
#include "info/SmartReader.h"

#include "access/ExclusiveDriveUse.h"

#include "info/SmartNames.h"
#include "info/SmartSelfTests.h"
#include "platform/SmallFile.h"

#include <cstring>
#include <fstream>

namespace korvane::info {

using access::AccessMode;
using access::ApiAccess;
using namespace form::colours;

namespace {
// The SMART command code and the signature pair it carries in LBA mid and high; every SMART
// command here sends that pair, and smartReturnStatus compares the returned registers against it.
constexpr uint8_t kSmart = 0xB0, kMid = 0x4F, kHigh = 0xC2, kDevice = 0xA0;
constexpr form::Colour kTimerLamp = 0xFFC437;
const char* const kDegrees = " \xC2\xB0" "C";

// Both sentinels mean nothing to show: kNoData when no block was read, kNoAttribute when the block
// had no matching attribute.
bool noTemperature(int16_t t) { return t == SmartReader::kNoData || t == SmartReader::kNoAttribute; }
} // namespace

SmartReader::SmartReader(SmartContext context) : c_(std::move(context)), page_(c_.form.smart) {
    auto& m = page_.monitor;
    m.SmartBtn.onClick = [this] { getSmartClick(); };
    m.RzBitBtn2.onClick = [this] { openBinClick(); };
    auto& menu = c_.form.SmartMenu;
    // The menu item clicks the button rather than calling getSmartClick, so both go through the
    // same handler and its running_ guard.
    menu.item(0).onClick = [this] { page_.monitor.SmartBtn.click(); };
    menu.item(1).onClick = [this] { copyAll(); };
    menu.item(2).onClick = [this] { clearScreen(); };
    menu.item(3).onClick = [this] { openBinClick(); };
    menu.item(4).onClick = [this] { toggleTestPanel(); };
    menu.item(5).onClick = [this] { toggleBigSmall(); };
    menu.onPopup = [this] {
        // The caption reflects the panel when the menu opens: a collapsed panel (height 0) offers
        // to show it, an open one the other side of the same toggle.
        c_.form.SmartMenu.item(4).setCaption(page_.SmartTestPanel.height() == 0 ? "Show smart-test panel"
                                                                                : "Maximize panel");
    };
    page_.SmartList.onDblClick = [this] { toggleTestPanel(); };
    page_.SmartList.cellColour = [this](size_t r, size_t col) { return cellColour(r, col); };
    // Only the first column varies: rows 3 and 4 take the colours rebuildSelfTests copied from the
    // last self-test report, every other row is navy.
    page_.SmartTestList.cellColour = [this](size_t r, size_t col) -> form::Colour {
        if (col != 0) return Blue;
        return r == 3 ? offlineColour_ : r == 4 ? selfTestColour_ : Navy;
    };
    page_.timer.SmTimerChk.onClick = [this] { timerBoxClick(); };
    c_.form.SmartTimer.onTimer = [this] { timerTick(); };
    // The designer's attribute columns are kept so setPrepared can restore them after the NVMe
    // page replaced them with its own three.
    columns_ = page_.SmartList.columns();
}

void SmartReader::processEvents() {
    // Events are pumped only on the UI thread; a call from any other thread does nothing.
    if (c_.ui.isUiThread()) c_.ui.processEvents();
}

std::string SmartReader::binFilePath() const {
    // Example: model ABC and serial 123 give SMART_ABC_123.bin in the log directory, provided
    // cleanName leaves those characters as they are.
    return c_.logDirectory() + "SMART_" + PassportReader::cleanName(c_.passport.Model + "_" + c_.passport.Serial) +
           ".bin";
}

// ------------------------------------------------------------------------------------------
// The SMART commands
// ------------------------------------------------------------------------------------------

bool SmartReader::nonData(uint8_t features, uint8_t count, uint8_t lbaLow) {
    if (c_.session.accessMode == AccessMode::Pio)
        return c_.pio.sendNonDataCommand(features, count, lbaLow, kMid, kHigh, kDevice, kSmart);
    // The SMART call is tried first and the ATA pass-through only when it fails; the result is
    // true if either route succeeded.
    const uint8_t n = c_.session.apiDeviceNumber;
    return c_.api.apiSmartCommandAnyDrive(n, 0, features, 1, 1, kMid, kHigh, kDevice, kSmart) ||
           c_.api.apiAtaCommand(n, 0, ApiAccess::Direction::None, features, count, lbaLow, kMid, kHigh, kDevice,
                                kSmart);
}

bool SmartReader::enable() { return nonData(0xD8, 0, 0); }

bool SmartReader::readBlock(uint8_t features, uint8_t* into) {
    auto& buffers = c_.session.buffers;
    // In PIO mode nothing is copied into `into`: the pointer only selects pioReadSector for the
    // first session buffer or pioReadSector2 for any other, so callers pass one of the session
    // buffers.
    if (c_.session.accessMode == AccessMode::Pio) {
        auto& pio = c_.pio;
        if (!pio.sendNonDataCommand(features, 0, 0, kMid, kHigh, kDevice, kSmart) || !pio.waitDataRequest())
            return false;
        return into == buffers.sectorBytes() ? pio.pioReadSector() : pio.pioReadSector2();
    }
    auto& api = c_.api;
    const uint8_t n = c_.session.apiDeviceNumber;
    // Both API routes copy exactly 512 bytes into `into`, from the SMART call's data or from the
    // pass-through buffer.
    if (api.apiSmartCommandAnyDrive(n, 512, features, 1, 1, kMid, kHigh, kDevice, kSmart)) {
        std::memcpy(into, api.smartData(), 512);
        return true;
    }
    // One block in; the count says so to a translating bridge.
    if (!api.apiAtaCommand(n, 1, ApiAccess::Direction::In, features, 1, 0, kMid, kHigh, kDevice, kSmart)) return false;
    std::memcpy(into, api.apiDataBuffer().data(), 512);
    return true;
}

bool SmartReader::ibmSwitchApplies() const {
    const auto& box = page_.monitor.IBMSmartChk;
    const uint8_t f = c_.passport.FamilyCode;
    // The extended switch applies only when the box is both checked and enabled and the passport's
    // family code is 2, 7 or 13.
    return box.checked() && box.enabled() && (f == 2 || f == 7 || f == 13);
}

void SmartReader::ibmExtendedSmart(bool on) {
    // On and off differ only in the count and LBA-low values; no route's result is checked.
    const uint8_t count = on ? 0xF6 : 0x00, lbaLow = on ? 0xB9 : 0x00;
    if (c_.session.accessMode == AccessMode::Pio) {
        c_.pio.sendNonDataCommand(0xF8, count, lbaLow, kMid, kHigh, kDevice, kSmart);
    } else if (c_.passport.UsbMode && !c_.passport.ScsiPassport) {
        c_.api.apiAtaCommand(c_.session.apiDeviceNumber, 0, ApiAccess::Direction::None, 0xF8, count, lbaLow, kMid,
                             kHigh, kDevice, kSmart);
    } else {
        std::array<uint8_t, 8> registers{};
        c_.api.apiIdePassThrough(0, 0xF8, count, lbaLow, kMid, kHigh, kDevice, kSmart, registers);
    }
}

int SmartReader::smartReturnStatus() {
    // UsbMode is cleared first and set again only if the pass-through answers below, so after this
    // call it tells which API route worked.
    c_.passport.UsbMode = false;
    uint8_t mid = 0, high = 0;
    if (c_.session.accessMode == AccessMode::Pio) {
        if (!c_.pio.sendNonDataCommand(0xDA, 0, 0, kMid, kHigh, kDevice, kSmart)) return -1;
        mid = c_.pio.readRegister(platform::reg::LbaMid);
        high = c_.pio.readRegister(platform::reg::LbaHigh);
    } else {
        auto& api = c_.api;
        const uint8_t n = c_.session.apiDeviceNumber;
        if (api.apiSmartCommandAnyDrive(n, 0, 0xDA, 1, 1, kMid, kHigh, kDevice, kSmart)) {
            // The SMART call returns the output registers in its data; bytes 3 and 4 are taken as
            // LBA mid and high.
            mid = api.smartData()[3];
            high = api.smartData()[4];
        } else if (api.apiAtaCommand(n, 0, ApiAccess::Direction::None, 0xDA, 0, 0, kMid, kHigh, kDevice, kSmart)) {
            c_.passport.UsbMode = true;
            // The first pass-through only proves the route works; a second call with Registers
            // direction fetches the task file, whose bytes 4 and 5 are read as mid and high.
            if (!api.apiAtaCommand(n, 1, ApiAccess::Direction::Registers, 0xDA, 0, 0, kMid, kHigh, kDevice, kSmart))
                return -1;
            mid = api.returnedTaskFile()[4];
            high = api.returnedTaskFile()[5];
        } else {
            return -1;
        }
    }
    // Unchanged signature registers give 1 and any other pair gives 0; e.g. mid 0x00 with high
    // 0xC2 gives 0.
    return mid == kMid && high == kHigh ? 1 : 0;
}

// ------------------------------------------------------------------------------------------
// readSmart
// ------------------------------------------------------------------------------------------

void SmartReader::setPrepared() {
    auto& list = page_.SmartList;
    // Restores the saved attribute columns, undoing the NVMe layout, and drops placeholders_ so
    // cellColour colours real rows again.
    list.setColumns(columns_);
    list.setFontColour(Navy);
    list.clear();
    placeholders_ = false;
    attributes_.clear();
}

int64_t SmartReader::readSmart(uint8_t attributeId, const std::string& fileName, bool fromFile) {
    int64_t result = kNoData;
    setPrepared();
    auto& buffers = c_.session.buffers;
    uint8_t* data = buffers.sectorBytes();
    bool obtained = false;
    if (fromFile) {
        // At most 512 bytes are read; a shorter file is rejected so stale buffer bytes are never
        // decoded.
        auto content = platform::readRegularFile(fileName, 512);
        if (!content) {
            c_.log("Error! Cannot open file " + fileName, 0, 4);
            return kNoData;
        }
        if (content->size() < 512) {
            c_.log("Error! Incorrect length of file", 0, 4);
            return kNoData;
        }
        std::memcpy(data, content->data(), 512);
        // A saved block has no thresholds; those of another drive would be wrong.
        thresholds_.fill(0);
        obtained = true;
    } else {
        if (!page_.timer.SmTimerChk.checked()) c_.log("Get S.M.A.R.T. command...", 0, 1);
        c_.commands.clearSectorBuffer(259);
        // A failed enable ends the read with kNoData and no error line; the IBM switch is turned
        // on only after enable succeeds.
        if (enable()) {
            if (ibmSwitchApplies()) ibmExtendedSmart(true);
            if (readBlock(0xD0, data)) {
                c_.log("Get S.M.A.R.T. command... OK", 1, 1);
                obtained = true;
                // Thresholds go to the second buffer so the data block in the first stays intact
                // for decoding and for saveBin; if that read fails, thresholds_ keeps its previous
                // contents.
                if (readBlock(0xD1, buffers.sectorBuffer2)) std::memcpy(thresholds_.data(), buffers.sectorBuffer2, 512);
                if (page_.monitor.SmrtChkFileSave.checked() && c_.writeEnabled()) saveBin();
            } else {
                c_.log("Get tresholds... Error!", 0, 4);
            }
        }
    }
    if (obtained) result = addAttributeRows(attributeId, data);
    // Runs whenever the box applies, whatever the read's outcome and whether the block came from
    // the drive or a file.
    if (ibmSwitchApplies()) ibmExtendedSmart(false);
    rebuildSelfTests(obtained ? data : nullptr);
    return result;
}

int64_t SmartReader::addAttributeRows(uint8_t attributeId, const uint8_t* data) {
    int64_t result = kNoAttribute;
    const uint8_t family = c_.passport.FamilyCode;
    family_ = family;
    for (size_t k = 0; k < kSmartSlots; ++k) {
        processEvents();
        // Slots are 12 bytes each from offset 2, and a zero id byte marks an empty slot; e.g. slot
        // 3 starts at byte 38.
        if (data[2 + 12 * k] == 0) continue;
        SmartAttribute a = decodeSmartSlot(data, thresholds_.data(), k, family);
        for (auto& row : smartRows(a, family)) page_.SmartList.addRow(std::move(row));
        // Temperature attributes report the whole 48-bit raw value, others shownRaw; if the id
        // occurs in two slots the later one wins, and an id never found leaves kNoAttribute.
        if (a.id == attributeId) result = int64_t(isTemperatureId(a.id) ? a.raw48 : a.shownRaw);
        attributes_.push_back(std::move(a));
    }
    return result;
}

void SmartReader::rebuildSelfTests(const uint8_t* data) {
    auto& list = page_.SmartTestList;
    list.clear();
    if (!data) {
        // Without a block there is nothing to report: an empty list rather than a made-up "no error".
        page_.test.SmtMeter.setPosition(0);
        return;
    }
    SelfTestReport r = selfTestReport(data);
    offlineColour_ = r.offlineColour;
    selfTestColour_ = r.selfTestColour;
    for (auto& row : r.rows) list.addRow(std::move(row));
    page_.test.SmtMeter.setPosition(r.meter);
}

void SmartReader::saveBin() {
    const std::string path = binFilePath();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writes the first session buffer, which after a live read holds the data block; a failed open
    // and a failed write both leave the stream failed and are logged.
    if (out) out.write(reinterpret_cast<const char*>(c_.session.buffers.sectorBytes()), 512);
    if (!out) c_.log("Error! Cannot write " + path, 0, 4);
}

form::Colour SmartReader::cellColour(size_t row, size_t column) const {
    const auto& list = page_.SmartList;
    // Placeholder rows and indexes past the end get the default colour; NVMe rows go by their bad
    // flag, SMART rows by the family code saved at decode time.
    if (placeholders_ || row >= list.rowCount()) return form::kDefaultColour;
    if (nvmeHealth_) return nvmeCellColour(row);
    return smartCellColour(list.row(row), column, family_);
}

// ------------------------------------------------------------------------------------------
// "Get SMART" and the other monitor handlers
// ------------------------------------------------------------------------------------------

void SmartReader::showStatus(const char* text, form::Colour font, form::Colour lamp) {
    page_.monitor.SmrtStLabel.setCaption(text);
    page_.monitor.SmrtStLabel.setFontColour(font);
    page_.monitor.SmartLed.setColour(lamp);
}

// The int64 result is cut to its low 16 bits; e.g. a raw value 0x00140032 yields 50, while the
// sentinels -126 and -127 survive the cut unchanged.
int16_t SmartReader::readTemperature() { return int16_t(uint16_t(readSmart(194, {}, false))); }

int16_t SmartReader::reportedTemperature() const {
    // A stored 194 reading wins; only kNoAttribute falls back to attribute 190, so kNoData comes
    // back as it is, and with no 190 either the result is kNoAttribute.
    if (lastTemperature_ != kNoAttribute) return lastTemperature_;
    for (const auto& a : attributes_)
        if (a.id == 190) return int16_t(uint16_t(a.raw48));
    return lastTemperature_;
}

void SmartReader::getSmartClick() {
    // running_ blocks re-entry when events pumped during the read deliver another click or timer
    // tick; both early returns leave readsDone_ unchanged.
    if (running_) return;
    if (access::ExclusiveDriveUse::held(c_.session)) {
        c_.log("The drive is busy with a treatment: S.M.A.R.T. is not read now", 0, 4);
        return;
    }
    running_ = true;
    c_.commands.clearBreak();
    auto bracket = c_.commands.bracket();
    c_.clock.sleepMs(70);
    page_.monitor.SmartLed.setColour(Black);
    page_.monitor.SmrtStLabel.setFontColour(Grey);
    lastStatus_ = -1;
    obtained_ = false;
    const bool quiet = page_.timer.SmTimerChk.checked();
    auto& led = c_.form.standard.seek.SeekTmprtLed;
    // Cleared before the branch so cellColour uses NVMe colouring only when this read took the
    // NVMe path.
    nvmeHealth_.reset();
    if (c_.session.accessMode == AccessMode::Api && c_.passport.driveKind == platform::DriveKind::Nvme) {
        readNvmeHealthPage(quiet);
    } else if (c_.session.accessMode != AccessMode::Pio || c_.passportReader.readPassport(true, true)) {
        const int16_t t = readTemperature();
        lastTemperature_ = t;
        // A block without attribute 194 still counts as obtained, and the status request below
        // runs for it too.
        obtained_ = t != kNoData;
        if (noTemperature(t)) led.setCaption(" n/a");
        else led.setCaption(std::to_string(t) + kDegrees);
        if (t == kNoData) {
            // Device number 255 in API mode is the logical-drive case, which gets its own message.
            const bool logical = c_.session.accessMode == AccessMode::Api && c_.session.apiDeviceNumber == 255;
            c_.log(logical ? "Get S.M.A.R.T. command... Error, that's a logical drive!"
                           : "Get S.M.A.R.T. command... Error reading S.M.A.R.T!",
                   1, 4);
            showStatus("UNCN", Black, Yellow);
        } else {
            lastStatus_ = smartReturnStatus();
            if (lastStatus_ == -1) {
                showStatus("UNCN", Black, Yellow);
                if (!quiet) c_.log("SMART status = Unknown", 0, 1);
            } else if (lastStatus_ != 0) {
                showStatus("GOOD", Navy, Lime);
                if (!quiet) c_.log("SMART status = GOOD", 0, 2);
            } else {
                showStatus("BAD!", White, Red);
                if (!quiet) c_.log("SMART status = BAD", 0, 4);
            }
        }
    }
    ++readsDone_;
    running_ = false;
}

void SmartReader::openBinClick() {
    auto file = c_.dialogs.openFile("Open BIN file of SMART", "BIN files (*.bin)|*.bin|All files (*.*)|*.*",
                                    c_.logDirectory());
    if (!file) return;
    auto bracket = c_.commands.bracket();
    // The status lamp is left alone: only the attribute list, the self-test list and the
    // temperature caption come from the file.
    const int16_t t = int16_t(uint16_t(readSmart(194, *file, true)));
    if (!noTemperature(t)) c_.form.standard.seek.SeekTmprtLed.setCaption(std::to_string(t) + kDegrees);
}

void SmartReader::clearScreen() {
    page_.SmartList.clear();
    page_.SmartTestList.clear();
    attributes_.clear();
    page_.monitor.SmartLed.setColour(Black);
    page_.monitor.SmrtStLabel.setCaption("- - - -");
    page_.monitor.SmrtStLabel.setFontColour(Grey);
}

void SmartReader::copyAll() {
    std::vector<SmartRowCells> rows;
    // Copies whatever the list holds at the time, placeholder or NVMe rows included.
    for (size_t r = 0; r < page_.SmartList.rowCount(); ++r) rows.push_back(page_.SmartList.row(r));
    c_.clipboard.setText(smartCopyText(c_.passport.Model, c_.passport.Serial, rows));
}

void SmartReader::toggleTestPanel() {
    page_.SmartTestPanel.setHeight(page_.SmartTestPanel.height() == 0 ? 110 : 0);
}

void SmartReader::showTestPanel() { page_.SmartTestPanel.setHeight(110); }

void SmartReader::toggleBigSmall() { page_.SmartList.setCheckBoxes(!page_.SmartList.checkBoxes()); }

void SmartReader::timerBoxClick() {
    auto& t = page_.timer;
    if (t.SmTimerChk.checked()) {
        t.SmTimerLED.setColour(kTimerLamp);
        // The edit gives seconds; e.g. 30 becomes a 30000 ms interval.
        c_.form.SmartTimer.setInterval(uint32_t(t.NumberEdit8.value()) * 1000u);
        c_.form.SmartTimer.setEnabled(true);
    } else {
        c_.form.SmartTimer.setEnabled(false);
        t.SmTimerLED.setColour(Grey);
    }
}

void SmartReader::timerTick() {
    if (access::ExclusiveDriveUse::held(c_.session)) return; // the tick is skipped, not queued
    c_.commands.clearBreak();
    processEvents();
    // Re-reading the interval on every tick lets a changed edit value take effect without toggling
    // the timer; the click then takes the same path as a press, busy guard included.
    c_.form.SmartTimer.setInterval(uint32_t(page_.timer.NumberEdit8.value()) * 1000u);
    page_.monitor.SmartBtn.click();
}

void SmartReader::placeholderRows() {
    auto& list = page_.SmartList;
    list.clear();
    list.setFontColour(Grey);
    // Names use family 0 since no drive has been read; placeholders_ keeps these rows in the
    // default colour until setPrepared or the NVMe page clears it.
    for (uint8_t id = 1; id <= 16; ++id)
        list.addRow({"", std::to_string(id), attributeName(id, 0), "0", "0", "0", "0", "*", "0"});
    placeholders_ = true;
}

} // namespace korvane::info
