/*
 * Reads a drive's identity passport and publishes it to the rest of the program and the form.
 * readPassport and the buttons call buildPassport, which runs commonStart and then one of three
 * sources: a 512-byte BIN file, the PIO port (acquirePio), or the system API (acquireApi, falling
 * back to scsiRoute and nvmeRoute). The block lands in the session's sector buffer, is decoded by
 * decodeAta or decodeScsi, and finish then fills the panel, sets the timing factor and notifies
 * subscribers. result_ carries the outcome through these steps: the last LBA, 0 without LBA, −1
 * for a drive error, −2 for a port error.
 */
#include "info/PassportReader.h"

#include "access/ExclusiveDriveUse.h"

#include "info/IdentifyDecode.h"

#include "platform/SmallFile.h"

#include "access/ErrorText.h"

#include <cstring>
#include <fstream>

namespace korvane::info {

using access::AccessMode;
using platform::IdentifyBlock;

namespace {
constexpr form::Colour kIndicatorGrey = 0x9F9F9F;
}

PassportReader::PassportReader(PassportContext context, DrivePassport& passport, HpaState& hpa,
                               PassportReport& report, const PassportSubscribers& subscribers)
    : c_(std::move(context)), p_(passport), hpa_(hpa), report_(report), subscribers_(subscribers) {
    auto& f = c_.form;
    // The handlers capture `this`, so the reader must outlive the form controls it wires here.
    f.standard.passport.PASSBtn.onClick = [this] { passportButtonClick(); };
    f.commands.PasspBtn.onClick = [this] { passportButtonClick(); };
    f.standard.passport.RzBitBtn4.onClick = [this] { openBinClick(); };
    f.PasspMenu.item(0).onClick = [this] { report_.copyAll(c_.clipboard); };
    f.PasspMenu.item(1).onClick = [this] { report_.copyValue(c_.clipboard); };
    // The third menu item simulates a click on the commands button, which runs the same
    // passportButtonClick path.
    f.PasspMenu.item(2).onClick = [this] { c_.form.commands.PasspBtn.click(); };
    f.setup.scanOptions.lbasyncChk.onClick = [this] { refreshLba = c_.form.setup.scanOptions.lbasyncChk.checked(); };
}

// Control bytes and characters barred from file names are dropped rather than replaced, and bytes
// of 0x80 and above are kept. Example: "A/B:C" becomes "ABC".
std::string PassportReader::cleanName(const std::string& text) {
    static const char* forbidden = "\"*/:<>?\\^`|";
    std::string out;
    for (unsigned char ch : text)
        if (ch >= 0x20 && !std::strchr(forbidden, ch)) out.push_back(char(ch));
    return out;
}

std::string PassportReader::identityString(const IdentifyBlock& id, size_t firstWord, size_t words) {
    return identifyString(id, firstWord, words);
}

std::string PassportReader::binFilePath() const {
    // Uses the model and serial currently in the passport, so the name is only meaningful after a
    // passport has been built.
    return c_.logDirectory() + "Passp_" + cleanName(p_.Model + "_" + p_.Serial) + ".bin";
}

// ------------------------------------------------------------------------------------------
// readPassport and the buttons
// ------------------------------------------------------------------------------------------

bool PassportReader::readPassport(bool logIdentity, bool apply) {
    auto& f = c_.form;
    f.header.PortInd.setEnabled(true);
    // buildPassport returns the last LBA on success. A return of 0 also covers a drive without
    // LBA, which leaves the Max LBA button unchanged.
    int64_t n = buildPassport(false, {});
    if (n > 0) f.tests.MaxLbaButton.setEnabled(true);
    if (n == -1) {
        c_.log("Get drive passport: Drive error!", 0, 4);
        return false;
    }
    if (n == -2) {
        c_.log("Get drive passport: Port error!", 0, 4);
        return false;
    }
    if (!apply) return true;
    // The drive counts as the same one only if model, serial and last LBA all match the previous
    // read and no refresh is forced; then the end-LBA fields and identity log are left as they
    // were.
    bool sameDrive = !refreshLba && p_.Model == p_.LastModel && p_.Serial == p_.LastSerial && n == p_.LastLastLba;
    if (!sameDrive) {
        p_.PassportTaken = true;
        f.tests.RpmLab.setCaption("");
        f.tests.EndLbaEdit.setText(std::to_string(n));
        f.standard.seek.SeekEndLbaEdit.setText(std::to_string(n));
        if (logIdentity) {
            uint64_t maxLba = c_.session.maxLba;
            if (p_.ScsiPassport)
                c_.log("Model: " + p_.Model + "; " + "Capacity: " + std::to_string(maxLba) + " LBAs", 0, 1);
            else
                c_.log("Model: " + p_.Model + "; Capacity: " + std::to_string(maxLba) + " LBAs; " + "SN: " + p_.Serial +
                           "; FW: " + p_.Firmware,
                       0, 1);
            if (c_.session.accessMode == AccessMode::Pio && maxLba == 0)
                c_.log("WARNING! THIS DRIVE DOES NOT SUPPORT LBA !!!", 0, 4);
        }
    }
    // The BIN copy is written only for ATA passports, only when the model differs from the last
    // read, and only with the checkbox set and writing allowed.
    if (f.standard.passport.PassChk.checked() && !p_.ScsiPassport && p_.Model != p_.LastModel && c_.writeEnabled())
        saveBin();
    // The Last* fields are updated after the comparisons above, so the next call compares against
    // this read.
    p_.LastModel = p_.Model;
    p_.LastLastLba = n;
    p_.LastSerial = p_.Serial;
    return true;
}

bool PassportReader::saveBin() const {
    std::ofstream out(binFilePath(), std::ios::binary | std::ios::trunc);
    if (!out) {
        c_.log("Error! Cannot write " + binFilePath(), 0, 4);
        return false;
    }
    // Writes the first 512 bytes of the sector buffer, where buildPassport left the identify
    // block. A failed write returns false without a log line.
    out.write(reinterpret_cast<const char*>(c_.session.buffers.sectorBuffer), 512);
    return bool(out);
}

void PassportReader::passportButtonClick() {
    // The passport is not read while another operation holds exclusive use of the drive.
    if (access::ExclusiveDriveUse::held(c_.session)) {
        c_.log("The drive is busy with a treatment: the passport is not read now", 0, 4);
        return;
    }
    auto& f = c_.form;
    auto bracket = c_.commands.bracket();
    f.standard.passport.PASSBtn.setEnabled(false);
    f.commands.PasspBtn.setEnabled(false);
    // refreshLba is forced true for this read, so the end-LBA fields are always refreshed, and is
    // then restored to the checkbox's value.
    bool refresh = refreshLba;
    refreshLba = true;
    readPassport(true, true);
    refreshLba = refresh;
    f.standard.passport.PASSBtn.setEnabled(true);
    f.commands.PasspBtn.setEnabled(true);
}

void PassportReader::openBinClick() {
    auto file = c_.dialogs.openFile("Open BIN file of passport", "BIN files (*.bin)|*.bin|All files (*.*)|*.*",
                                    c_.logDirectory());
    if (!file) return;
    int64_t n = buildPassport(true, *file);
    // The end-LBA fields below are set even when decoding failed, in which case they show −1.
    if (n >= 0) c_.log("Passport shown from file " + *file + ", not read from the selected drive", 0, 1);
    c_.form.tests.EndLbaEdit.setText(std::to_string(n));
    c_.form.standard.seek.SeekEndLbaEdit.setText(std::to_string(n));
}

// ------------------------------------------------------------------------------------------
// buildPassport
// ------------------------------------------------------------------------------------------

void PassportReader::commonStart() {
    auto& f = c_.form;
    auto& s = c_.session;
    // Resets every per-read flag, the sector size, the feature text and result_ to −1. Every
    // source below depends on this, since their failure paths return with result_ still at −1.
    c_.clock.sleepMs(20);
    p_.SecurityEnabled = p_.SecurityFrozen = p_.SecurityCountExpired = false;
    p_.ScsiPassport = p_.Removable = p_.badGeometry = false;
    s.bytesPerSector = 512;
    features_ = "Non ATA";
    result_ = -1;
    auto& pp = f.standard.passport;
    pp.RemovableLed.setColour(kIndicatorGrey);
    pp.VirtualLed.setColour(kIndicatorGrey);
    for (form::Label* l : {&pp.RemovableLabel, &pp.VirtualLabel, &pp.Label3, &pp.SSDLabel}) l->setEnabled(false);
    report_.reset("             Drive passport:");
    c_.commands.clearSectorBuffer(259);
}

int64_t PassportReader::buildPassport(bool fromFile, const std::string& fileName) {
    fromFile_ = fromFile;
    commonStart();
    if (fromFile) {
        // A file shorter than 512 bytes is rejected, and only its first 512 bytes are used.
        auto content = platform::readRegularFile(fileName, 512);
        if (!content) {
            c_.log("Error! Cannot open file " + fileName, 0, 4);
            return -1;
        }
        if (content->size() < 512) {
            c_.log("Error! Incorrect length of file", 0, 4);
            return -1;
        }
        uint8_t bytes[512];
        std::memcpy(bytes, content->data(), 512);
        // The file block is copied into the sector buffer as well, so saveBin and other readers of
        // the buffer see it like a live read.
        std::memcpy(c_.session.buffers.sectorBuffer, bytes, 512);
        result_ = 0;
        // live = false keeps the extended passport hooks from running for a file.
        decodeAta(IdentifyBlock::fromBytes(bytes), false);
        finish();
        return result_;
    }
    bool ok = c_.session.accessMode == AccessMode::Pio ? acquirePio() : acquireApi();
    if (!ok) {
        // errorExit keeps −2 when the port failed and reports −1 for any other failure.
        errorExit();
        return result_;
    }
    IdentifyBlock id = IdentifyBlock::fromBytes(c_.session.buffers.sectorBytes());
    if (!p_.ScsiPassport) {
        // Suspicious geometry words only raise a warning and set badGeometry; the block is still
        // decoded.
        if (id.word(1) == id.word(3) || id.word(3) > 4096 || id.word(6) > 256) {
            c_.log("[Warning] Invalid drive geometry!", 0, 4);
            p_.badGeometry = true;
        }
        result_ = 0;
        decodeAta(id, true);
    } else {
        // scsiRoute zeroes cylinders when the medium reports no sectors, so such a drive always
        // takes this warning.
        if (p_.cylinders * p_.tracksPerCylinder * p_.sectorsPerTrack == 0) {
            c_.log("[Warning] Invalid drive geometry!", 0, 4);
            p_.badGeometry = true;
        }
        result_ = 0;
        decodeScsi();
    }
    finish();
    return result_;
}

bool PassportReader::acquirePio() {
    auto& pio = c_.pio;
    if (c_.form.standard.passport.PspplusRstChk.checked()) pio.driveReset();
    if (!pio.waitDriveReady()) return false;
    if (c_.ui.isUiThread()) c_.ui.processEvents();
    // Only a failed register echo is a port error (−2); every other failure here stays a drive
    // error (−1).
    if (!pio.registerEchoTest()) {
        result_ = -2;
        return false;
    }
    if (pio.sendNonDataCommand(0, 1, 1, 0, 0, 0xA0, 0xEC)) {
        c_.log("Get passport... OK", 1, 1);
    } else {
        c_.log("Get passport..." + access::errorText(pio.readErrorIfAny()), 1, 4);
        return false;
    }
    c_.clock.sleepMs(1);
    if (!pio.waitDataRequest()) return false;
    // A block the drive did not finish is no passport: the rest of it would be bus noise.
    if (!pio.pioReadSector() || !pio.answersAfterTransfer()) {
        c_.log("Get passport... the drive stopped answering during the transfer", 0, 4);
        return false;
    }
    return true;
}

void PassportReader::setRouteCaption(const std::string& caption, form::Colour background) {
    auto& psp = c_.form.standard.passport.Psp;
    // Only the third column's caption changes; the whole column set is written back, along with
    // the panel colour that marks the route.
    auto columns = psp.columns();
    columns[2].caption = caption;
    psp.setColumns(columns);
    psp.setColour(background);
}

bool PassportReader::acquireApi() {
    auto& s = c_.session;
    auto& api = c_.api;
    auto& pp = c_.form.standard.passport;
    if (c_.ui.isUiThread()) c_.ui.processEvents();
    // With the SCSI-only option set, both ATA routes are skipped and scsiRoute is tried directly.
    bool onlyScsi = c_.form.setup.presets.OnlyScsiPassChk.checked();
    api.setNonAtaDrive(false);
    // Routes are tried in order: the SMART pass-through, then an ATA pass-through (treated as a
    // USB bridge), then the SCSI route. Each successful ATA route copies 512 bytes into the sector
    // buffer.
    if (!onlyScsi && api.apiSmartCommand(s.apiDeviceNumber, 512, 0, 1, 1, 0, 0, 0xA0, 0xEC)) {
        std::memcpy(s.buffers.sectorBuffer, api.smartData(), 512);
        p_.ScsiPassport = false;
        s.bytesPerSector = 512;
        setRouteCaption("       Drive ATA passport:", 0xF0FFF0);
        p_.UsbMode = false;
    } else if (!onlyScsi && api.apiAtaCommand(s.apiDeviceNumber, 1, access::ApiAccess::Direction::In, 0, 1, 1, 0, 0,
                                              0xA0, 0xEC)) {
        std::memcpy(s.buffers.sectorBuffer, api.apiDataBuffer().data(), 512);
        p_.ScsiPassport = false;
        s.bytesPerSector = 512;
        setRouteCaption("      Passport from USB:", 0xE0E9FE);
        pp.VirtualLed.setColour(0x3104E1);
        pp.VirtualLabel.setCaption("USB drive");
        pp.VirtualLabel.setEnabled(true);
        p_.UsbMode = true;
    } else if (!scsiRoute()) {
        return false;
    }
    c_.log("Get passport... OK", 0, 1);
    return true;
}

// An NVMe drive answers Identify through the admin pass-through; one that does not (no rights,
// an old kernel) still gets the block device's passport.
bool PassportReader::nvmeRoute(platform::DiskHandle& handle) {
    NvmeIdentity id;
    // Namespace 1 is the only one read. A failure is logged and returns false, after which
    // scsiRoute builds an ordinary SCSI passport instead.
    if (uint32_t e = readNvmeIdentity(handle, 1, id)) {
        c_.log("NVMe Identify..." + access::errorText(e), 1, 4);
        return false;
    }
    setRouteCaption("    NVMe  Drive passport:", 0xF0F8FF);
    // The identity is kept in nvme_ so that decodeScsi takes firmware, serial and the passport
    // rows from it.
    nvme_ = id;
    p_.Model = id.model.substr(0, 40);
    p_.ScsiPassport = true;
    c_.api.setNonAtaDrive(true);
    return true;
}

bool PassportReader::scsiRoute() {
    auto& s = c_.session;
    auto& api = c_.api;
    auto& pp = c_.form.standard.passport;
    p_.UsbMode = false;
    // Clears any identity from an earlier NVMe drive, so decodeScsi cannot reuse it for this one.
    nvme_.reset();
    auto h = api.openSelected();
    if (!h) return false;
    setRouteCaption("    SCSI  Drive passport:", 0xFEFFE1);
    p_.ScsiMediumKnown = false;
    p_.LbaSupported = true;
    access::ApiDriveSize g = api.apiGetGeometry(h.get());
    s.bytesPerSector = g.bytesPerSector;
    // A medium reporting no sectors is treated as 512-byte sectors, a total of 1 (so the last LBA
    // is 0) and an unknown kind, and adds no feature text.
    bool skipMedium = g.totalSectors == 0;
    if (skipMedium) {
        s.bytesPerSector = 512;
        g.cylinders = 0;
        g.totalSectors = 1;
        g.mediaType = 0;
    }
    p_.cylinders = g.cylinders;
    p_.tracksPerCylinder = g.tracksPerCylinder;
    p_.sectorsPerTrack = g.sectorsPerTrack;
    p_.mediaType = g.mediaType;
    totalSectors_ = g.totalSectors;
    p_.driveKind = skipMedium ? platform::DriveKind::Unknown : g.kind;
    if (!skipMedium) {
        uint32_t m = g.mediaType;
        // The feature text follows the media type. Type 12 is split further by drive kind, and
        // only the removable group lights the Removable indicator.
        if (m == 12) {
            features_ += g.kind == platform::DriveKind::Nvme         ? ", NVMe, SSD"
                         : g.kind == platform::DriveKind::SolidState ? ", SSD"
                                                                     : ", HDD";
        } else if (m == 20 || m == 21) {
            features_ += ", MO";
        } else if ((m >= 1 && m <= 11) || (m >= 13 && m <= 19) || (m >= 22 && m <= 25)) {
            features_ += ", Removable";
            p_.Removable = true;
            pp.RemovableLed.setColour(form::colours::Lime);
            pp.RemovableLabel.setEnabled(true);
        }
        // A zero sector size would divide by zero, so 2048 sectors per MiB is used instead.
        s.sectorsPerMiB = s.bytesPerSector ? 1048576 / s.bytesPerSector : 2048;
        // The scan's block size for such a medium follows from the published passport. What the
        // medium is comes from the system, never from a geometry: NVMe and virtio disks report
        // 32 sectors per track and are no CDs.
        p_.ScsiMediumKnown = true;
        if (g.kind == platform::DriveKind::Floppy) {
            features_ += ", FDD";
        } else if (g.kind == platform::DriveKind::Optical) {
            features_ += ", CD";
        } else if (g.kind == platform::DriveKind::Virtual) {
            features_ += ", Virtual";
            pp.VirtualLed.setColour(form::colours::Lime);
            pp.VirtualLabel.setCaption("Virtual");
            pp.VirtualLabel.setEnabled(true);
        }
    }
    // The NVMe Identify is tried only for a real medium of NVMe kind; if it fails, control falls
    // through to the SCSI inquiry.
    if (!skipMedium && g.kind == platform::DriveKind::Nvme && nvmeRoute(*h)) return true;
    if (api.apiScsiInquiry(h.get()))
        p_.Model = api.scsiModel().substr(0, 40);
    else
        p_.Model = p_.driveKind == platform::DriveKind::Floppy ? "Floppy disk" : "Unknown non ATA drive";
    p_.ScsiPassport = true;
    api.setNonAtaDrive(true);
    return true;
}

void PassportReader::paintRotation(uint16_t rate) {
    auto& pp = c_.form.standard.passport;
    // A rate of 1 means a non-rotating drive and is shown as SSD.
    if (rate == 1) {
        pp.SSDLed.setColour(form::colours::Aqua);
        pp.SSDLabel.setCaption("SSD");
        pp.SSDLabel.setFontColour(form::colours::Navy);
        pp.SSDLabel.setFontWeight(form::FontWeight::Bold);
        pp.SSDLabel.setEnabled(true);
        return;
    }
    // Rates up to 1024 and 0xFFFF leave the label disabled, as commonStart left it.
    if (rate <= 1024 || rate == 0xFFFF) return;
    pp.SSDLabel.setCaption(std::to_string(rate) + " rpm");
    pp.SSDLabel.setFontColour(form::colours::Black);
    pp.SSDLabel.setFontWeight(form::FontWeight::Inherit);
    pp.SSDLabel.setEnabled(true);
    // The indicator colour goes by speed band. Example: 7200 falls in the band above 5400 and up
    // to 7200.
    form::Colour c = rate <= 4200 ? 0x800000 : rate <= 5200 ? 0x008040 : rate <= 5400 ? 0x00FF00
                     : rate <= 7200 ? 0x0080FF : rate <= 10000 ? 0xFF00FF : 0xFF8040;
    pp.SSDLed.setColour(c);
}

void PassportReader::takeIdentity(const DrivePassport& decoded) {
    // What the block says replaces the identity; what the reader keeps across reads stays.
    DrivePassport kept = p_;
    p_ = decoded;
    p_.UsbMode = kept.UsbMode;
    p_.Removable = kept.Removable;
    p_.PassportTaken = kept.PassportTaken;
    p_.LastModel = kept.LastModel;
    p_.LastSerial = kept.LastSerial;
    p_.LastLastLba = kept.LastLastLba;
    p_.badGeometry = kept.badGeometry;
    p_.cylinders = kept.cylinders;
    p_.tracksPerCylinder = kept.tracksPerCylinder;
    p_.sectorsPerTrack = kept.sectorsPerTrack;
    p_.mediaType = kept.mediaType;
    p_.timingFactor = kept.timingFactor;
    p_.FamilyCode = kept.FamilyCode;
    p_.ScsiMediumKnown = false;
    // The stored AAM and APM values are kept when the new block reports the feature unsupported.
    if (!p_.AamSupported) p_.AamValue = kept.AamValue;
    if (!p_.ApmSupported) p_.ApmValue = kept.ApmValue;
}

void PassportReader::decodeAta(const IdentifyBlock& id, bool live) {
    auto& s = c_.session;
    auto& f = c_.form;
    IdentifyFacts facts = decodeIdentify(id);
    takeIdentity(facts.passport);
    s.bytesPerSector = facts.bytesPerSector;
    // Drive settings come after takeIdentity, because they read the freshly decoded p_.
    s.sectorsPerMiB = 1048576 / s.bytesPerSector ? 1048576 / s.bytesPerSector : 2048;
    if (p_.Lba48Supported) f.log.biglbaChk.setEnabled(true);
    paintRotation(p_.RotationRate);
    auto& pp = f.standard.passport;
    if (p_.SataDevice) {
        pp.SataDevLed.setColour(form::colours::Yellow);
        pp.Label3.setEnabled(true);
    } else {
        pp.SataDevLed.setColour(form::colours::Grey);
    }
    if (!p_.Lba48Supported) {
        f.log.biglbaChk.setChecked(false);
        f.log.biglbaChk.setEnabled(false);
    }
    if (facts.impossibleCapacity)
        c_.log("Warning! Impossible capacity in the passport: " + std::to_string(facts.claimedCapacity) + " LBAs", 0, 4);
    uint64_t maxLba = facts.capacity;
    if (p_.LbaSupported && maxLba == 0) c_.log("Warning! The passport gives no capacity", 0, 4);
    s.maxLba = maxLba;
    // The 48-bit checkbox is enabled when supported, cleared and disabled when not, and set here
    // once the capacity is known.
    if (p_.Lba48Supported) f.log.biglbaChk.setChecked(true);
    // The result is the last LBA: a capacity of 1953525168 gives 1953525167. Without LBA support
    // the result is 0.
    result_ = int64_t(maxLba) - 1;
    if (!p_.LbaSupported) result_ = 0;

    hpa_.NativeSize = int64_t(maxLba);
    // HpaStep is one four-hundredth of the native size, and 0 for drives under 400 sectors.
    hpa_.HpaStep = hpa_.NativeSize / 400;

    const bool extended = extendedPassport && live;
    if (extended) {
        report_.afterDiskSize = extendedRealSize;
        report_.beforeSecurity = extendedPowerStatus;
    }
    report_.addAtaRows(id, maxLba, s.bytesPerSector, s.sectorsPerMiB, c_.log);
    // The hooks are cleared straight after the rows are added, so a later file read never runs
    // them.
    report_.afterDiskSize = nullptr;
    report_.beforeSecurity = nullptr;
    if (extended && s.accessMode == AccessMode::Pio && extendedInterface) extendedInterface();
}

void PassportReader::decodeScsi() {
    auto& s = c_.session;
    // An empty model becomes a single space, so the model is never empty from here on.
    if (p_.Model.empty()) p_.Model.assign(1, ' ');
    auto trimmed = [](std::string v) {
        size_t b = v.find_first_not_of(' ');
        // A field that is empty or all spaces becomes "unknown".
        return b == std::string::npos ? std::string("unknown") : v.substr(b, v.find_last_not_of(' ') - b + 1);
    };
    p_.Firmware = nvme_ ? nvme_->firmware : trimmed(c_.api.scsiRevision().substr(0, 8));
    p_.Serial = nvme_ ? nvme_->serial : trimmed(c_.api.scsiSerial().substr(0, 20));
    auto& pp = c_.form.standard.passport;
    pp.SataDevLed.setColour(form::colours::Grey);
    pp.SSDLed.setColour(form::colours::Grey);
    s.maxLba = totalSectors_;
    p_.LbaSupported = true;
    p_.RotationRate = 0;
    p_.HpaSupported = false;
    hpa_.NativeSize = int64_t(totalSectors_);
    hpa_.HpaStep = hpa_.NativeSize / 400;
    // As in decodeAta, the result is the last LBA; a medium of size 1 from scsiRoute gives 0.
    result_ = int64_t(totalSectors_) - 1;
    if (!nvme_) {
        report_.addScsiRows(totalSectors_, s.bytesPerSector, s.sectorsPerMiB, features_);
        return;
    }
    // NVMe drives get the identity rows plus the feature text in place of the SCSI row set.
    for (const auto& row : nvmePassportRows(*nvme_)) report_.addRow(row.label, row.value, row.comment);
    report_.addRow("Features:", features_);
}

void PassportReader::finish() {
    auto& f = c_.form;
    auto& s = c_.session;
    uint64_t maxLba = s.maxLba;
    f.HdPanel.setPane(0, fromFile_ ? "File: " + p_.Model : p_.Model); // never taken for the selected drive
    // The prefixes count toward the limits, so the panes hold at most 20 serial and 8 firmware
    // characters.
    f.HdPanel.setPane(1, ("SN: " + p_.Serial).substr(0, 24));
    f.HdPanel.setPane(2, ("Fw: " + p_.Firmware).substr(0, 12));
    f.HdPanel.setPane(3, std::to_string(maxLba) + " LBA (" + PassportReport::formatSize(s.bytesPerSector, maxLba) + ")");
    // The timing factor is set before the family code and before publishing, so subscribers
    // receive a complete passport.
    setTimingFactor();
    p_.FamilyCode = PassportReport::familyCode(p_.Model, p_.RotationRate);
    f.standard.passport.Psp.setHint("");
    // Every group that depends on the drive takes the new passport from here.
    subscribers_.publish(p_);
    if (extendedPassport && !p_.ScsiPassport && extendedAam) extendedAam();
}

void PassportReader::setTimingFactor() {
    static const int byUdma[7] = {18, 15, 12, 9, 7, 5, 4};
    int t = 5;
    // Later rules override earlier ones. ATA drives take the UDMA table, falling back to 5 outside
    // modes 0 to 6; removable API drives then take 18 or 12 by size; an HPA drive above the size
    // limit ends at 3.
    if (!p_.ScsiPassport) t = p_.UdmaMode >= 0 && p_.UdmaMode <= 6 ? byUdma[p_.UdmaMode] : 5;
    if (c_.session.accessMode == AccessMode::Api && p_.Removable) t = c_.session.maxLba < 4096 ? 18 : 12;
    if (!p_.ScsiPassport && p_.HpaSupported && hpa_.NativeSize > 242000000) t = 3;
    p_.timingFactor = t;
}

void PassportReader::errorExit() {
    auto& f = c_.form;
    f.HdPanel.setPane(0, "Passport error!");
    for (size_t i = 1; i <= 3; ++i) f.HdPanel.setPane(i, "");
    auto& pp = f.standard.passport;
    pp.SSDLed.setColour(form::colours::Grey);
    pp.SataDevLed.setColour(form::colours::Grey);
    pp.SSDLabel.setEnabled(false);
    pp.Label3.setEnabled(false);
    // A port error (−2) set by acquirePio survives, and any other failure ends as −1.
    if (result_ != -2) result_ = -1;
}

} // namespace korvane::info
