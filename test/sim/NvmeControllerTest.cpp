/*
 * Exercises the default lab's simulated NVMe controller through the disk devices the program sees:
 * how the drive is listed, how its identify data decodes, how refused admin commands come back as
 * NVMe status codes and system errors, and how transfers, media errors, power cycles and health
 * fields show up in the decoded health report and its verdict. The NvmeLab fixture builds the lab
 * on its own virtual clock, opens physical drive 9 and reads and decodes the health log page. The
 * last test checks that LabStateStore carries the controller's counters and media into a rebuilt
 * lab.
 */
#include "info/NvmeHealth.h"
#include "info/NvmeIdentity.h"
#include "platform/NvmeAdmin.h"
#include "platform/sim/SimDiskDevices.h"
#include "platform/sim/VirtualClock.h"
#include "sim/LabProfiles.h"
#include "sim/LabStateStore.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace korvane;
namespace nvme = platform::nvme;

namespace {

// The default lab's NVMe drive as the operating system shows it: physical drive 9.
struct NvmeLab : ::testing::Test {
    platform::VirtualClock clock;
    std::unique_ptr<sim::Lab> lab = sim::buildLab("default", clock);
    platform::SimDiskDevices disks{*lab};
    // Index of the NVMe drive among the lab's disks and its physical drive number.
    static constexpr unsigned kNvme = 9;

    // Opens a physical drive and fails the test if the open reports an error, while still
    // returning the handle.
    std::unique_ptr<platform::DiskHandle> open(unsigned n = kNvme) {
        uint32_t error = 0;
        auto h = disks.openPhysical(n, error);
        EXPECT_EQ(error, 0u);
        return h;
    }
    sim::NvmeController& controller() { return *lab->disks()[kNvme].nvme; }
    // Reads the 512-byte health log page through the handle and decodes it into report rows.
    info::NvmeHealthReport health(platform::DiskHandle& h) {
        std::array<uint8_t, 512> page{};
        EXPECT_EQ(info::readNvmeHealth(h, page.data()), 0u);
        return info::decodeNvmeHealth(page.data());
    }
    // Returns a row's value by name; a missing row yields a text that names it, so the failed
    // comparison shows what was absent.
    static std::string value(const info::NvmeHealthReport& r, const std::string& name) {
        for (const auto& row : r.rows)
            if (row.name == name) return row.value;
        return "(no row " + name + ")";
    }
};

TEST_F(NvmeLab, TheDefaultLabAddsItAfterTheOtherDrivesAndListsItAsNvme) {
    ASSERT_EQ(lab->disks().size(), 10u);
    // The NVMe drive is appended as disk 9, leaving disks 0 to 8 where they were.
    EXPECT_EQ(lab->disks()[8].name, "virtual disk") << "the drives before it keep their numbers";
    EXPECT_EQ(lab->disks()[kNvme].variant, sim::DiskVariant::Nvme);
    const std::string text = sim::describeLab(*lab);
    EXPECT_NE(text.find("9: Korvane NV500 NVMe SSD, 500.1 GB, NVMe: admin commands and transfers"), std::string::npos)
        << text;
    platform::DiskGeometry g;
    open()->geometry(g);
    EXPECT_EQ(g.kind, platform::DriveKind::Nvme);
}

TEST_F(NvmeLab, IdentifyControllerAndNamespaceDecodeIntoTheIdentity) {
    auto h = open();
    info::NvmeIdentity id;
    // Namespace 1 supplies the block count, block size and formats; the controller data supplies
    // the rest.
    ASSERT_EQ(info::readNvmeIdentity(*h, 1, id), 0u);
    EXPECT_EQ(id.model, "Korvane NV500 NVMe SSD");
    EXPECT_EQ(id.serial, "KNV500-0001");
    EXPECT_EQ(id.firmware, "2.1.0");
    EXPECT_EQ(id.versionText(), "1.4");
    EXPECT_EQ(id.blocks, 976773168u);
    EXPECT_EQ(id.blockBytes, 512u);
    EXPECT_EQ(id.formats, 2u);
    EXPECT_EQ(id.formatInUse, 0u);
    EXPECT_TRUE(id.volatileWriteCache);
    EXPECT_TRUE(id.formatNvm);
    EXPECT_TRUE(id.selfTest);
    EXPECT_TRUE(id.sanitizeCrypto && id.sanitizeBlock && !id.sanitizeOverwrite);
    EXPECT_EQ(id.warningTempC, 80);
    EXPECT_EQ(id.criticalTempC, 85);
}

TEST_F(NvmeLab, RefusalsComeAsNvmeStatusCodesAndTheirSystemErrors) {
    auto h = open();
    std::vector<uint8_t> block(4096);
    struct Case {
        uint8_t opcode;
        uint32_t nsid, cdw10;
        uint16_t status;
        uint32_t error;
    } cases[] = {
        {0x7F, 0, 0, nvme::InvalidOpcode, platform::syserr::InvalidFunction},
        {nvme::AdminIdentify, 0, 0x13, nvme::InvalidField, platform::syserr::InvalidParameter},
        {nvme::AdminIdentify, 2, nvme::CnsNamespace, nvme::InvalidNamespace, platform::syserr::InvalidParameter},
        {nvme::AdminGetLogPage, 0xFFFFFFFF, 0x7F | (127u << 16), nvme::InvalidLogPage, platform::syserr::InvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.opcode));
        platform::NvmeCommand cmd;
        cmd.opcode = c.opcode, cmd.nsid = c.nsid, cmd.cdw10 = c.cdw10;
        cmd.data = block.data(), cmd.dataLength = 4096;
        // The admin call returns 0 because the command was delivered; the refusal is only in
        // cmd.status.
        ASSERT_EQ(h->nvmeAdmin(cmd), 0u) << "delivered; the completion carries the refusal";
        EXPECT_EQ(nvme::code(cmd.status), c.status);
        EXPECT_EQ(platform::systemErrorFromNvme(cmd.status), c.error);
    }
    // The ATA and SCSI routes are not this drive's.
    platform::TaskFile regs{};
    regs.command = 0xEC;
    // An ATA command through the SMART route is refused on this drive.
    EXPECT_EQ(h->smartRequest(regs, block.data(), 512), platform::syserr::InvalidFunction);
    platform::ScsiRequest inquiry;
    inquiry.cdb[0] = 0x12;
    inquiry.cdbLength = 6;
    EXPECT_EQ(h->scsiPassThrough(inquiry), platform::syserr::InvalidFunction);
    // And another drive has no NVMe admin route.
    platform::NvmeCommand cmd;
    cmd.opcode = nvme::AdminIdentify;
    // Drive 0 is not NVMe, so the admin route itself is refused.
    EXPECT_EQ(open(0)->nvmeAdmin(cmd), platform::syserr::InvalidFunction);
}

