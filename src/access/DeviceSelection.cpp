/*
 * Connects the main form's drive-selection controls to the shared DriveSession and SelectionState.
 * The constructor wires each control's event to a handler, and each handler copies the choice into
 * session fields, refreshes the port indicator and reports a changed target through noteTarget.
 * Switching between API and PIO shows one set of controls and hides the other, rebuilds the API
 * device list and refills the scan block-size choices. In PIO the channel box, the two port edits
 * and the alternate-status check set the ports. In API the device list and the number spinner pick
 * the device and keep each other in step, while quiet_ stops a handler from reacting to values the
 * code itself fills in.
 */
#include "access/DeviceSelection.h"

#include "access/SizeFormat.h"
#include "platform/NvmeAdmin.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace korvane::access {

namespace {
// Used in apiListRowColour for the note column of rows whose type column is "1", the drives that
// answered the ATA identify question.
constexpr form::Colour kDeviceListBlue = 0x0000DF; // the list's own blue for ATA drives
}

// The handlers capture this, so the object must stay where it is for as long as the form can still
// fire them.
DeviceSelection::DeviceSelection(form::MainForm& form, DriveSession& session, SelectionState& state,
                                 ApiAccess& api, PioProtocol& pio, LogFn log)
    : form_(form), session_(session), state_(state), api_(api), pio_(pio), log_(std::move(log)) {
    auto& f = form_;
    f.log.biglbaChk.onClick = [this] { lba48Changed(); };
    // onChanging only raises the flag and switchAccessMode acts only when it is set, so a click on
    // the group that changes nothing has no effect.
    f.header.APIRg.onChanging = [this](int) { state_.switchRequested = true; };
    f.header.APIRg.onClick = [this] { switchAccessMode(); };
    auto& list = f.standard.api.ApiList;
    list.onSelectItem = [this](size_t row) { apiListSelect(row); };
    list.onColumnClick = [this](size_t) { apiListColumnClick(); };
    list.onDblClick = [this] { apiListDoubleClick(); };
    list.cellColour = [this](size_t r, size_t c) { return apiListRowColour(r, c); };
    f.log.ApiNumberEdit.onChange = [this] { apiNumberChanged(); };
    auto& port = f.standard.port;
    port.PortBox.onChange = [this] { channelChanged(); };
    port.BasePortEdit.onChange = [this] { basePortEdited(); };
    port.AltPortEdit.onChange = [this] { altPortEdited(); };
    port.SlaveChk.onClick = [this] { slaveChanged(); };
    port.AltStChk.onClick = [this] { altStatusChanged(); };
    // The DRDY check box writes straight into the session with no further handling.
    f.log.DrdyChk.onClick = [this] { session_.ignoreDrdy = form_.log.DrdyChk.checked(); };
}

// Example: "1F0" gives 1*256 + 15*16 + 0 = 0x1F0, "1G0" gives 0x100 because G counts as 0, and an
// empty string gives 0. The 0xFFFFF cap keeps long input above 0xFFFF, so the port checks still
// refuse it.
unsigned DeviceSelection::parseHex(const std::string& text) {
    unsigned v = 0;
    for (char ch : text) {
        unsigned d = 0;
        if (ch >= '0' && ch <= '9') d = unsigned(ch - '0');
        else if (ch >= 'A' && ch <= 'F') d = unsigned(ch - 'A' + 10);
        else if (ch >= 'a' && ch <= 'f') d = unsigned(ch - 'a' + 10);
        v = v * 16 + d;
        if (v > 0xFFFFF) return 0xFFFFF; // far past the port space: kept past it, never wrapped back in
    }
    return v;
}

// "%0*X" pads with zeros to digits but never cuts a wider value: hex(0x1F0) with the default of 2
// gives "1F0". Sixteen bytes are enough for any 32-bit value.
std::string DeviceSelection::hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The target is noted before the click, so pages drop the previous drive before the passport for
// the new one runs.
void DeviceSelection::pressPassport() {
    noteTarget();
    form_.commands.PasspBtn.click();
}

