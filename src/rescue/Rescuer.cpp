/*
 * Runs a resumable rescue over a shared RescueMap: run() calls the copy, trim, scrape and retry
 * passes in turn, and each reads only the map areas of its own state, so a resumed map repeats
 * only what is still missing. Every read goes through readArea, which writes good bytes, marks the
 * map and calls afterRead. A pass returns false once a read ends the run, and run() then returns
 * the result_ that readArea set.
 */
#include "rescue/Rescuer.h"

#include <algorithm>

namespace korvane::rescue {

namespace {
// A phase without a case of its own, such as Filling or Generating, is logged as Finished.
const char* phaseName(CopyPhase phase) {
    switch (phase) {
    case CopyPhase::Copying: return "Copying";
    case CopyPhase::Trimming: return "Trimming";
    case CopyPhase::Scraping: return "Scraping";
    case CopyPhase::Retrying: return "Retrying";
    default: return "Finished";
    }
}
// Break, a drive gone or an image that cannot be written: the run ends with this read.
bool endsRun(const ReadOutcome& r) { return r.kind == ReadOutcome::Kind::Stopped || r.kind == ReadOutcome::Kind::Gone; }
} // namespace

// A cluster of 0 becomes 1 so copy reads advance, and an end past the source becomes its last LBA:
// the default UINT64_MAX on a 1000-sector drive gives 999. The buffer holds one cluster, the
// largest read any pass makes.
Rescuer::Rescuer(SectorSource& source, ImageSink& sink, RescueMap& map, RescueOptions options, Hooks hooks)
    : source_(source), sink_(sink), map_(map), options_(options), hooks_(std::move(hooks)),
      bps_(source.bytesPerSector()) {
    options_.clusterSectors = std::max<uint32_t>(options_.clusterSectors, 1);
    startLba_ = options_.startLba;
    endLba_ = std::min<uint64_t>(options_.endLba, source.sectors() - 1);
    buffer_.resize(size_t(options_.clusterSectors) * bps_);
}

Rescuer::Result Rescuer::run() {
    startMs_ = lastGoodMs_ = hooks_.nowMs();
    // A map stopped in the first copy pass goes on with it from where it was; any other continues
    // with the passes that still have areas of their state.
    const bool firstCopyPass = map_.phase == CopyPhase::Copying && map_.pass == 1;
    // A map stopped in retry pass 3 resumes at pass 3; a map stopped in any other phase starts
    // retries at 1.
    const int retryFrom = map_.phase == CopyPhase::Retrying ? map_.pass : 1;
    if (firstCopyPass && !copyPass(true)) return result_;
    // Each pass returns true at once when no area of its state is left, so a resumed map goes
    // straight to the first pass that has work.
    if (!copyPass(false) || !trimPass() || !scrapePass()) return result_;
    for (int pass = retryFrom; pass <= options_.retries; ++pass) {
        if (!map_.nextArea(AreaState::Bad, firstByte(), endByte(), false)) break;
        enter(CopyPhase::Retrying, pass);
        if (!retryPass()) return result_;
    }
    map_.phase = CopyPhase::Finished;
    // The run finishes at the edge the copy travelled toward: the end byte forwards, the first
    // byte backwards.
    map_.currentPos = options_.reverse ? firstByte() : endByte();
    return Result::Done;
}

void Rescuer::enter(CopyPhase phase, int pass) {
    map_.phase = phase;
    map_.pass = pass;
    const RescueProgress p = progress();
    hooks_.log(std::string(phaseName(phase)) + ", pass " + std::to_string(pass) + " (" +
               (options_.reverse ? "backwards" : "forwards") + "): " + std::to_string(p.rescuedBytes) +
               " bytes rescued, " + std::to_string(p.badAreas) + " bad areas, " + std::to_string(p.badSectors) +
               " bad sectors");
}

ReadOutcome Rescuer::readArea(uint64_t lba, uint32_t count, AreaState onError) {
    // Break is checked before the drive is touched, so a stop lands between reads.
    if (hooks_.stopRequested()) {
        result_ = Result::Stopped;
        return {ReadOutcome::Kind::Stopped};
    }
    const ReadOutcome r = source_.read(lba, count, buffer_.data());
    const uint64_t pos = lba * bps_, bytes = uint64_t(count) * bps_;
    switch (r.kind) {
    case ReadOutcome::Kind::Good:
        // The area is marked Finished only once written; a failed write keeps the sink's reason in
        // failure_ and returns Stopped, so the pass ends with the area unmarked.
        if (!sink_.write(pos, buffer_.data(), size_t(bytes), failure_)) {
            result_ = Result::DestinationFailed;
            return {ReadOutcome::Kind::Stopped};
        }
        map_.mark(pos, bytes, AreaState::Finished);
        lastGoodMs_ = hooks_.nowMs();
        readBytes_ += bytes;
        break;
    case ReadOutcome::Kind::Bad: map_.mark(pos, bytes, onError); break;
    // A lost drive or a stopped read returns without marking or afterRead, leaving the area's
    // state as it was.
    case ReadOutcome::Kind::Gone: result_ = Result::SourceGone; return r;
    case ReadOutcome::Kind::Stopped: result_ = Result::Stopped; return r;
    }
    if (hooks_.afterRead) hooks_.afterRead(map_, progress());
    return r;
}

bool Rescuer::copyPass(bool skipping) {
    const bool rev = options_.reverse;
    if (!map_.nextArea(AreaState::NonTried, firstByte(), endByte(), rev)) return true;
    // Resumed inside the first pass: from the position the map names, not from the edge.
    uint64_t pos = rev ? endByte() : firstByte();
    const uint64_t cp = map_.currentPos;
    // Resumes from currentPos rounded down to a sector: 1000 with 512-byte sectors gives 512.
    if (skipping && map_.phase == CopyPhase::Copying && cp > firstByte() && cp < endByte()) pos = cp - cp % bps_;
    enter(CopyPhase::Copying, skipping ? 1 : 2);
    const uint64_t cluster = uint64_t(options_.clusterSectors) * bps_;
    const uint64_t minSkip = cluster;
    // The largest skip is 1% of the range in whole sectors, and never less than a cluster.
    const uint64_t maxSkip = std::max(minSkip, (endByte() - firstByte()) / 100 / bps_ * bps_);
    uint64_t skip = minSkip;
    for (;;) {
        const auto area = rev ? map_.nextArea(AreaState::NonTried, firstByte(), pos, true)
                              : map_.nextArea(AreaState::NonTried, pos, endByte(), false);
        if (!area) return true;
        const uint64_t lo = rev ? area->end() - std::min(area->size, cluster) : area->pos;
        const uint64_t hi = rev ? area->end() : area->pos + std::min(area->size, cluster);
        map_.currentPos = rev ? hi : lo;
        const ReadOutcome r = readArea(lo / bps_, uint32_t((hi - lo) / bps_), AreaState::NonTrimmed);
        if (endsRun(r)) return false;
        const bool slow = r.kind == ReadOutcome::Kind::Good && options_.skipSlowMs && r.ms > options_.skipSlowMs;
        if (skipping && (r.kind == ReadOutcome::Kind::Bad || slow)) {
            // Away from a failing stretch before the heads wear on it: further the longer it lasts.
            pos = rev ? std::max(firstByte(), lo > skip ? lo - skip : 0) : std::min(endByte(), hi + skip);
            // With a 64 KiB cluster the skips run 64, 128, 256 KiB and so on, up to the largest.
            skip = std::min(skip * 2, maxSkip);
            continue;
        }
        if (r.kind == ReadOutcome::Kind::Good) skip = std::max(minSkip, skip / 2);
        pos = rev ? lo : hi;
    }
}

bool Rescuer::trimPass() {
    const bool rev = options_.reverse;
    if (!map_.nextArea(AreaState::NonTrimmed, firstByte(), endByte(), rev)) return true;
    enter(CopyPhase::Trimming, 1);
    // One edge of [lo, hi) read sector by sector inwards until its first bad sector.
    auto edge = [&](uint64_t& lo, uint64_t& hi, bool fromEnd) {
        while (lo < hi) {
            const uint64_t lba = fromEnd ? hi - 1 : lo;
            map_.currentPos = lba * bps_;
            const ReadOutcome r = readArea(lba, 1, AreaState::Bad);
            if (endsRun(r)) return false;
            if (fromEnd) --hi;
            else ++lo;
            if (r.kind == ReadOutcome::Kind::Bad) break;
        }
        return true;
    };
    while (const auto area = map_.nextArea(AreaState::NonTrimmed, firstByte(), endByte(), rev)) {
        uint64_t lo = area->pos / bps_, hi = area->end() / bps_;
        // The edge in the travel direction is read first, then the other. Take sectors 10 to 19
        // read forwards, with 11 and 18 bad: 10 and 19 are rescued and 12 to 17 become NonScraped.
        if (!edge(lo, hi, rev) || !edge(lo, hi, !rev)) return false;
        if (lo < hi) map_.mark(lo * bps_, (hi - lo) * bps_, AreaState::NonScraped);
    }
    return true;
}

bool Rescuer::scrapePass() {
    const bool rev = options_.reverse;
    if (!map_.nextArea(AreaState::NonScraped, firstByte(), endByte(), rev)) return true;
    enter(CopyPhase::Scraping, 1);
    while (const auto area = map_.nextArea(AreaState::NonScraped, firstByte(), endByte(), rev)) {
        // Each read takes one sector from the near edge of the first area, as Finished or Bad, so
        // the areas shrink until the loop ends.
        const uint64_t lba = rev ? area->end() / bps_ - 1 : area->pos / bps_;
        map_.currentPos = lba * bps_;
        const ReadOutcome r = readArea(lba, 1, AreaState::Bad);
        if (endsRun(r)) return false;
    }
    return true;
}

bool Rescuer::retryPass() {
    const bool rev = options_.reverse;
    uint64_t cursor = rev ? endByte() : firstByte();
    for (;;) {
        const auto area = rev ? map_.nextArea(AreaState::Bad, firstByte(), cursor, true)
                              : map_.nextArea(AreaState::Bad, cursor, endByte(), false);
        if (!area) return true;
        const uint64_t lba = rev ? area->end() / bps_ - 1 : area->pos / bps_;
        map_.currentPos = lba * bps_;
        const ReadOutcome r = readArea(lba, 1, AreaState::Bad);
        if (endsRun(r)) return false;
        // The cursor moves past the retried sector, so a sector that stays Bad is read once per
        // pass instead of being found again.
        cursor = rev ? lba * bps_ : (lba + 1) * bps_;
    }
}

RescueProgress Rescuer::progress() const {
    RescueProgress p;
    const uint64_t lo = firstByte(), hi = endByte();
    p.domainBytes = hi - lo;
    p.rescuedBytes = map_.bytesIn(AreaState::Finished, lo, hi);
    p.badSectors = map_.bytesIn(AreaState::Bad, lo, hi) / bps_;
    bool inBad = false;
    for (const Area& a : map_.areas()) {
        if (a.end() <= lo || a.pos >= hi) continue;
        const bool failed = a.state == AreaState::NonTrimmed || a.state == AreaState::NonScraped || a.state == AreaState::Bad;
        // Consecutive failed areas of different states count as one bad area, since the map merges
        // only areas of equal state.
        if (failed && !inBad) ++p.badAreas;
        inBad = failed;
    }
    const uint64_t now = hooks_.nowMs();
    p.readBytes = readBytes_;
    p.elapsedMs = now - startMs_;
    p.sinceGoodMs = now - lastGoodMs_;
    return p;
}

} // namespace korvane::rescue
