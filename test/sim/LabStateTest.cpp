/*
 * Checks that a lab's drive state is carried across runs through a state folder.
 * LabStateStore::open binds a freshly built lab to the folder and restores whatever it holds, and
 * save writes the lab back. A state file that is broken anywhere is rejected as a whole before any
 * drive changes. The remaining tests cover SectorStore, which journals only the whole sectors that
 * actually reached its image, and LabFolderLock, which lets one run at a time hold a folder.
 */
#include "sim/LabProfiles.h"
#include "sim/LabFolderLock.h"
#include "sim/LabStateStore.h"
#include "support/TestApp.h"
#include "platform/sim/VirtualClock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace korvane;

namespace {
// Returns the lab's i-th drive by reference; the caller keeps the lab alive.
sim::AtaDevice& drive(sim::Lab& lab, size_t i) { return *lab.drives()[i]; }
} // namespace

TEST(LabState, MediaAndDriveStateOutliveTheRunAndComeBackAfterARestart) {
    testsupport::TempDir dir;
    platform::VirtualClock clock;
    std::vector<uint8_t> mbr(512);
    {
        auto lab = sim::buildLab("default", clock);
        std::string error;
        // Opening an empty folder creates new images, filled from the drives as built.
        ASSERT_TRUE(sim::LabStateStore::open(*lab, dir.path() + "state", error)) << error;
        auto& d = drive(*lab, 0);
        d.store().read(0, 1, mbr.data()); // the built MBR went into the new image
        std::vector<uint8_t> marked(512, 0xA5);
        d.store().write(1234, 1, marked.data());
        d.makeUnreadable(777);
        uint8_t block[512] = {};
        // The password bytes start at offset 2 of the 512-byte security block.
        std::memcpy(block + 2, "pw", 2);
        ASSERT_TRUE(d.security().setPassword(block));
        ASSERT_TRUE(sim::LabStateStore::save(*lab, dir.path() + "state", error)) << error;
    }
    // A second lab built from the same profile stands for the next run; everything checked below
    // comes from the folder.
    auto lab = sim::buildLab("default", clock);
    std::string error;
    ASSERT_TRUE(sim::LabStateStore::open(*lab, dir.path() + "state", error)) << error;
    auto& d = drive(*lab, 0);
    std::vector<uint8_t> back(512);
    d.store().read(1234, 1, back.data());
    EXPECT_EQ(back, std::vector<uint8_t>(512, 0xA5));
    d.store().read(0, 1, back.data());
    EXPECT_EQ(back, mbr);
    EXPECT_TRUE(d.unreadable(777));
    EXPECT_TRUE(d.security().enabled());
    // A drive saved with a password comes back locked, as it would after power-off.
    EXPECT_TRUE(d.security().locked()) << "a password set before the restart locks the drive";
    EXPECT_FALSE(drive(*lab, 1).security().enabled()) << "each drive keeps its own state";
}

TEST(LabState, AFileOfAnotherVersionLabOrDamagedIsRefusedWhole) {
    platform::VirtualClock clock;
    // Each bad file is paired with the phrase its error text must contain.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"korvane lab state 0\nprofile default\n", "another version"},
        {"korvane lab state 1\nprofile single\n", "another lab profile"},
        {"korvane lab state 1\nprofile default\ndrive 0 SOMEONE|ELSE\ncurrentMax=1\n", "another drive"},
        {"korvane lab state 1\nprofile default\n", "lacks drive 0"},
    };
    for (const auto& [text, why] : bad) {
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir.path() + "state");
        // Only the state file is written, so any drive image that exists afterwards was created by
        // open.
        dir.write("state/lab-state.txt", text);
        auto lab = sim::buildLab("default", clock);
        std::string error;
        EXPECT_FALSE(sim::LabStateStore::open(*lab, dir.path() + "state", error)) << why;
        EXPECT_NE(error.find(why), std::string::npos) << error;
        EXPECT_FALSE(dir.exists("state/drive-0.img")) << "nothing was half-loaded";
    }
    // A state whose first drive is sound but whose second is damaged changes no drive.
    testsupport::TempDir dir;
    {
        auto lab = sim::buildLab("default", clock);
        std::string error;
        // This open creates a sound state first; drive 0 is then marked at sector 5 and saved.
        ASSERT_TRUE(sim::LabStateStore::open(*lab, dir.path() + "s", error));
        drive(*lab, 0).makeUnreadable(5);
        ASSERT_TRUE(sim::LabStateStore::save(*lab, dir.path() + "s", error));
    }
    std::string text = dir.read("s/lab-state.txt");
    size_t second = text.find("\ndrive 1 ");
    ASSERT_NE(second, std::string::npos);
    size_t at = text.find("currentMax=", second);
    // Replacing the 11 characters "currentMax=" with "currentMax=x" puts an x in front of the
    // number, e.g. "currentMax=x976773167", so drive 1's entry no longer parses.
    text.replace(at, 11, "currentMax=x");
    dir.write("s/lab-state.txt", text);
    auto lab = sim::buildLab("default", clock);
    std::string error;
    EXPECT_FALSE(sim::LabStateStore::open(*lab, dir.path() + "s", error));
    EXPECT_NE(error.find("drive 1"), std::string::npos) << error;
    // Drive 0's entry came first and was sound, yet its mark at sector 5 was not applied.
    EXPECT_FALSE(drive(*lab, 0).unreadable(5)) << "drive 0 was not restored from a file refused whole";
}

