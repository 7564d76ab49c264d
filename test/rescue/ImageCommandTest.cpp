/*
 * Runs the image command through the command line on the single-disk lab and checks the image,
 * map, exit status and output it leaves. ImageRun assembles the arguments and installs three
 * hooks. labBuilt plants unreadable and slow sectors on the secondary channel's master. startedUp
 * can raise SIGINT after a chosen log line. commandDone snapshots that drive's medium, its write
 * count and the READ commands it received. expectExactCopy compares the image against that
 * snapshot and the map against one built from kBad, so continued runs can be judged by the same
 * check as a single run.
 */
#include "app/cli/CliRunner.h"
#include "rescue/RescueMap.h"
#include "sim/Lab.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace korvane::rescue {
namespace {

using cli::CliHooks;
using cli::runCommandLine;

// The image spans kLast + 1 = 20001 sectors, 10240512 bytes; the ddrescue test below reads the
// same map back.
constexpr uint64_t kLast = 20000; // the range imaged: LBA 0..kLast
// Six sectors, 3072 bytes, including the run 1000..1002 and the range's second-to-last sector
// 19999.
const std::set<uint64_t> kBad = {1000, 1001, 1002, 7777, 12345, 19999};
// These are made slow by 3000 when the lab is built; the tests pass --skip-slow 1000.
const std::set<uint64_t> kSlow = {4000, 15000};

std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// One command line on the single-disk lab (one drive on the secondary channel, also physical
// drive 0) with the planted faults; what the drive holds, received and was written.
struct ImageRun {
    int status = -1;
    std::string out, err;
    // Filled by commandDone for the whole of 0..kLast even when run() was given a smaller `last`.
    std::vector<uint8_t> drive;            // the drive's sectors 0..kLast as its medium holds them
    // A single-sector READ adds 1 and a longer one adds 1000, so one number records both: 1003
    // means one multi-sector read and three single-sector reads.
    std::map<uint64_t, int> badReads;      // READ commands that named a planted bad sector (PIO)
    // Stays UINT64_MAX when no READ command reached the drive.
    uint64_t lowestRead = UINT64_MAX;      // the first LBA a READ command named (PIO)
    size_t sourceWrites = 0;
    std::function<void(sim::Lab&)> plant; // more faults, after the planted ones
    // Empty means no interrupt; matched as a substring of the finished line.
    std::string interruptAfterLine;       // Ctrl-C when this log line is final

