/*
 * Checks every drive-changing command against permits granted for the drive route selected now.
 * grant stores an Active entry under a fresh id and returns a Lease whose release or destruction
 * calls revoke; targetChanged drops every active permit and the learned identity at once. The
 * route entry points classify their command into an Effect and all end in allow, which maps the
 * effect to a permit scope, looks for an active permit on the same route and, for sectors, one
 * that covers the range. Each refusal is counted and logged. The mutex guards the permit lists and
 * identity, while the counter and the non-destructive switch are atomics.
 */
#include "access/WriteGuard.h"

#include "platform/ScsiCommandEffect.h"

#include <cstdio>

namespace korvane::access {

using Effect = platform::AtaCommandInfo::Effect;

WriteGuard::Lease& WriteGuard::Lease::operator=(Lease&& o) noexcept {
    if (this != &o) {
        // The permit this lease held is revoked before it takes over the other's; the self-check
        // keeps it from revoking the one it would keep.
        release();
        guard_ = o.guard_;
        id_ = o.id_;
        // Cleared so the moved-from lease's destructor revokes nothing.
        o.guard_ = nullptr;
    }
    return *this;
}

void WriteGuard::Lease::release() {
    if (guard_) guard_->revoke(id_);
    guard_ = nullptr;
}

WriteGuard::WriteGuard(const DriveSession& session, LogFn log) : session_(session), log_(std::move(log)) {}

DriveTarget WriteGuard::selected() const {
    std::lock_guard lock(mutex_);
    DriveTarget t;
    t.route = DriveRoute::of(session_);
    // An identity learned on another route is not reported: the target then carries the route
    // alone.
    if (identityKnown_ && identityRoute_ == t.route) {
        t.model = model_;
        t.serial = serial_;
        t.sectors = sectors_;
    }
    return t;
}

void WriteGuard::learnIdentity(const std::string& model, const std::string& serial, uint64_t sectors) {
    std::lock_guard lock(mutex_);
    identityRoute_ = DriveRoute::of(session_);
    identityKnown_ = true;
    model_ = model;
    serial_ = serial;
    sectors_ = sectors;
}

WriteGuard::Lease WriteGuard::grant(const WritePermit& permit) {
    std::lock_guard lock(mutex_);
    // A permit naming another route yields an empty Lease (held() false) and is recorded nowhere.
    if (!(permit.target.route == DriveRoute::of(session_))) return {};
    const uint64_t id = nextId_++;
    active_.push_back({id, permit});
    // history_ keeps every grant, revoked ones included; active_ loses them on revoke or
    // targetChanged.
    history_.push_back(permit);
    return Lease(this, id);
}

void WriteGuard::revoke(uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(active_, [id](const Active& a) { return a.id == id; });
}

void WriteGuard::targetChanged() {
    std::lock_guard lock(mutex_);
    active_.clear();
    identityKnown_ = false;
}

std::vector<WritePermit> WriteGuard::grantedHistory() const {
    std::lock_guard lock(mutex_);
    return history_;
}

std::vector<WritePermit> WriteGuard::activePermits() const {
    std::lock_guard lock(mutex_);
    std::vector<WritePermit> out;
    for (const auto& a : active_) out.push_back(a.permit);
    return out;
}

bool WriteGuard::refuse(const std::string& what, const std::string& why) {
    // Called outside the mutex; refusals_ is atomic for that reason.
    ++refusals_;
    if (log_) log_("Write refused: " + what + ": " + why, 0, 4);
    return false;
}

namespace {
WritePermit::Scope scopeOf(Effect e) {
    switch (e) {
    case Effect::Size: return WritePermit::Scope::Size;
    case Effect::Security: return WritePermit::Scope::Security;
    case Effect::Erase: return WritePermit::Scope::Erase;
    default: return WritePermit::Scope::Sectors;
    }
}
const char* changeOf(Effect e) {
    switch (e) {
    case Effect::Size: return "a size change";
    case Effect::Security: return "a security change";
    case Effect::Erase: return "an erase";
    default: return "a write";
    }
}
} // namespace

bool WriteGuard::allow(Effect effect, const std::string& what, uint64_t lba, uint64_t count, bool lasting) {
    // Commands that change nothing lasting pass even in non-destructive mode and without any
    // permit.
    if (effect == Effect::None || effect == Effect::Buffer) return true;
    // Only lasting changes fall to this mode; a SET MAX without its keep bit arrives with lasting
    // false and goes on to the permit check.
    if (nonDestructiveOnly_ && lasting) return refuse(what, "only non-destructive functions are allowed");
    const DriveRoute route = DriveRoute::of(session_);
    const WritePermit::Scope scope = scopeOf(effect);
    bool forThisDrive = false;
    {
        std::lock_guard lock(mutex_);
        for (const auto& a : active_) {
            // Worked case: a Sectors permit for 1000-2000 and a write of 20 sectors at 1990 match
            // route and scope, but covers needs 19 <= 10, so the loop goes on and the write is
            // refused as outside the range.
            if (!(a.permit.target.route == route) || a.permit.scope != scope) continue;
            forThisDrive = true;
            // Size, Security and Erase permits need only the route and scope to match.
            if (scope != WritePermit::Scope::Sectors || a.permit.covers(lba, count)) return true;
        }
    }
    if (forThisDrive) return refuse(what, "outside the confirmed range");
    return refuse(what, std::string("no confirmation of ") + changeOf(effect) + " on " + route.text());
}

namespace {
std::string sectorsText(const char* name, uint64_t lba, uint64_t count) {
    return std::string(name) + " at LBA " + std::to_string(lba) + " (" + std::to_string(count) + " sectors)";
}
} // namespace

bool WriteGuard::allowAtaCode(uint8_t command, uint64_t lba, uint64_t count) {
    const platform::AtaCommandInfo& info = platform::ataCommand(command);
    // An unknown code is refused before any permit is looked at, whatever permits exist.
    if (!info.known()) {
        char code[8];
        std::snprintf(code, sizeof code, "%02Xh", command);
        return refuse(std::string("command ") + code, "a command this program does not know");
    }
    if (info.effect == Effect::Medium) {
        // WRITE LONG moves one sector whatever its count register holds.
        if (command == 0x32 || command == 0x33) count = 1;
        return allow(info.effect, sectorsText(info.name, lba, count), lba, count);
    }
    return allow(info.effect, info.name, lba, count);
}

bool WriteGuard::allowAta(const platform::TaskFile& tf, bool ext) {
    const platform::AtaCommandInfo& info = platform::ataCommand(tf.command);
    if (info.known() && info.effect == Effect::Size) {
        // SET MAX without its "keep over power cycles" bit lasts until power-off: allowed with
        // its confirmation even while only non-destructive functions are.
        const bool lasting = tf.count & 0x01;
        return allow(info.effect, std::string(info.name) + (lasting ? "" : " (until power-off)"), 0, 0, lasting);
    }
    // ext selects the 48-bit LBA and count registers; otherwise the 28-bit ones.
    const uint64_t lba = ext ? tf.lba48() : tf.lba28();
    const uint64_t count = ext ? tf.count48() : tf.count28();
    return allowAtaCode(tf.command, lba, count);
}

bool WriteGuard::allowPioTaskFile(const platform::TaskFile& tf, bool ext) {
    const platform::AtaCommandInfo& info = platform::ataCommand(tf.command);
    // An unknown command counts as changing, so it too needs a PIO drive selected.
    const bool changes = !info.known() || (info.effect != Effect::None && info.effect != Effect::Buffer);
    if (changes && session_.accessMode != AccessMode::Pio)
        return refuse(info.known() ? info.name : "a PIO command", "the selected drive is not on a PIO channel");
    return allowAta(tf, ext);
}

bool WriteGuard::allowCdb(const uint8_t* cdb, size_t length) {
    const platform::ScsiCommandEffect c = platform::classifyCdb(cdb, length);
    if (!c.known) {
        char code[8];
        // A null or empty CDB is reported as 00h.
        std::snprintf(code, sizeof code, "%02Xh", cdb && length ? cdb[0] : 0);
        return refuse(std::string("SCSI command ") + code, "a command this program does not know");
    }
    if (c.effect == Effect::Medium) return allow(c.effect, sectorsText(c.name, c.lba, c.count), c.lba, c.count);
    std::string what = c.name;
    // A pass-through is named with the ATA command it carries, for the log.
    if (c.passThrough) what += std::string(" of ") + platform::ataCommand(c.ataCommand).name;
    return allow(c.effect, what, c.lba, c.count);
}

bool WriteGuard::allowSectorWrite(uint64_t lba, uint64_t count) {
    return allow(Effect::Medium, sectorsText("write", lba, count), lba, count);
}

} // namespace korvane::access