TEST(NvmeStatus, MapsToTheProgramsSystemErrors) {
    struct Case {
        uint16_t status;
        uint32_t error;
    } cases[] = {{nvme::Success, 0},
                 {nvme::UnrecoveredReadError | nvme::DoNotRetry, 23},
                 {nvme::LbaOutOfRange, 27},
                 {nvme::AccessDenied, 5},
                 {nvme::WriteFault, 29},
                 {nvme::NamespaceWriteProtected, 19},
                 {nvme::NamespaceNotReady, 21},
                 {nvme::CapacityExceeded, 112},
                 {0x2FF, 1117}};
    // Setting DoNotRetry does not change the mapping, and a status absent from the table, like
    // 0x2FF, maps to 1117.
    for (const auto& c : cases) EXPECT_EQ(platform::systemErrorFromNvme(c.status), c.error) << std::hex << c.status;
}

TEST_F(NvmeLab, TransfersMoveTheHealthCountersAndAMediaErrorIsCounted) {
    auto h = open();
    const auto before = health(*h);
    EXPECT_TRUE(before.good);
    EXPECT_EQ(value(before, "Data units read"), "0 units (0 MB)");
    EXPECT_EQ(value(before, "Host read commands"), "0");
    EXPECT_EQ(value(before, "Power cycles"), "42");

    std::vector<uint8_t> buffer(1 << 20); // 2048 sectors: 2048 units of 512 bytes, so 3 thousands
    uint32_t done = 0;
    // 1 MiB is 2048 sectors of 512 bytes; rounded up to thousands of such units, that is 3 data
    // units read.
    EXPECT_EQ(h->read(0, buffer.data(), uint32_t(buffer.size()), done), 0u);
    EXPECT_EQ(h->write(4096 * 512ull, buffer.data(), 4096, done), 0u);
    // Sector 777777 is planted unreadable, so this read fails as a media error.
    EXPECT_EQ(h->read(777777 * 512ull, buffer.data(), 512, done), platform::syserr::Crc)
        << "a planted unreadable block is an Unrecovered Read Error";
    // 976773168 is the first block past the namespace, so the read is out of range.
    EXPECT_EQ(h->read(976773168ull * 512, buffer.data(), 512, done), platform::syserr::SectorNotFound);
    clock.advanceMs(3ull * 3600 * 1000);

    const auto after = health(*h);
    EXPECT_EQ(value(after, "Data units read"), "3 units (2 MB)");
    EXPECT_EQ(value(after, "Data units written"), "1 units (1 MB)");
    // Two reads are counted: the 1 MiB read and the failed media read. The out-of-range read is
    // not counted.
    EXPECT_EQ(value(after, "Host read commands"), "2");
    EXPECT_EQ(value(after, "Host write commands"), "1");
    EXPECT_EQ(value(after, "Media and data integrity errors"), "1");
    EXPECT_EQ(value(after, "Error log entries"), "1");
    // The three hours advanced on the virtual clock show up in the power-on hours.
    EXPECT_EQ(value(after, "Power-on hours"), "1313 h");
    EXPECT_EQ(lab->disks()[kNvme].device->store().writes().size(), 1u) << "the one write reached the media";

    // The power cycle adds one to Power cycles, and the Unsafe shutdowns count here is 4.
    controller().powerCycle(false);
    const auto cycled = health(*h);
    EXPECT_EQ(value(cycled, "Power cycles"), "43");
    EXPECT_EQ(value(cycled, "Unsafe shutdowns"), "4");
}