// Compares a snapshot of the session's route with the last one and calls onTargetChanged only when
// they differ, so repeated calls with an unchanged selection report nothing.
void DeviceSelection::noteTarget() {
    const DriveRoute now = DriveRoute::of(session_);
    if (now == lastRoute_) return;
    lastRoute_ = now;
    if (onTargetChanged) onTargetChanged();
}

// ------------------------------------------------------------------------------------------
// API and PIO
// ------------------------------------------------------------------------------------------

void DeviceSelection::switchAccessMode() {
    // Only a switch announced by onChanging proceeds, and the flag is cleared so a second click
    // does not switch again.
    if (!state_.switchRequested) return;
    state_.switchRequested = false;
    auto& f = form_;
    // A maxLba of 0 and the disabled hex editor mean the drive is unknown until Passport is
    // pressed again.
    session_.maxLba = 0;
    f.advanced.sector.HexEOppenBtn.setEnabled(false);
    f.advanced.sector.HexESaveBtn.setEnabled(false);
    f.advanced.sector.HexeditIn.setEnabled(false);
    f.advanced.sector.Label6.setCaption("Press 'Passport'");
    f.HdPanel.setPane(0, "Press 'Passport' to init drive");
    if (onDriveForgotten) onDriveForgotten();

    // Item 1 is PIO; any other index is taken as API.
    bool toPio = f.header.APIRg.itemIndex() == 1;
    auto pioControls = {static_cast<form::Control*>(&f.log.DrdyChk), static_cast<form::Control*>(&f.log.biglbaChk),
                        static_cast<form::Control*>(&f.standard.passport.PspplusRstChk),
                        static_cast<form::Control*>(&f.standard.passport.PASSBtnExt),
                        static_cast<form::Control*>(&f.standard.port.PortGrp),
                        static_cast<form::Control*>(&f.standard.hpa.HpaGrp),
                        static_cast<form::Control*>(&f.standard.pci.PciPanel),
                        static_cast<form::Control*>(&f.commands.ResetBtn)};
    auto apiControls = {static_cast<form::Control*>(&f.standard.api.ApiList),
                        static_cast<form::Control*>(&f.log.ApiNumberEdit),
                        static_cast<form::Control*>(&f.log.ApiNumberLabel),
                        static_cast<form::Control*>(&f.standard.passport.RemovableLed),
                        static_cast<form::Control*>(&f.standard.passport.RemovableLabel),
                        static_cast<form::Control*>(&f.standard.passport.VirtualLed),
                        static_cast<form::Control*>(&f.standard.passport.VirtualLabel)};
    auto& tests = f.tests;
    auto& seekMode = f.standard.seek.SeekModeGrp;
    if (toPio) {
        // The API device number is kept so that a later switch back to API returns to it.
        state_.lastApiDevice = session_.apiDeviceNumber;
        log_("PIO access enabled. Base=" + hex(session_.pioBasePort) + "h, Alt=" + hex(session_.pioStatusPort) + "h", 0,
             1);
        for (auto* c : pioControls) c->setVisible(true);
        for (auto* c : apiControls) c->setVisible(false);
        pio_.lightStatusPanel();
        f.IndTimer.setEnabled(true);
        f.EstTimer.setEnabled(true);
        f.standard.security.SecurityBox.setCaption(" Security manager ");
        f.standard.security.SecurityBox.setEnabled(true);
        // PIO offers all three seek modes and starts at mode 0; the API branch disables item 0 and
        // picks mode 2.
        for (size_t i = 0; i < 3; ++i) seekMode.setItemEnabled(i, true);
        seekMode.setItemIndex(0);
        tests.ScanRWGrp.setItemIndex(0);
        for (form::CheckBox* c : {&tests.ScDftChk, &tests.EnLwChk, &tests.RstAftJmpChk}) {
            c->setVisible(true);
            c->setEnabled(true);
        }
        tests.DDDChk.setChecked(false);
        tests.DDDChk.setVisible(false);
        // The narrow list always lands on index 4 ("256"); a later lba48Changed can widen it.
        fillBlockSizeChoices(false);
        session_.accessMode = AccessMode::Pio;
        // Called after accessMode is set so that the change of mode is reported. The API branch
        // reports its change through updatePortIndicator at the end.
        noteTarget();
    } else {
        session_.accessMode = AccessMode::Api;
        // Must run before the clamp below, because it sets maxPhysicalDrive. Example: last device
        // 5 with drives up to 3 gives device 3.
        buildApiDeviceList();
        // The device the switch ends on is the remembered one (the spinner below is set to it).
        if (state_.lastApiDevice >= 0 && state_.lastApiDevice <= 24)
            session_.apiDeviceNumber = uint8_t(std::min<int32_t>(state_.lastApiDevice, state_.maxPhysicalDrive));
        log_("API access enabled, device #" + std::to_string(session_.apiDeviceNumber), 0, 1);
        for (auto* c : pioControls) c->setVisible(false);
        for (auto* c : apiControls) c->setVisible(true);
        f.IndTimer.setEnabled(false); // the status bar's clock keeps its timer: only the port watch stops
        pio_.dimStatusPanel();
        f.standard.security.SecurityBox.setCaption(" Security manager (disabled in API) ");
        f.standard.security.SecurityBox.setEnabled(false);
        // 255 stands for a drive chosen by letter, and the list then shows row 0.
        f.standard.api.ApiList.select(session_.apiDeviceNumber == 255 ? 0 : session_.apiDeviceNumber);
        seekMode.setItemEnabled(0, false);
        seekMode.setItemIndex(2);
        tests.ScanRWGrp.setItemIndex(1);
        for (form::CheckBox* c : {&tests.ScDftChk, &tests.EnLwChk, &tests.RstAftJmpChk}) {
            c->setChecked(false);
            c->setEnabled(false);
        }
        tests.RstAftJmpChk.setVisible(false);
        tests.DDDChk.setVisible(true);
        fillBlockSizeChoices(true);
        if (f.setup.presets.ApiTab1Chk.checked()) f.MainPage.setActiveIndex(0);
        f.registryMonitor.setVisible(false);
        f.log.ApiNumberEdit.setValue(state_.lastApiDevice);
    }
    // Also calls noteTarget, which reports the API device chosen above.
    updatePortIndicator();
}

