#pragma once
#include "access/DriveSession.h"
#include "access/DriveTarget.h"
#include "access/LogFn.h"
#include "access/WritePermit.h"
#include "platform/AtaCommandTable.h"
#include "platform/TaskFile.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::access {

// The one gate below the features that every command changing a drive's medium, size or
// security state passes, on every route: PIO task files, the SMART request, the IDE and SCSI
// pass-throughs and positioned writes. A command goes out only inside a permit granted for the
// drive selected now; otherwise nothing is sent and the log says "Write refused: ..." and why.
class WriteGuard {
public:
    WriteGuard(const DriveSession& session, LogFn log);

    // Holds a permit until it goes out of scope (or the selected drive changes).
    class Lease {
    public:
        Lease() = default;
        Lease(WriteGuard* guard, uint64_t id) : guard_(guard), id_(id) {}
        Lease(Lease&& o) noexcept : guard_(o.guard_), id_(o.id_) { o.guard_ = nullptr; }
        Lease& operator=(Lease&& o) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { release(); }
        void release();
        bool held() const { return guard_ != nullptr; }

    private:
        WriteGuard* guard_ = nullptr;
        uint64_t id_ = 0;
    };

    // The drive selected now, with the identity of the last passport read from it.
    DriveTarget selected() const;
    // A passport read from the selected drive (never from a file) names it.
    void learnIdentity(const std::string& model, const std::string& serial, uint64_t sectors);
    // Granted by a confirmation that showed the permit's text; refused (not held) when the
    // permit is for another drive than the one selected now.
    [[nodiscard]] Lease grant(const WritePermit& permit);
    // The selected drive changed: every permit ends, the identity is forgotten.
    void targetChanged();
    // "Only non-destructive functions": no write of any kind while it is on.
    void setNonDestructiveOnly(bool on) { nonDestructiveOnly_ = on; }
    bool nonDestructiveOnly() const { return nonDestructiveOnly_; }

    // The checks, one per kind of route. True: the command may go.
    bool allowAta(const platform::TaskFile& tf, bool ext);
    // A task file for the PIO channel: only while a PIO drive is the selected one.
    bool allowPioTaskFile(const platform::TaskFile& tf, bool ext);
    bool allowAtaCode(uint8_t command, uint64_t lba, uint64_t count);
    bool allowCdb(const uint8_t* cdb, size_t length);
    bool allowSectorWrite(uint64_t lba, uint64_t count);

    // Every permit ever granted, for tests that check a journal against them.
    std::vector<WritePermit> grantedHistory() const;
    std::vector<WritePermit> activePermits() const;
    uint64_t refusals() const { return refusals_; }

private:
    using Effect = platform::AtaCommandInfo::Effect;
    bool allow(Effect effect, const std::string& what, uint64_t lba, uint64_t count, bool lasting = true);
    bool refuse(const std::string& what, const std::string& why);
    void revoke(uint64_t id);

    const DriveSession& session_;
    LogFn log_;
    mutable std::mutex mutex_;
    struct Active {
        uint64_t id;
        WritePermit permit;
    };
    std::vector<Active> active_;
    std::vector<WritePermit> history_;
    uint64_t nextId_ = 1;
    DriveRoute identityRoute_;
    bool identityKnown_ = false;
    std::string model_, serial_;
    uint64_t sectors_ = 0;
    std::atomic<bool> nonDestructiveOnly_{false};
    std::atomic<uint64_t> refusals_{0};
};

} // namespace korvane::access