TEST_F(NvmeLab, CriticalWarningsSpareAndWearMakeTheVerdictBad) {
    auto h = open();
    struct Case {
        const char* what;
        void (*set)(sim::NvmeHealth&);
        const char* row;
        const char* value;
    } cases[] = {
        {"read-only", [](sim::NvmeHealth& s) { s.criticalWarning = 0x08 | 0x04; }, "Critical warning",
         "reliability degraded, read-only"},
        {"spare", [](sim::NvmeHealth& s) { s.availableSpare = 5; }, "Available spare", "5% (threshold 10%)"},
        {"wear", [](sim::NvmeHealth& s) { s.percentageUsed = 100; }, "Percentage used", "100%"},
    };
    // Each case starts from this snapshot, so only one field differs from the healthy state at a
    // time.
    const sim::NvmeHealth healthy = controller().health;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller().health = healthy;
        c.set(controller().health);
        const auto r = health(*h);
        EXPECT_FALSE(r.good);
        EXPECT_EQ(r.verdict(), "BAD");
        EXPECT_EQ(value(r, c.row), c.value);
        // Only the changed field's row is marked bad, except that low spare also marks the
        // Critical warning row.
        for (const auto& row : r.rows) EXPECT_EQ(row.bad, row.name == c.row || (std::string(c.what) == "spare" && row.name == "Critical warning")) << row.name;
    }
    controller().health = healthy;
    // Restoring the snapshot brings the verdict back to GOOD.
    EXPECT_EQ(health(*h).verdict(), "GOOD");
}

TEST_F(NvmeLab, KeptLabStateKeepsTheHealthCountersAcrossARun) {
    testsupport::TempDir dir;
    std::string error;
    // The state is bound to the folder before any I/O, so the write and the counters are kept.
    ASSERT_TRUE(sim::LabStateStore::open(*lab, dir.path(), error)) << error;
    {
        auto h = open();
        std::vector<uint8_t> buffer(512, 0xA5);
        uint32_t done = 0;
        ASSERT_EQ(h->write(100 * 512, buffer.data(), 512, done), 0u);
        ASSERT_EQ(h->read(777777 * 512ull, buffer.data(), 512, done), platform::syserr::Crc);
    }
    ASSERT_TRUE(sim::LabStateStore::save(*lab, dir.path(), error)) << error;

    platform::VirtualClock clock2;
    // A new clock and lab stand for the next run; everything checked below comes from the saved
    // state.
    auto again = sim::buildLab("default", clock2);
    ASSERT_TRUE(sim::LabStateStore::open(*again, dir.path(), error)) << error;
    const auto& h = again->disks()[kNvme].nvme->health;
    EXPECT_EQ(h.hostWrites, 1u);
    EXPECT_EQ(h.hostReads, 1u);
    EXPECT_EQ(h.mediaErrors, 1u);
    // The saved count was 42, and reopening counts as one more power cycle.
    EXPECT_EQ(h.powerCycles, 43u) << "a restart is a power cycle";
    std::vector<uint8_t> back(512);
    again->disks()[kNvme].device->store().read(100, 1, back.data());
    // The sector written before saving is read back from the kept media.
    EXPECT_EQ(back[0], 0xA5);
}

} // namespace