void DeviceSelection::buildApiDeviceList() {
    // A pending break is cleared before the drives are opened.
    if (clearBreak) clearBreak();
    auto& list = form_.standard.api.ApiList;
    list.clear();
    // The highest number that opens, searched from 24 down, stopping at 1.
    state_.maxPhysicalDrive = 0;
    // n is unsigned, so the loop ends after n = 1; device 0 is not probed. If none of 1 to 24
    // opens, the maximum stays 0.
    for (unsigned n = 24; n >= 1; --n)
        if (api_.openDevice(uint8_t(n), 'C')) {
            state_.maxPhysicalDrive = uint8_t(n);
            break;
        }
    form_.log.ApiNumberEdit.setRange(0, state_.maxPhysicalDrive);
    // A letter selection (255) is left alone; a number past the new maximum drops to it.
    if (session_.apiDeviceNumber != 255 && session_.apiDeviceNumber > state_.maxPhysicalDrive)
        session_.apiDeviceNumber = state_.maxPhysicalDrive;

    // Every number from 0 to the maximum gets exactly one row, even when it fails to open, so a
    // numbered row's index equals its device number; apiListSelect and apiListColumnClick rely on
    // this.
    for (unsigned n = 0; n <= state_.maxPhysicalDrive; ++n) {
        // bytesPerSector is reset before each probe, so after the loop the session holds the value
        // of the last drive probed.
        session_.bytesPerSector = 512;
        auto h = api_.openDevice(uint8_t(n), 'C');
        if (!h) {
            list.addRow({"", std::to_string(n), "  -", "Disconnected drive", "x"});
            continue;
        }
        ApiDriveSize g = api_.apiGetGeometry(h.get());
        session_.bytesPerSector = g.bytesPerSector;
        // Example: 512-byte sectors give 2048 sectors per MiB, and 4096-byte sectors give 256.
        session_.sectorsPerMiB = 1048576 / g.bytesPerSector;
        if (g.totalSectors == 0) {
            session_.bytesPerSector = 512;
            list.addRow({"", std::to_string(n), "0 kb", "Invalid geometry", "x"});
            continue;
        }
        std::string size = formatSize(g.bytesPerSector, g.totalSectors);
        // A mediaType of 11 puts "Removable " in front of the note.
        std::string note = g.mediaType == 11 ? "Removable " : "";
        std::string type = "0";
        // What the system says the drive is, not its geometry (NVMe and virtio disks report 32 sectors
        // per track): only a virtual disk goes without the question to the drive.
        if (g.kind == platform::DriveKind::Nvme) {
            // Identify Controller names it; the ATA and SCSI questions would go unanswered.
            const std::string model = platform::nvmeModel(*h);
            note += model.empty() ? "NVMe drive" : model;
            type = "NVMe";
        } else if (g.kind != platform::DriveKind::Virtual) {
            bool identified = false;
            // 0xEC is ATA IDENTIFY DEVICE, and 0xA0 is the device register value. The option to
            // use only SCSI pass-through skips this question.
            if (!form_.setup.presets.OnlyScsiPassChk.checked() &&
                api_.apiSmartCommandAnyDrive(uint8_t(n), 512, 0, 1, 1, 0, 0, 0xA0, 0xEC)) {
                const uint8_t* d = api_.smartData();
                std::string model;
                // Words 27 to 46 of the identify data hold the 40-character model, with the high
                // byte first in each word. That is why b takes 1 and then 0. Bytes outside 32 to
                // 122 become spaces.
                for (int w = 27; w <= 46; ++w)
                    for (int b : {1, 0}) {
                        char ch = char(d[2 * w + b]);
                        model.push_back(ch < 32 || ch > 122 ? ' ' : ch);
                    }
                size_t first = model.find_first_not_of(' ');
                // Leading and trailing spaces are trimmed; an all-space model adds nothing.
                note += first == std::string::npos ? "" : model.substr(first, model.find_last_not_of(' ') - first + 1);
                type = "1";
                identified = true;
            }
            // Drives that did not answer the ATA question are named by a SCSI inquiry, or as "Non
            // ATA drive" if that also fails.
            if (!identified) note += api_.apiScsiInquiry(h.get()) ? api_.scsiModel() : "Non ATA drive";
            if (g.bytesPerSector != 0 && g.bytesPerSector != 512)
                note += ", sector=" + std::to_string(g.bytesPerSector) + " B";
        } else {
            note += "Virtual drive";
        }
        // A row never gets an empty note; it is replaced by a single space.
        if (note.empty()) note.assign(1, ' ');
        // The type column drives the colours: "0" for unidentified and virtual drives, "1" for
        // ATA, "NVMe", "x" for failures, and "2" for drives listed by letter.
        list.addRow({"", std::to_string(n), size, note, type});
    }
    // Drives listed by letter follow the numbered rows only when the setup option asks for them.
    // Fixed drives are skipped, and so is A: when floppies are ignored.
    if (!form_.setup.presets.ShowLogicalChk.checked()) return;
    auto& devices = api_.devices();
    for (char letter : devices.logicalDrives()) {
        auto type = devices.driveType(letter);
        if (type == platform::LogicalDriveType::Fixed) continue;
        if (letter == 'A' && form_.setup.presets.IgnoreFddChk.checked()) continue;
        const char* note = type == platform::LogicalDriveType::Removable ? "Removable drive"
                           : type == platform::LogicalDriveType::Remote  ? "Network drive"
                           : type == platform::LogicalDriveType::CdRom   ? "CD-ROM"
                           : type == platform::LogicalDriveType::RamDisk ? "RAM disk"
                                                                          : "Unknown logical";
        // Device number 255 makes openDevice open the drive by its letter.
        auto h = api_.openDevice(255, letter);
        std::string size = "-";
        if (h) {
            ApiDriveSize g = api_.apiGetGeometry(h.get());
            session_.bytesPerSector = g.bytesPerSector;
            size = formatSize(g.bytesPerSector, g.totalSectors);
        }
        // The number column holds "D:"-style text, which apiListRowColour and apiListSelect
        // recognise by its first character not being a digit.
        list.addRow({"", std::string(1, letter) + ":", size, note, "2"});
    }
}

