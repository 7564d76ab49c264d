/*
 * Tests the Rescuer, which copies sectors from a SectorSource to an ImageSink and records each
 * outcome in a RescueMap. FakeDisk produces predictable contents, fails listed sectors, reports
 * delays for slow ones and records every read. MemoryImage collects the written bytes. CopyRun
 * passes the rescuer callbacks for stopping, a clock, log lines and progress. The progress
 * callback counts reports and advances a fake clock, so a run can be stopped after a chosen number
 * of reports. expectRescued compares the final map and image with what the fake disk implies.
 */
#include "rescue/Rescuer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace korvane::rescue {
namespace {

// Sector size shared by the fake disk, map byte sizes and image offsets.
constexpr uint32_t kBps = 512;

// A failing disk as the copier sees it: sector contents from their LBA, bad and slow sectors,
// and every read it was asked for.
struct FakeDisk final : SectorSource {
    // 4096 sectors of 512 bytes, so fresh maps here cover 2 MiB.
    uint64_t count = 4096;
    std::set<uint64_t> bad;
    std::map<uint64_t, uint32_t> slowMs;
    std::vector<std::pair<uint64_t, uint32_t>> reads;
    // The read is recorded before this check, so with 3 the first three reads succeed and the
    // fourth and later return Gone.
    int goneAfter = -1; // reads until the drive goes away; -1: never

    uint32_t bytesPerSector() const override { return kBps; }
    uint64_t sectors() const override { return count; }
    // Depends on both the LBA and the offset, so a sector written at the wrong place or shifted
    // shows up; the uint8_t cast wraps the value.
    static uint8_t byteOf(uint64_t lba, size_t i) { return uint8_t(lba * 31 + i * 7 + 1); }
    // One bad sector anywhere in the range fails the whole read, after earlier sectors of that
    // read were already filled in. Slow sectors add their delays to the outcome's ms.
    ReadOutcome read(uint64_t lba, uint32_t n, uint8_t* into) override {
        reads.push_back({lba, n});
        if (goneAfter >= 0 && int(reads.size()) > goneAfter) return {ReadOutcome::Kind::Gone};
        ReadOutcome r;
        for (uint64_t s = lba; s < lba + n; ++s) {
            if (bad.count(s)) return {ReadOutcome::Kind::Bad, 64, 0};
            if (auto it = slowMs.find(s); it != slowMs.end()) r.ms += it->second;
            for (size_t i = 0; i < kBps; ++i) into[(s - lba) * kBps + i] = byteOf(s, i);
        }
        return r;
    }
    // How often `lba` was read alone, and inside a longer read.
    std::pair<int, int> readsOf(uint64_t lba) const {
        // A read of exactly one sector counts as alone; any longer read covering lba counts as
        // inside.
        int alone = 0, inside = 0;
        for (auto [at, n] : reads)
            if (lba >= at && lba < at + n) ++(n == 1 ? alone : inside);
        return {alone, inside};
    }
};

// The buffer grows to offset+n, so a write past the end leaves zero bytes in any gap before it.
struct MemoryImage final : ImageSink {
    std::vector<uint8_t> bytes;
    bool failing = false;
    bool write(uint64_t offset, const uint8_t* data, size_t n, std::string& error) override {
        // The comma expression sets the error and then returns false, without writing anything.
        if (failing) return error = "no space left", false;
        if (bytes.size() < offset + n) bytes.resize(offset + n);
        std::copy(data, data + n, bytes.begin() + ptrdiff_t(offset));
        return true;
    }
};

struct CopyRun {
    FakeDisk& disk;
    MemoryImage image;
    RescueMap map;
    std::vector<std::string> log;
    // Compared with the progress reports counted in go(), not with disk reads; -1 never stops.
    int stopAfterReads = -1;
    uint64_t ms = 0;