    // Any route other than "pio" selects the API route with physical drive 0; `more` is appended
    // after the fixed arguments.
    void run(testsupport::TempDir& dir, const std::string& route, std::vector<std::string> more = {},
             uint64_t last = kLast) {
        sim::Lab* lab = nullptr;
        CliHooks hooks;
        // labBuilt must run before commandDone, which dereferences the lab pointer it stores.
        hooks.labBuilt = [&](sim::Lab& l) {
            lab = &l;
            sim::AtaDevice& d = *l.channelAt(0x170)->device(0);
            for (uint64_t b : kBad) d.makeUnreadable(b);
            for (uint64_t s : kSlow) d.makeSlow(s, 3000);
            if (plant) plant(l);
        };
        hooks.startedUp = [&](shell::App& app) {
            if (interruptAfterLine.empty()) return;
            // The previous handler runs first, so the matching line is printed before SIGINT is
            // raised.
            auto print = app.eventLog.onLineFinal;
            app.eventLog.onLineFinal = [this, print](const std::string& line, const std::string& mark) {
                print(line, mark);
                if (line.find(interruptAfterLine) != std::string::npos) std::raise(SIGINT);
            };
        };
        hooks.commandDone = [&](shell::App&, platform::VirtualClock&) {
            sim::AtaDevice& d = *lab->channelAt(0x170)->device(0);
            drive.resize((kLast + 1) * 512);
            d.store().read(0, uint32_t(kLast + 1), drive.data());
            sourceWrites = d.store().writes().size();
            for (const auto& tf : d.commandsReceived()) {
                // Only READ SECTORS (20h) and its 48-bit form (24h) are counted; the EXT form
                // carries its LBA and count in the 48-bit fields.
                if (tf.command != 0x20 && tf.command != 0x24) continue;
                const bool ext = tf.command == 0x24;
                const uint64_t lba = ext ? tf.lba48() : tf.lba28(), count = ext ? tf.count48() : tf.count28();
                lowestRead = std::min(lowestRead, lba);
                for (uint64_t b : kBad)
                    if (b >= lba && b < lba + count) badReads[b] += count == 1 ? 1 : 1000;
            }
        };
        std::vector<std::string> args = {"--sim=single", "--ini", dir.file("krv40.ini"), "--logs", dir.path()};
        const bool pio = route == "pio";
        args.insert(args.end(), {pio ? "--pio" : "--api", pio ? "secondary" : "0", "image", "--to", dir.file("img"),
                                 "--map", dir.file("map"), "--end", std::to_string(last)});
        args.insert(args.end(), more.begin(), more.end());
        std::ostringstream o, e;
        status = runCommandLine(args, o, e, hooks);
        out = o.str();
        err = e.str();
    }
};

// The image holds every readable sector of the range as the drive does, and zeros for the bad
// ones; the map marks exactly the planted bad sectors bad and the rest of the range finished.
void expectExactCopy(testsupport::TempDir& dir, const ImageRun& r) {
    const std::string image = fileText(dir.file("img"));
    ASSERT_EQ(image.size(), (kLast + 1) * 512);
    for (uint64_t lba = 0; lba <= kLast; ++lba) {
        const bool bad = kBad.count(lba) != 0;
        const char* want = reinterpret_cast<const char*>(r.drive.data()) + lba * 512;
        if (bad) ASSERT_EQ(image.substr(lba * 512, 512), std::string(512, '\0')) << "LBA " << lba;
        else ASSERT_EQ(image.compare(lba * 512, 512, want, 512), 0) << "LBA " << lba;
    }
    std::string error;
    const auto map = parseRescueMap(fileText(dir.file("map")), error);
    ASSERT_TRUE(map) << error;
    // The expected map covers the parsed map's own extent, is finished over 0..kLast and bad at
    // each planted sector; anything past kLast keeps the state fresh() gives it.
    RescueMap want = RescueMap::fresh(map->extent());
    want.mark(0, (kLast + 1) * 512, AreaState::Finished);
    for (uint64_t b : kBad) want.mark(b * 512, 512, AreaState::Bad);
    EXPECT_EQ(map->areas(), want.areas());
}

// The planted bad sectors make status 3 on both routes.
TEST(ImageCommand, CopiesEveryReadableSectorAndMapsThePlantedBadOnesOnBothRoutes) {
    for (const char* route : {"pio", "api"}) {
        SCOPED_TRACE(route);
        testsupport::TempDir dir;
        ImageRun r;
        r.run(dir, route, {"--retries", "2", "--cluster", "64", "--skip-slow", "1000"});
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        expectExactCopy(dir, r);
        EXPECT_EQ(r.sourceWrites, 0u) << "the source is only read";
        // 10240512 bytes in the range minus 3072 for the six bad sectors gives 10237440.
        EXPECT_NE(r.out.find("Rescued 10237440 of 10240512 bytes"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Retrying, pass 2"), std::string::npos) << r.out;
        // badReads comes from the drive's received commands, checked only on the PIO route.
        if (std::string(route) == "pio")
            // One cluster read, then one sector read when trimming and one per retry pass.
            for (uint64_t b : kBad) EXPECT_EQ(r.badReads[b], 1000 + 1 + 2) << "LBA " << b;
    }
}

// --json must leave only the JSON document on standard output, with the three bad sectors at or
// after 2000 listed one sector each.
TEST(ImageCommand, AHealthyRangeEndsWithEverythingRescued) {
    testsupport::TempDir dir;
    ImageRun r;
    r.run(dir, "api", {"--start", "2000", "--json"});
    // LBA 2000..20000 hold no planted bad sector but 7777 and 12345 and 19999.
    EXPECT_EQ(r.status, 3) << r.err;
    // Standard output carries the document alone, as a scan's does.
    EXPECT_EQ(r.out.find("Copying, pass"), std::string::npos) << r.out;
    const auto doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["command"], "image");
    EXPECT_EQ(doc["bad"], nlohmann::json::parse(R"([{"lba":7777,"sectors":1},{"lba":12345,"sectors":1},{"lba":19999,"sectors":1}])"))
        << r.out;
    EXPECT_EQ(doc["bad_sectors"], 3);
    testsupport::TempDir clean;
    ImageRun healthy;
    // LBA 20..900 holds no planted bad or slow sector, so this run ends with status 0.
    healthy.run(clean, "api", {"--start", "20"}, 900);
    EXPECT_EQ(healthy.status, 0) << healthy.out << healthy.err;
}

TEST(ImageCommand, ARunBrokenOffByCtrlCContinuesToTheSameImageAndMap) {
    // A pass's line is final when the next pass begins: stopped at the start of copy pass 2, of
    // scraping and of the retries.
    for (const char* stop : {"Copying, pass 1", "Trimming, pass 1", "Scraping, pass 1"}) {
        SCOPED_TRACE(stop);
        testsupport::TempDir dir;
        ImageRun first;
        first.interruptAfterLine = stop;
        first.run(dir, "pio", {"--retries", "1", "--skip-slow", "1000"});
        // An interrupted run exits with status 1 and must still leave a map that parses.
        EXPECT_EQ(first.status, 1) << first.out << first.err;
        EXPECT_NE(first.out.find("Image broken off"), std::string::npos) << first.out;
        std::string error;
        ASSERT_TRUE(parseRescueMap(fileText(dir.file("map")), error)) << error;

        ImageRun second;
        // Same directory, same options: the second run must pick up the map the first left and end
        // with the same image and map as an uninterrupted run.
        second.run(dir, "pio", {"--retries", "1", "--skip-slow", "1000"});
        EXPECT_EQ(second.status, 3) << second.out << second.err;
        EXPECT_NE(second.out.find("Continuing the rescue map"), std::string::npos);
        expectExactCopy(dir, second);
    }
}

TEST(ImageCommand, ARunWhoseDriveWentAwayContinuesToTheSameResult) {
    // A fixed seed gives the same four unplug points, each from 1 to 400 transfers, on every run.
    std::mt19937 random(30);
    for (int i = 0; i < 4; ++i) {
        testsupport::TempDir dir;
        const int transfers = int(random() % 400) + 1;
        SCOPED_TRACE("gone after " + std::to_string(transfers) + " transfers");
        ImageRun first;
        // The disk disappears after that many transfers, so the first run ends with status 1
        // partway.
        first.plant = [transfers](sim::Lab& l) { l.disks()[0].unplugAfterTransfers = transfers; };
        first.run(dir, "api", {"--cluster", "32"});
        EXPECT_EQ(first.status, 1) << first.out << first.err;
        ImageRun second;
        second.run(dir, "api", {"--cluster", "32"});
        EXPECT_EQ(second.status, 3) << second.out << second.err;
        expectExactCopy(dir, second);
    }
}

// GNU ddrescue, an instrument here: it copies the first 800 sectors of the drive's contents (from
// a file that holds them) and leaves its map; this tool continues that map, and ddrescuelog
// reads the map this tool leaves.
TEST(ImageCommand, ContinuesAMapThatDdrescueMadeAndDdrescueReadsItsMap) {
    if (testsupport::runShell("command -v ddrescue && command -v ddrescuelog").empty())
        GTEST_SKIP() << "GNU ddrescue is not installed";
    testsupport::TempDir dir;
    // Also leaves img and map, which are removed before ddrescue runs so it starts a new map.
    ImageRun look; // the drive's contents, as a first run reads them from the lab
    look.run(dir, "pio");
    ASSERT_EQ(look.status, 3) << look.err;
    // The source file is grown to the lab drive's size so that ddrescue's map has the same extent
    // as the drive.
    const uint64_t driveBytes = 976000000ull * 512;
    {
        std::ofstream src(dir.file("src"), std::ios::binary);
        src.write(reinterpret_cast<const char*>(look.drive.data()), 800 * 512);
    }
    std::filesystem::resize_file(dir.file("src"), driveBytes);
    std::filesystem::remove(dir.file("img"));
    std::filesystem::remove(dir.file("map"));
    // -s 409600 limits ddrescue to 800 * 512 bytes, the real contents written into src.
    ASSERT_EQ(testsupport::runShell("cd " + dir.path() + " && ddrescue -q -s 409600 src img map && echo ok"), "ok");
    std::string error;
    const auto before = parseRescueMap(fileText(dir.file("map")), error);
    ASSERT_TRUE(before) << error;
    ASSERT_EQ(before->bytesIn(AreaState::Finished), 409600u);

    ImageRun r;
    r.run(dir, "pio");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("Continuing the rescue map"), std::string::npos);
    // The first READ naming LBA 800 shows the 800 sectors ddrescue marked finished were trusted
    // rather than read again.
    EXPECT_EQ(r.lowestRead, 800u) << "what ddrescue rescued is not read again";
    expectExactCopy(dir, r);
    // ddrescuelog must see 3072 B of bad sectors, the six planted ones, in the map this tool
    // wrote.
    EXPECT_NE(testsupport::runShell("ddrescuelog -t " + dir.file("map") + " | grep 'bad-sector'").find("3072 B"),
              std::string::npos);
}

TEST(ImageCommand, RefusesAMapItCannotContinueAndLeavesItAsItIs) {
    struct Case {
        const char* name;
        const char* map;
        const char* says;
    };
    const Case cases[] = {
        {"a map of another drive", "0 + 1\n0 0x100000 +\n", "belongs to another drive"},
        {"no map at all", "Hello\n", "is not a rescue map"},
        {"areas of part sectors", "0 ? 1\n0 100 +\n100 499711999900 ?\n", "not whole sectors"},
    };
    // Each bad map must give status 2 and the refusal message, leave the map byte for byte as
    // written and create no image.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        dir.write("map", c.map);
        ImageRun r;
        r.run(dir, "pio");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing is read, the map is left as it is"), std::string::npos) << r.err;
        EXPECT_EQ(dir.read("map"), c.map);
        EXPECT_FALSE(dir.exists("img"));
    }
}