// Column 1 is green for rows named by a letter, column 2 is black, and column 3 is coloured from
// the type held in column 4. Any other type, such as "NVMe" or "2", falls through to green.
form::Colour DeviceSelection::apiListRowColour(size_t row, size_t column) const {
    const auto& list = form_.standard.api.ApiList;
    if (column == 1) {
        const std::string& n = list.cell(row, 1);
        return !n.empty() && std::isalpha((unsigned char)n[0]) ? form::colours::Green : form::kDefaultColour;
    }
    if (column == 2) return form::colours::Black;
    if (column == 3) {
        const std::string& type = list.cell(row, 4);
        if (type == "0") return form::colours::Navy;
        if (type == "1") return kDeviceListBlue;
        if (type == "x") return form::colours::Red;
        return form::colours::Green;
    }
    return form::kDefaultColour;
}

void DeviceSelection::apiListSelect(size_t row) {
    // Skipped while apiNumberChanged moves the list itself, so Passport is not pressed twice.
    if (quiet_) return;
    auto& list = form_.standard.api.ApiList;
    auto& spinner = form_.log.ApiNumberEdit;
    const std::string& n = list.cell(row, 1);
    // A row named by a letter sets device 255 and keeps its letter. The spinner, which holds only
    // numbers, is disabled.
    if (n.empty() || !std::isdigit((unsigned char)n[0])) {
        session_.apiDeviceNumber = 255;
        session_.apiDriveLetter = n.empty() ? 'C' : n[0];
        spinner.setEnabled(false);
        updatePortIndicator();
        pressPassport();
    } else {
        // Numbered rows map straight to device numbers (see buildApiDeviceList).
        session_.apiDeviceNumber = uint8_t(row);
        spinner.setEnabled(true);
        // When the spinner already shows this row, setting it again would change nothing, so
        // Passport is pressed here. Otherwise setting the spinner leads on to apiNumberChanged
        // through its onChange.
        if (spinner.value() == int64_t(row)) {
            updatePortIndicator();
            pressPassport();
        } else {
            spinner.setValue(int64_t(row));
        }
    }
    // Any new device pick switches off the SMART timer.
    form_.smart.timer.SmTimerChk.setChecked(false);
}