    // The map starts fresh with the disk's size in bytes, all of it non-tried.
    explicit CopyRun(FakeDisk& d) : disk(d), map(RescueMap::fresh(d.count * kBps)) {}
    Rescuer::Result go(RescueOptions o) {
        // Counted again from zero on each go(), while ms stays in the CopyRun, so the fake clock
        // keeps running across resumed runs.
        int reads = 0;
        Rescuer r(disk, image, map, o,
                  {[&] { return stopAfterReads >= 0 && reads >= stopAfterReads; }, [&] { return ms; },
                   [&](const std::string& line) { log.push_back(line); },
                   [&](const RescueMap&, const RescueProgress&) {
                       // Each progress report counts toward the stop limit and moves the clock on
                       // by 10 ms.
                       ++reads;
                       ms += 10;
                   }});
        // The rescuer works on this run's map, so a later go() continues from the marks already
        // there.
        return r.run();
    }
};

// The readable sectors are in the image with their contents, the bad ones are the map's only
// bad areas, and nothing else is left in the map.
void expectRescued(const FakeDisk& disk, const CopyRun& run, uint64_t first = 0, uint64_t last = UINT64_MAX) {
    // The default UINT64_MAX covers the whole disk after clamping.
    last = std::min(last, disk.count - 1);
    RescueMap want = RescueMap::fresh(disk.count * kBps);
    // Areas are compared exactly, so any area left non-trimmed or non-tried inside the range fails
    // the check.
    want.mark(first * kBps, (last - first + 1) * kBps, AreaState::Finished);
    for (uint64_t b : disk.bad)
        if (b >= first && b <= last) want.mark(b * kBps, kBps, AreaState::Bad);
    EXPECT_EQ(run.map.areas(), want.areas());
    for (uint64_t lba = first; lba <= last; ++lba) {
        if (disk.bad.count(lba)) continue;
        ASSERT_GE(run.image.bytes.size(), (lba + 1) * kBps);
        // Every 97th byte is checked for each readable sector, not all 512.
        for (size_t i = 0; i < kBps; i += 97)
            ASSERT_EQ(run.image.bytes[lba * kBps + i], FakeDisk::byteOf(lba, i)) << "LBA " << lba;
    }
}

// Cluster sizes from 1 to 256 and both directions; every case must end Done with the map's phase
// Finished.
TEST(Rescuer, CopiesEveryReadableSectorAndMapsExactlyTheBadOnes) {
    struct Case {
        const char* name;
        std::set<uint64_t> bad;
        uint32_t cluster;
        bool reverse;
    };
    const Case cases[] = {
        {"healthy", {}, 128, false},
        {"one bad sector", {1000}, 128, false},
        {"one bad sector backwards", {1000}, 128, true},
        {"a bad stretch over two clusters", {120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130}, 64, false},
        {"scattered with holes in a cluster", {10, 12, 14, 300, 301, 4095}, 32, false},
        {"scattered backwards", {0, 10, 12, 14, 300, 301, 4095}, 32, true},
        {"single-sector clusters", {7, 8, 2000}, 1, false},
        {"first and last sectors", {0, 4095}, 256, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.bad = c.bad;
        CopyRun run(disk);
        RescueOptions o;
        o.clusterSectors = c.cluster;
        o.reverse = c.reverse;
        EXPECT_EQ(run.go(o), Rescuer::Result::Done);
        expectRescued(disk, run);
        EXPECT_EQ(run.map.phase, CopyPhase::Finished);
    }
}

// With retries r, each bad sector is read once inside a cluster and 1+r times alone: once while
// trimming or scraping and once in each retry pass. The log must have exactly r lines starting
// "Retrying, pass ".
TEST(Rescuer, ReadsABadSectorOnlyAsOftenAsThePassesRequire) {
    for (int retries : {0, 1, 3}) {
        FakeDisk disk;
        disk.bad = {1000, 2000, 2001, 2002};
        CopyRun run(disk);
        RescueOptions o;
        o.retries = retries;
        EXPECT_EQ(run.go(o), Rescuer::Result::Done);
        // Once in its cluster, once when trimming or scraping, once per retry pass.
        for (uint64_t b : disk.bad) EXPECT_EQ(disk.readsOf(b), std::make_pair(1 + retries, 1)) << "LBA " << b;
        // A readable sector away from them is read once; beside them, once more when trimming.
        EXPECT_EQ(disk.readsOf(500), std::make_pair(0, 1));
        // 999 lies beside bad sector 1000, so trimming reads it alone once more.
        EXPECT_EQ(disk.readsOf(999), std::make_pair(1, 1));
        expectRescued(disk, run);
        int retryLines = 0;
        // rfind with position 0 tests only for the prefix.
        for (auto& line : run.log) retryLines += line.rfind("Retrying, pass ", 0) == 0;
        EXPECT_EQ(retryLines, retries);
    }
}

// 300 bad sectors from 1000 on a 100000-sector disk with 16-sector clusters. After the first read
// past sector 1000, each jump between a read's end and the next read's start doubles: 16, 32, 64,
// 128.
TEST(Rescuer, SkipsAheadAfterErrorsFurtherWhileTheyLast) {
    FakeDisk disk;
    disk.count = 100000;
    for (uint64_t b = 1000; b < 1300; ++b) disk.bad.insert(b); // a failing stretch
    CopyRun run(disk);
    RescueOptions o;
    o.clusterSectors = 16;
    EXPECT_EQ(run.go(o), Rescuer::Result::Done);
    // The first pass: the clusters read after the first error start further and further away.
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < disk.reads.size() && gaps.size() < 4; ++i) {
        const auto [prev, n] = disk.reads[i - 1];
        // Only the first four jumps after the error are kept, so the retry reads of later passes
        // are not counted.
        if (prev + n > 1000 && disk.reads[i].first != prev + n) gaps.push_back(disk.reads[i].first - (prev + n));
    }
    ASSERT_EQ(gaps.size(), 4u);
    EXPECT_EQ(gaps[0], 16u);
    EXPECT_EQ(gaps[1], 32u);
    EXPECT_EQ(gaps[2], 64u);
    EXPECT_EQ(gaps[3], 128u);
    expectRescued(disk, run);
}

// Sector 512 takes 900 ms, above the 500 limit. With 128-sector clusters, read 4 is the cluster at
// 512 and is kept. The next read jumps to 768, and the skipped cluster at 640 is the last read of
// all.
TEST(Rescuer, LeavesSlowBlocksForALaterPass) {
    FakeDisk disk;
    disk.slowMs = {{512, 900}};
    CopyRun run(disk);
    RescueOptions o;
    o.skipSlowMs = 500;
    EXPECT_EQ(run.go(o), Rescuer::Result::Done);
    // The slow cluster is read and kept; the one after it waits for the second copy pass.
    ASSERT_GE(disk.reads.size(), 6u);
    EXPECT_EQ(disk.reads[4], std::make_pair(uint64_t(512), 128u));
    EXPECT_EQ(disk.reads[5].first, 768u);
    EXPECT_EQ(disk.reads.back(), std::make_pair(uint64_t(640), 128u));
    expectRescued(disk, run);
}

// Bad sector 50 lies outside 100..299, so it must never be read or mapped bad; 150 must be mapped
// bad. No read may reach past sector 299.
TEST(Rescuer, CopiesOnlyTheRangeAsked) {
    FakeDisk disk;
    disk.bad = {50, 150};
    CopyRun run(disk);
    RescueOptions o;
    o.startLba = 100;
    o.endLba = 299;
    o.clusterSectors = 64;
    EXPECT_EQ(run.go(o), Rescuer::Result::Done);
    for (auto [lba, n] : disk.reads) EXPECT_TRUE(lba >= 100 && lba + n <= 300) << lba << "+" << n;
    expectRescued(disk, run, 100, 299);
}

// A fixed seed makes the 12 rounds repeatable. Each round has up to 25 bad sectors (duplicates
// collapse), a cluster size of 1 to 128, random direction, 0 to 2 retries and one sector over the
// slow limit.
TEST(Rescuer, AStoppedRunContinuedFromItsSavedMapEndsAsAnUninterruptedOne) {
    std::mt19937 random(30);
    for (int seed = 0; seed < 12; ++seed) {
        FakeDisk disk;
        for (int i = 0; i < 25; ++i) disk.bad.insert(random() % disk.count);
        RescueOptions o;
        o.clusterSectors = 1u << (random() % 8);
        o.reverse = random() % 2;
        o.retries = int(random() % 3);
        o.skipSlowMs = 100;
        disk.slowMs = {{random() % disk.count, 400}};

        CopyRun whole(disk);
        ASSERT_EQ(whole.go(o), Rescuer::Result::Done);
        // disk.reads keeps growing through the later runs, so total is taken right after the whole
        // run.
        const size_t total = disk.reads.size();

        // Stopped at random points, the map saved and read back each time, then continued.
        CopyRun parts(disk);
        int stops = 0;
        for (;;) {
            // Stop limits run from 0 to total/3+1 progress reports, so some runs stop before doing
            // anything.
            parts.stopAfterReads = int(random() % (total / 3 + 2));
            const auto result = parts.go(o);
            std::string error;
            // Each stopped run's map goes through text and back, as if saved and reloaded before
            // continuing.
            auto reread = parseRescueMap(parts.map.text(), error);
            ASSERT_TRUE(reread) << error;
            parts.map = *reread;
            if (result == Rescuer::Result::Done) break;
            ASSERT_EQ(result, Rescuer::Result::Stopped);
            // At most 1000 stops, so a resume that never finishes fails instead of looping.
            ASSERT_LT(++stops, 1000);
        }
        EXPECT_EQ(parts.map.areas(), whole.map.areas()) << "seed " << seed;
        expectRescued(disk, parts);
        // The stopped-and-resumed image is set to the uninterrupted image's length before the byte
        // comparison.
        parts.image.bytes.resize(whole.image.bytes.size());
        EXPECT_EQ(parts.image.bytes, whole.image.bytes) << "seed " << seed;
    }
}

TEST(Rescuer, EndsWhenTheSourceGoesOrTheImageCannotBeWritten) {
    FakeDisk disk;
    disk.goneAfter = 3;
    CopyRun gone(disk);
    // Default options: the three successful reads are three clusters of 128 sectors, so exactly
    // 3*128*512 bytes are finished.
    EXPECT_EQ(gone.go({}), Rescuer::Result::SourceGone);
    EXPECT_EQ(gone.map.bytesIn(AreaState::Finished), 3u * 128 * kBps);

    FakeDisk healthy;
    CopyRun full(healthy);
    // Every image write fails, and the test requires that nothing is then marked finished.
    full.image.failing = true;
    Rescuer::Result r = full.go({});
    EXPECT_EQ(r, Rescuer::Result::DestinationFailed);
    // Bytes that did not reach the image are not counted rescued.
    EXPECT_EQ(full.map.bytesIn(AreaState::Finished), 0u);
}

} // namespace
} // namespace korvane::rescue