TEST(ImageCommand, NeverWritesIntoADriveGivenByItsPath) {
    testsupport::TempDir dir;
    const std::string drive(64 * 512, 'k');
    dir.write("drive.img", drive);
    for (const char* target : {"--to", "--map"}) {
        std::vector<std::string> args = {"--ini", dir.file("krv40.ini"), "--logs", dir.path(), "--device",
                                         dir.file("drive.img"), "image", "--to", dir.file("copy"), "--map", dir.file("map")};
        // it[1] is the value after the flag, swapped for the path that was given with --device.
        auto it = std::find(args.begin(), args.end(), target);
        it[1] = dir.file("drive.img");
        std::ostringstream out, err;
        EXPECT_EQ(runCommandLine(args, out, err), 2) << out.str() << err.str();
        EXPECT_NE(err.str().find("is a drive given with --device"), std::string::npos) << err.str();
        // The drive file still holds its 64 sectors of 'k', so it was never written.
        EXPECT_EQ(dir.read("drive.img"), drive);
    }
}

TEST(ImageCommand, RefusesWhatItCannotDoBeforeReading) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // --start 30000 lies past the default --end of 20000.
    const Case cases[] = {
        {{"--retries", "x"}, "--retries takes"},
        {{"--cluster", "0"}, "--cluster takes"},
        {{"--cluster", "70000"}, "--cluster takes"},
        {{"--skip-slow", "-5"}, "--skip-slow takes"},
        {{"--start", "30000"}, "lies before the start"},
        {{"--start", "1e6"}, "1e6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        testsupport::TempDir dir;
        ImageRun r;
        r.run(dir, "pio", c.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Refused during argument checking, so neither output file is created.
        EXPECT_FALSE(dir.exists("img"));
        EXPECT_FALSE(dir.exists("map"));
    }
}

} // namespace
} // namespace korvane::rescue