void DeviceSelection::apiNumberChanged() {
    auto& spinner = form_.log.ApiNumberEdit;
    // Ignored in PIO mode and while a row named by a letter has disabled the spinner.
    if (session_.accessMode != AccessMode::Api || !spinner.enabled()) return;
    // Example: a typed 30 with drives up to 3 selects device 3.
    int64_t v = std::clamp<int64_t>(spinner.value(), 0, state_.maxPhysicalDrive);
    session_.apiDeviceNumber = uint8_t(v);
    auto& list = form_.standard.api.ApiList;
    // quiet_ makes the list follow the spinner without apiListSelect acting on it as well.
    if (size_t(v) < list.rowCount()) {
        quiet_ = true;
        list.select(size_t(v));
        quiet_ = false;
    }
    updatePortIndicator();
    pressPassport();
}

void DeviceSelection::apiListColumnClick() {
    buildApiDeviceList();
    // The int8_t cast turns 255 into -1, which becomes 0: a letter selection reselects row 0 after
    // the rebuild.
    int row = std::max<int>(int8_t(session_.apiDeviceNumber), 0);
    auto& list = form_.standard.api.ApiList;
    if (size_t(row) < list.rowCount()) list.select(size_t(row));
}

void DeviceSelection::apiListDoubleClick() {
    // A double click runs the passport when its button is enabled, and otherwise clears the
    // passport view.
    auto& btn = form_.standard.passport.PASSBtn;
    if (btn.enabled())
        btn.click();
    else
        form_.standard.passport.Psp.clear();
}

