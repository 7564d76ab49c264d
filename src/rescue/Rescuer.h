#pragma once
#include "rescue/RescueMap.h"
#include "rescue/SectorSource.h"

#include <functional>
#include <string>
#include <vector>

namespace korvane::rescue {

struct RescueOptions {
    uint32_t clusterSectors = 128;
    bool reverse = false;
    int retries = 0;
    uint32_t skipSlowMs = 0; // 0: a slow read is kept and the copy goes on beside it
    uint64_t startLba = 0;
    uint64_t endLba = UINT64_MAX; // the last LBA copied; past the source: its last
};

// What the progress line shows.
struct RescueProgress {
    uint64_t domainBytes = 0;
    uint64_t rescuedBytes = 0;
    uint64_t badSectors = 0;
    size_t badAreas = 0;     // areas not rescued after an error: non-trimmed, non-scraped and bad
    uint64_t readBytes = 0;  // in this run, for the rate
    uint64_t elapsedMs = 0;
    uint64_t sinceGoodMs = 0;
    double percent() const { return domainBytes ? 100.0 * double(rescuedBytes) / double(domainBytes) : 100.0; }
};

// The copier: pass after pass over the rescue map, each pass reading only the areas in the state it
// works on, so that a map of a stopped run (of this tool or of ddrescue) is simply continued.
//   copy: clusters of non-tried areas, skipping ahead after an error (or a read slower than the
//         limit) by a skip that doubles while errors go on and halves after good reads; then the
//         skipped parts without skipping;
//   trim: the edges of each failed cluster sector by sector, until the first bad sector of each;
//   scrape: every sector left between the trimmed edges;
//   retry: the bad sectors again, as often as asked.
class Rescuer {
public:
    enum class Result { Done, Stopped, SourceGone, DestinationFailed };
    struct Hooks {
        std::function<bool()> stopRequested;
        std::function<uint64_t()> nowMs;
        std::function<void(const std::string&)> log;
        // After each read: the caller saves the map when its time has come and shows progress.
        std::function<void(const RescueMap&, const RescueProgress&)> afterRead;
    };

    Rescuer(SectorSource& source, ImageSink& sink, RescueMap& map, RescueOptions options, Hooks hooks);

    Result run();
    RescueProgress progress() const;
    const std::string& failure() const { return failure_; }

private:
    bool copyPass(bool skipping);
    bool trimPass();
    bool scrapePass();
    bool retryPass();
    // Reads and records [lba, lba+count); Stopped also when the rescued bytes could not be written.
    ReadOutcome readArea(uint64_t lba, uint32_t count, AreaState onError);
    void enter(CopyPhase phase, int pass);
    uint64_t firstByte() const { return startLba_ * bps_; }
    uint64_t endByte() const { return (endLba_ + 1) * bps_; }

    SectorSource& source_;
    ImageSink& sink_;
    RescueMap& map_;
    RescueOptions options_;
    Hooks hooks_;
    uint32_t bps_;
    uint64_t startLba_, endLba_;
    std::vector<uint8_t> buffer_;
    uint64_t startMs_ = 0, lastGoodMs_ = 0, readBytes_ = 0;
    Result result_ = Result::Done;
    std::string failure_;
};

} // namespace korvane::rescue
