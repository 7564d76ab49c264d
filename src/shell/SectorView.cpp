/*
 * Drives the sector editor. The field's text becomes a clamped sector number. A read fills the
 * session's sector buffer and loads its 512 bytes into the hex editor. A save copies the editor's
 * bytes back into that buffer and writes them while a write-guard lease is held, then reads the
 * sector again so the view shows what the drive holds. Each read records the drive route and LBA
 * it came from. Save refuses any other sector or drive, so a sector must be read before it can be
 * written.
 */
#include "shell/SectorView.h"

#include "access/SizeParse.h"

#include <algorithm>
#include <cstring>

namespace korvane::shell {

SectorView::SectorView(SectorViewContext context) : c_(std::move(context)) {
    auto& g = c_.group;
    // Typing in the field reads at once. The writingBack_ flag stops the clamp in fieldSector,
    // which rewrites the field, from setting off a second, nested read.
    g.HexeditIn.onChange = [this] {
        if (!writingBack_) readSector();
    };
    g.HexEOppenBtn.onClick = [this] { openClick(); };
    g.HexESaveBtn.onClick = [this] { saveClick(); };
    // A double click toggles the partition box between hidden (height 0) and shown.
    g.HexE.onDblClick = [this] {
        auto& box = c_.partitions.PartBox;
        box.setHeight(box.height() == 0 ? 113 : 0);
    };
}

std::optional<uint64_t> SectorView::fieldSector() {
    auto& field = c_.group.HexeditIn;
    const uint64_t maxLba = c_.session.maxLba;
    auto parsed = access::parseSizeValue(field.text(), maxLba, c_.session.sectorsPerMiB);
    // The size parser reads a text without a digit as 0: here that would be the MBR, which a
    // typing slip must not reach.
    const bool digit = std::any_of(field.text().begin(), field.text().end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    // A parse failure, a negative value and a text with no digit are all refused the same way:
    // logged, with nothing read or written.
    if (!parsed || *parsed < 0 || !digit) {
        c_.log(access::sizeConversionError(field.text()), 0, 4);
        return std::nullopt;
    }
    uint64_t n = uint64_t(*parsed);
    // With maxLba 0 the last sector is taken as 0, so any number clamps to 0. For example, maxLba
    // 1000 and a typed 5000 give 999, which is also written back into the field.
    const uint64_t last = maxLba > 0 ? maxLba - 1 : 0;
    if (n > last) {
        n = last;
        writingBack_ = true;
        field.setText(std::to_string(n));
        writingBack_ = false;
    }
    return n;
}

void SectorView::showResult(uint64_t sector, bool ok) {
    auto& label = c_.group.Label6;
    label.setFontColour(ok ? form::colours::Blue : form::colours::Red);
    label.setCaption("Sec " + std::to_string(sector) + (ok ? "" : " Err"));
    c_.group.HexE.load(c_.session.buffers.sectorBytes(), 512);
}

void SectorView::readSector() {
    auto bracket = c_.commands.bracket();
    auto sector = fieldSector();
    if (!sector) return;
    c_.group.Label6.setCaption("Wait...");
    const bool ok = c_.commands.readOneSector(*sector);
    // The route and sector are recorded even when the read fails, so Save accepts this sector
    // afterwards whether or not the read worked.
    loaded_ = Loaded{access::DriveRoute::of(c_.session), *sector};
    if (!ok) {
        c_.commands.clearSectorBuffer(259);
        // The red label alone is gone with the next read; the log keeps which sector failed.
        c_.log("Sector " + std::to_string(*sector) + ": the drive could not read it", 0, 4);
    }
    showResult(*sector, ok);
}

void SectorView::openClick() {
    // The text change goes through HexeditIn.onChange, which reads sector 0 into the editor.
    c_.group.HexeditIn.setText("00");
    c_.group.HexESaveBtn.setEnabled(true);
}

bool SectorView::saveClick() {
    auto bracket = c_.commands.bracket();
    auto sector = fieldSector();
    if (!sector) return false;
    const std::string n = std::to_string(*sector);
    // An unset nonDestructiveOnly callback counts as false, and so does an unset systemDisk below.
    if (c_.nonDestructiveOnly && c_.nonDestructiveOnly()) {
        c_.log("Only non-destructive functions are allowed (Setup): sector " + n + " is not written", 0, 4);
        return false;
    }
    // Checked before the dialog, so a sector that does not match what was read never reaches the
    // question.
    if (refuseSave(*sector)) return false;
    const access::WritePermit permit = access::WritePermit::sectors(c_.guard.selected(), *sector, *sector, "sector view");
    const bool system = c_.systemDisk && c_.systemDisk();
    const std::string question = (system ? "!!! WARNING! SYSTEM DISK !!! Write sector " + n + " anyway?"
                                         : "Write sector " + n + " to the drive?") +
                                 "\r\n" + permit.target.text();
    if (c_.dialogs.messageBox(question, "Write sector", form::MessageType::Warning, form::MessageButtons::YesNo) !=
        form::Answer::Yes) {
        c_.log("Sector " + n + " not written", 0, 1);
        return false;
    }
    // The lease covers only the write and is released before the read-back.
    auto lease = c_.guard.grant(permit);
    c_.group.Label6.setCaption("Sec " + n);
    const auto& bytes = c_.group.HexE.data();
    // At most 512 bytes are copied. If the editor holds fewer, the rest of the buffer keeps
    // whatever it already held.
    std::memcpy(c_.session.buffers.sectorBytes(), bytes.data(), std::min<size_t>(bytes.size(), 512));
    const bool written = c_.commands.writeOneSector(*sector);
    lease.release();
    // A refused write would otherwise pass for a done one when the read-back works.
    if (!written) c_.log("Sector " + n + ": the drive refused the write", 0, 4);
    // The read-back decides the label: the view shows what the drive now holds.
    const bool ok = c_.commands.readOneSector(*sector);
    if (!ok) c_.log("Sector " + n + ": the drive could not read it back", 0, 4);
    showResult(*sector, ok);
    return written && ok;
}

} // namespace korvane::shell

namespace korvane::shell {

// Returns true, after logging why, in two cases: the field's sector is not the one last read, or
// the session now routes to a different drive than the one it was read from.
bool SectorView::refuseSave(uint64_t fieldLba) {
    const std::string n = std::to_string(fieldLba);
    if (!loaded_ || loaded_->lba != fieldLba) {
        c_.log("Sector " + n + " is not the one in the editor: read it first, then edit and save it", 0, 4);
        return true;
    }
    if (!(loaded_->route == access::DriveRoute::of(c_.session))) {
        c_.log("Sector " + n + " in the editor was read from another drive (" + loaded_->route.text() +
                   "): it is not written to this one",
               0, 4);
        return true;
    }
    return false;
}

} // namespace korvane::shell