// ------------------------------------------------------------------------------------------
// The PIO channel
// ------------------------------------------------------------------------------------------

void DeviceSelection::setPorts(uint16_t base, uint16_t alt) {
    // The session is written before noteTarget so that the new ports are compared.
    session_.pioBasePort = base;
    session_.pioAltPort = alt;
    noteTarget();
    auto& port = form_.standard.port;
    quiet_ = true; // the edits' change handlers stay quiet while code fills them
    // The standard channels' ports show as they are known; any other port as four digits.
    auto digits = [](uint16_t p) { return p == 0x170 || p == 0x1F0 || p == 0x376 || p == 0x3F6 ? 3 : 4; };
    port.BasePortEdit.setText(hex(base, digits(base)));
    port.AltPortEdit.setText(hex(alt, digits(alt)));
    quiet_ = false;
}

void DeviceSelection::blockedPrimary() {
    // A blocked primary channel falls back to the secondary ports. The messages are logged only in
    // PIO mode.
    setPorts(0x170, 0x376);
    if (session_.accessMode == AccessMode::Pio) {
        log_("Primary port is blocked. Please, read manual", 0, 4);
        log_("Select SECONDARY port: base=170, alternative=376h", 0, 1);
    }
    form_.standard.port.PortBox.setItemIndex(1);
}

void DeviceSelection::channelChanged() {
    auto& port = form_.standard.port;
    // The port edits are writable only for the custom channel (item 2), which restores its
    // remembered ports.
    port.BasePortEdit.setEnabled(false);
    port.AltPortEdit.setEnabled(false);
    bool pio = session_.accessMode == AccessMode::Pio;
    switch (port.PortBox.itemIndex()) {
    case 0:
        // The primary channel needs both the session's permission and the enablePrimaryMaster
        // setting.
        if (session_.primaryChannelAllowed && state_.enablePrimaryMaster) {
            setPorts(0x1F0, 0x3F6);
            if (pio) log_("Select PRIMARY port: base=1F0h, alternative=3F6h", 0, 4);
        } else {
            blockedPrimary();
        }
        break;
    case 2:
        port.BasePortEdit.setEnabled(true);
        port.AltPortEdit.setEnabled(true);
        setPorts(session_.customBasePort, session_.customAltPort);
        if (pio)
            log_("Select EXTERNAL port: base=" + hex(session_.pioBasePort, 4) + "h, alternative=" +
                     hex(session_.pioAltPort, 4) + "h",
                 0, 1);
        break;
    default:
        setPorts(0x170, 0x376);
        if (pio) log_("Select SECONDARY port: base=170h, alternative=376h", 0, 1);
    }
    // Example: without the alternate-status check, base 0x1F0 reads status at 0x1F7.
    session_.pioStatusPort = port.AltStChk.checked() ? session_.pioAltPort : uint16_t(session_.pioBasePort + 7);
    updatePortIndicator();
}