namespace {
// Writes past `bytes` into a file fail (short, then EFBIG) while it lives, as on a file system
// that ran out of room; the signal the kernel sends with that error is ignored meanwhile.
struct FileSizeLimit {
    // The limits in force before, restored by the destructor.
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        // Without ignoring SIGXFSZ, the default action would end the test process at the first
        // write past the limit.
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit is lowered; the hard limit stays, so the destructor may raise it
        // back.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};
} // namespace

// An image that takes no more data: the write fails, and only whole sectors that reached the
// image are journalled.
TEST(LabState, AWriteTheImageDidNotTakeFailsAndIsNotJournalled) {
    const std::vector<uint8_t> data(3 * 512, 0xA5);
    {
        SCOPED_TRACE("a full file system");
        // On Linux every write to /dev/full fails with ENOSPC.
        sim::SectorStore store(1 << 20);
        ASSERT_TRUE(store.attachImage("/dev/full"));
        EXPECT_FALSE(store.write(5000, 1, data.data()));
        EXPECT_TRUE(store.writes().empty());
    }
    {
        SCOPED_TRACE("a short write: the image ends in the middle of sector 5000");
        testsupport::TempDir dir;
        sim::SectorStore store(1 << 20);
        ASSERT_TRUE(store.attachImage(dir.file("drive.img")));
        FileSizeLimit limit(5000 * 512 + 100);
        // The limit of 2560100 bytes lets sectors 4998 and 4999 end exactly at byte 2560000;
        // sector 5000 gets only 100 bytes, so the write fails after two whole sectors.
        EXPECT_FALSE(store.write(4998, 3, data.data()));
        // This write starts past the limit, fails outright and adds nothing to the journal.
        EXPECT_FALSE(store.write(5001, 1, data.data()));
        ASSERT_EQ(store.writes().size(), 1u);
        EXPECT_EQ(store.writes()[0].lba, 4998u);
        EXPECT_EQ(store.writes()[0].count, 2u);
    }
}

// One run at a time on a kept lab: a second is told who holds the folder, and either gives up
// naming the holder or waits and goes on once the holder lets go.
TEST(LabState, AFolderHeldByOneRunIsRefusedOrWaitedForByAnother) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "state";
    std::string error;
    auto first = sim::LabFolderLock::take(folder, false, {}, error);
    ASSERT_TRUE(first) << error;
    const std::string me = "process " + std::to_string(::getpid()) + " (";
    std::string told;
    // Without waiting, a second take fails; the callback receives the holder's description and the
    // error names it too.
    EXPECT_FALSE(sim::LabFolderLock::take(folder, false, [&](const std::string& h) { told = h; }, error));
    // The description must begin with "process <pid> (" for this process.
    EXPECT_EQ(told.rfind(me, 0), 0u) << told;
    EXPECT_NE(error.find("is in use by " + me), std::string::npos) << error;

    std::promise<void> waiting;
    bool taken = false;
    // With waiting on, take blocks; its callback fires once it starts to wait, which tells the
    // main thread it may release.
    std::thread second([&] {
        std::string why;
        taken = sim::LabFolderLock::take(folder, true, [&](const std::string&) { waiting.set_value(); }, why) != nullptr;
    });
    waiting.get_future().wait();
    // Releasing the first lock lets the waiting take succeed, and join then makes taken safe to
    // read.
    first.reset();
    second.join();
    EXPECT_TRUE(taken) << "the waiting run goes on once the first has let go";
}