void DeviceSelection::basePortEdited() {
    if (quiet_) return;
    auto& port = form_.standard.port;
    unsigned typed = parseHex(port.BasePortEdit.text());
    // Example: "10000" parses to 0x10000, which is above 0xFFF8, so it is refused and the edit
    // goes back to the ports in use.
    if (!portBaseAcceptable(typed)) {
        log_("Port base " + port.BasePortEdit.text() + "h refused: the eight registers from base must lie below 10000h (base up to FFF8h)", 0, 4);
        setPorts(session_.pioBasePort, session_.pioAltPort); // the edit shows the ports in use again
        return;
    }
    uint16_t base = uint16_t(typed);
    session_.pioBasePort = base;
    // The remembered custom base changes only while the custom channel is selected.
    if (port.PortBox.itemIndex() == 2) session_.customBasePort = base;
    // Typing a standard base moves the channel box and the alternate edit to match. Any other base
    // selects the custom channel.
    if (base == 0x170) {
        port.AltPortEdit.setText("376");
        port.PortBox.setItemIndex(1);
    } else if (base == 0x1F0) {
        if (session_.primaryChannelAllowed && state_.enablePrimaryMaster) {
            port.AltPortEdit.setText("3F6");
            port.PortBox.setItemIndex(0);
        } else {
            blockedPrimary();
            // After falling back to the secondary channel, status is read at its alternate port
            // 0x376.
            session_.pioStatusPort = 0x376;
        }
    } else {
        port.PortBox.setItemIndex(2);
    }
    updatePortIndicator();
}

void DeviceSelection::altPortEdited() {
    if (quiet_) return;
    auto& port = form_.standard.port;
    unsigned typed = parseHex(port.AltPortEdit.text());
    // Unlike the base, the alternate port needs no room after it, so anything up to FFFFh is
    // accepted.
    if (typed > 0xFFFF) {
        log_("Port " + port.AltPortEdit.text() + "h refused: ports end at FFFFh", 0, 4);
        setPorts(session_.pioBasePort, session_.pioAltPort);
        return;
    }
    uint16_t alt = uint16_t(typed);
    // The status port is set to the new alternate port, then altStatusChanged recomputes it from
    // the check box, giving base + 7 when the box is unchecked.
    session_.pioAltPort = session_.pioStatusPort = alt;
    if (port.PortBox.itemIndex() == 2) session_.customAltPort = alt;
    altStatusChanged();
    updatePortIndicator();
}

void DeviceSelection::altStatusChanged() {
    session_.useAltStatus = form_.standard.port.AltStChk.checked();
    session_.pioStatusPort = session_.useAltStatus ? session_.pioAltPort : uint16_t(session_.pioBasePort + 7);
}

void DeviceSelection::slaveChanged() {
    bool slave = form_.standard.port.SlaveChk.checked();
    // The message is built from the ports in use, and the status port is shown as the alternative
    // one.
    std::string ports = "(base=" + hex(session_.pioBasePort) + ", alternative=" + hex(session_.pioStatusPort) + ")";
    // Bit 4 (0x10) of the ATA device register selects the slave.
    session_.deviceSelectBit = slave ? 0x10 : 0x00;
    noteTarget();
    log_(std::string(slave ? "Set SLAVE port " : "Set MASTER port ") + ports, 0, 1);
    // The device is selected at once only in PIO mode once the port driver is ready.
    if (session_.accessMode == AccessMode::Pio && session_.portDriverReady) pio_.selectDevice();
}

void DeviceSelection::lba48Changed() {
    bool checked = form_.log.biglbaChk.checked();
    // Unchecking turns 48-bit access off only in PIO mode; in API mode it falls to the else branch
    // and stays on.
    if (!checked && session_.accessMode == AccessMode::Pio) {
        session_.lba48 = false;
        // 0x10000000 (268,435,456) sectors is past the reach of 28-bit addressing, so a drive that
        // large gets the warning and the beep.
        if (session_.maxLba < 0x10000000u) {
            log_("48bit access disabled", 0, 1);
        } else {
            log_("[Warning!] Max LBA adres=" + std::to_string(session_.maxLba.load()) + ", but 48bit access disabled!?",
                 0, 4);
            if (beep) beep(500, 200);
        }
        fillBlockSizeChoices(false);
    } else {
        session_.lba48 = true;
        log_("48bit access enabled", 0, 1);
        fillBlockSizeChoices(true);
    }
    auto& box = form_.tests.ScBlockSizeBox;
    // Any choice above index 4 ("256") falls back to 256 on every toggle, and the scan is told of
    // the change.
    if (box.itemIndex() > 4 || box.itemIndex() < 0) {
        box.setItemIndex(4);
        if (onBlockSizeChanged) onBlockSizeChanged();
    }
}

void DeviceSelection::fillBlockSizeChoices(bool wide) {
    auto& box = form_.tests.ScBlockSizeBox;
    std::string current = box.text();
    // The narrow list has five sizes. The wide list adds 512, and adds 1024 to 65535 only for
    // sectors of up to 512 bytes.
    std::vector<std::string> items = {"1", "32", "64", "128", "256"};
    if (wide) {
        items.push_back("512");
        if (session_.bytesPerSector <= 512)
            for (const char* s : {"1024", "2048", "16384", "65535"}) items.push_back(s);
    }
    box.setItems(items);
    if (!wide) {
        box.setItemIndex(4);
        return;
    }
    // Keep the size shown when the new list has it.
    box.setText(current);
    if (box.itemIndex() < 0) box.setItemIndex(4);
}

void DeviceSelection::updatePortIndicator() {
    // Every indicator refresh also reports a changed target.
    noteTarget();
    auto& ind = form_.header.PortInd;
    if (session_.accessMode == AccessMode::Pio) {
        ind.setCaption("Port " + hex(session_.pioBasePort) + "h");
        // Blue marks the secondary base 0x170, red the primary 0x1F0, and maroon any custom base.
        ind.setFontColour(session_.pioBasePort == 0x170   ? form::colours::Blue
                          : session_.pioBasePort == 0x1F0 ? form::colours::Red
                                                          : form::colours::Maroon);
    } else {
        ind.setCaption(session_.apiDeviceNumber == 255 ? std::string("Device ") + session_.apiDriveLetter + ":"
                                                       : "Device " + std::to_string(session_.apiDeviceNumber));
        // In API mode device 0 is red and every other choice blue. A letter selection reads
        // "Device D:".
        ind.setFontColour(session_.apiDeviceNumber == 0 ? form::colours::Red : form::colours::Blue);
    }
}

void DeviceSelection::setSelectionControlsEnabled(bool enabled) {
    // Enabling is refused while driveBusy reports the drive in use; disabling always goes ahead.
    if (enabled && driveBusy && driveBusy()) return;
    auto& f = form_;
    for (form::Control* c :
         {static_cast<form::Control*>(&f.setup.timers.TimersGrp), static_cast<form::Control*>(&f.setup.ata.ATATimerRG),
          static_cast<form::Control*>(&f.standard.pci.PCIScanBtn), static_cast<form::Control*>(&f.standard.api.ApiList),
          static_cast<form::Control*>(&f.log.ApiNumberEdit), static_cast<form::Control*>(&f.standard.port.PortGrp),
          static_cast<form::Control*>(&f.standard.port.PortBox), static_cast<form::Control*>(&f.standard.port.SlaveChk),
          static_cast<form::Control*>(&f.standard.port.AltStChk)})
        c->setEnabled(enabled);
    // The API/PIO switch needs the NT family and a ready port driver besides the enable request.
    f.header.APIRg.setEnabled(enabled && session_.ntFamily && session_.portDriverReady);
}

} // namespace korvane::access
