/*
 * Exercises the host disk layer through image files, loop devices and fake sysfs trees built in
 * temporary folders. Opened handles are held to the same transfer, bounds, geometry and capacity
 * rules, and pass-through is refused unless the device is judged a whole SCSI or ATA disk. Static
 * helpers take the sysfs root, mountinfo or swaps text as arguments, so device typing, in-use and
 * gone checks run without real hardware. Further helpers translate errno values and sense data
 * into system error codes and build or decode ATA and SCSI command blocks, checked byte by byte.
 */
#include "platform/SystemErrors.h"
#include "platform/host/HostDiskDevices.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace korvane::platform;
using korvane::testsupport::TempDir;

namespace {

// 64 MiB is 131072 sectors of 512 bytes: 8 whole cylinders of 255 x 63 sectors plus a remainder no
// cylinder covers.
constexpr uint64_t kImageBytes = 64ull << 20;

// The file is created empty and then extended to kImageBytes, so every byte reads as zero.
std::string makeImage(TempDir& dir, const std::string& name) {
    std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, kImageBytes);
    return path;
}

// Both the image file and the loop device tests run these checks, so both handle kinds are held to
// the same rules.
void checkTransfersAndLimits(DiskHandle& h) {
    // 4096-aligned memory (as the transfer buffer is) and an unaligned buffer both work.
    alignas(4096) static uint8_t aligned[4096];
    std::vector<uint8_t> unaligned(512 + 1);
    // Byte i holds i*3 modulo 256, so byte 3 is 9, which the image test later reads straight from
    // the file.
    for (int i = 0; i < 512; ++i) aligned[i] = uint8_t(i * 3);
    uint32_t done = 0;
    // Offsets are in bytes: 512 * 1000 is the start of sector 1000.
    ASSERT_EQ(h.write(512 * 1000, aligned, 512, done), 0u);
    EXPECT_EQ(done, 512u);
    // Reading into data() + 1 gives a target that is not 4096-aligned, and the compare checks the
    // bytes still match.
    ASSERT_EQ(h.read(512 * 1000, unaligned.data() + 1, 512, done), 0u);
    EXPECT_EQ(std::memcmp(unaligned.data() + 1, aligned, 512), 0);
    EXPECT_EQ(h.read(kImageBytes - 512, aligned, 512, done), 0u) << "the last sector";
    // A read starting exactly at the end fails with SectorNotFound and reports zero bytes done.
    EXPECT_EQ(h.read(kImageBytes, aligned, 512, done), syserr::SectorNotFound) << "past the end";
    EXPECT_EQ(done, 0u);
    // The write starts on the last sector but runs one sector past the end, and it still fails
    // with SectorNotFound.
    EXPECT_EQ(h.write(kImageBytes - 512, aligned, 1024, done), syserr::SectorNotFound) << "across the end";
    uint64_t size = 0;
    EXPECT_EQ(h.size(size), 0u);
    EXPECT_EQ(size, kImageBytes);
    DiskGeometry g;
    ASSERT_EQ(h.geometry(g), 0u);
    EXPECT_EQ(g.bytesPerSector, 512u);
    // 512 * 255 * 63 is 8225280 bytes per cylinder; 67108864 / 8225280 rounds down to 8, so the
    // product must be 8 * 8225280 = 65802240 bytes.
    EXPECT_EQ(g.cylinders * g.tracksPerCylinder * g.sectorsPerTrack * 512, kImageBytes / (512 * 255 * 63) * (512 * 255 * 63))
        << "whole cylinders of the reported geometry";
}

// READ CAPACITY (10) and (16) tell the whole size, not a size rounded down to a geometry.
void expectCapacityOf64MiB(DiskHandle& h) {
    // Both answers are written into the same buffer; the 16-byte form overwrites the first.
    uint8_t data[32] = {};
    ScsiRequest r10;
    r10.cdb[0] = 0x25;
    r10.cdbLength = 10;
    r10.direction = ScsiRequest::Direction::In;
    r10.data = data;
    r10.dataLength = 8;
    ASSERT_EQ(h.scsiPassThrough(r10), 0u);
    EXPECT_EQ(r10.scsiStatus, 0);
    EXPECT_EQ((std::vector<uint8_t>(data, data + 8)), (std::vector<uint8_t>{0, 1, 0xFF, 0xFF, 0, 0, 2, 0}))
        << "last LBA 131071, 512-byte blocks";
    ScsiRequest r16;
    // Opcode 9Eh with service action 10h is READ CAPACITY (16): the last LBA fills bytes 0-7, so
    // 131071 shows as 01 FF FF in bytes 5-7, and the block length fills bytes 8-11, so 512 puts 02
    // in byte 10.
    r16.cdb[0] = 0x9E;
    r16.cdb[1] = 0x10;
    r16.cdbLength = 16;
    r16.direction = ScsiRequest::Direction::In;
    r16.data = data;
    r16.dataLength = 32;
    ASSERT_EQ(h.scsiPassThrough(r16), 0u);
    EXPECT_EQ(data[5], 0x01);
    EXPECT_EQ(data[6], 0xFF);
    EXPECT_EQ(data[7], 0xFF);
    EXPECT_EQ(data[10], 0x02);
}

} // namespace

TEST(HostDiskDevices, ImageFileTransfersGeometryAndNoPassThrough) {
    TempDir dir;
    std::string image = makeImage(dir, "disk.img");
    // err starts at a non-zero value, so a successful open must set it to 0 itself.
    uint32_t err = 99;
    auto h = HostDiskDevices::openPath(image, err);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(err, 0u);
    checkTransfersAndLimits(*h);
    std::ifstream in(image, std::ios::binary);
    in.seekg(512 * 1000 + 3);
    // Byte 512 * 1000 + 3 holds aligned[3], which is 3 * 3 = 9.
    EXPECT_EQ(in.get(), 9) << "the bytes landed at offset 1000 x 512";
    DiskGeometry g;
    h->geometry(g);
    // 67108864 / (255 * 63 * 512) is about 8.16, kept as 8 whole cylinders.
    EXPECT_EQ(g.cylinders, 8u) << "64 MiB at 255 heads and 63 sectors";
    TaskFile regs;
    regs.command = 0xEC;
    uint8_t block[512];
    EXPECT_EQ(h->smartRequest(regs, block, 512), syserr::NotSupported) << "a file has no SMART request";
    EXPECT_EQ(h->idePassThrough(regs, nullptr, 0, false), syserr::NotSupported);
    ScsiRequest r;
    // 12h is INQUIRY; a file refuses it like every other pass-through request tried here.
    r.cdb[0] = 0x12;
    r.cdbLength = 6;
    EXPECT_EQ(h->scsiPassThrough(r), syserr::NotSupported);
    // READ CAPACITY is still answered for the file, though other pass-through is refused.
    expectCapacityOf64MiB(*h);
    // A path that does not exist gives a null handle and FileNotFound in err.
    EXPECT_EQ(HostDiskDevices::openPath(dir.file("missing.img"), err), nullptr);
    EXPECT_EQ(err, syserr::FileNotFound);
}

namespace {

// Attaches the image to the first free loop device and detaches it when destroyed. path is what
// losetup printed; an empty path means none was attached, and then the destructor runs nothing.
struct LoopDevice {
    std::string path;
    explicit LoopDevice(const std::string& image)
        : path(korvane::testsupport::runShell("losetup -f --show " + image)) {}
    ~LoopDevice() {
        if (!path.empty()) korvane::testsupport::runShell("losetup -d " + path);
    }
};

// Sends a 6-byte INQUIRY asking for 96 bytes (allocation length in byte 4) and returns only the
// pass-through result code.
uint32_t inquiry(DiskHandle& h) {
    ScsiRequest r;
    r.cdb[0] = 0x12;
    r.cdb[4] = 96;
    r.cdbLength = 6;
    uint8_t data[96];
    r.data = data;
    r.dataLength = 96;
    r.direction = ScsiRequest::Direction::In;
    return h.scsiPassThrough(r);
}

// A sysfs tree with one block device: ROOT/dev/block/MAJ:MIN links to its folder under
// devices/PARENT/block/ (a partition: right under its disk's folder PARENT), which holds `entries`
// (files holding "1" or the text after '=', or folders when they end in '/').
void addBlockDevice(TempDir& sys, const std::string& number, const std::string& parent, const std::string& name,
                    std::vector<std::string> entries) {
    // A "partition" entry puts the folder right under the parent disk's folder instead of under a
    // block/ subfolder.
    const bool partition = std::find(entries.begin(), entries.end(), "partition") != entries.end();
    const std::string folder = "devices/" + parent + (partition ? "/" : "/block/") + name;
    std::filesystem::create_directories(sys.path() + folder);
    for (const std::string& e : entries) {
        // "device/type=0" writes "0" into device/type; an entry without '=' writes "1".
        const size_t is = e.find('=');
        const std::string file = e.substr(0, is);
        // An entry ending in '/', such as "device/scsi_device/", becomes a folder with all its
        // parent levels.
        if (e.back() == '/') {
            std::filesystem::create_directories(sys.path() + folder + "/" + e);
        } else {
            // Parent folders of a file entry, such as queue/ for queue/rotational, are made before
            // the file is written.
            std::filesystem::create_directories(std::filesystem::path(sys.path() + folder + "/" + file).parent_path());
            sys.write(folder + "/" + file, (is == std::string::npos ? "1" : e.substr(is + 1)) + "\n");
        }
    }
    std::filesystem::create_directories(sys.path() + "dev/block");
    // The link is relative: from dev/block, "../../" climbs back to ROOT before entering devices/.
    std::filesystem::create_directory_symlink("../../" + folder, sys.path() + "dev/block/" + number);
}

} // namespace

TEST(HostDiskDevices, LoopDeviceTransfersLikeARealDiskButTakesNoPassThrough) {
    TempDir dir;
    LoopDevice loop(makeImage(dir, "loop.img"));
    if (loop.path.empty()) GTEST_SKIP() << "loop devices cannot be attached here (needs root and the loop driver)";
    uint32_t err = 0;
    auto h = HostDiskDevices::openPath(loop.path, err);
    ASSERT_NE(h, nullptr) << "error " << err;
    checkTransfersAndLimits(*h);
    EXPECT_EQ(inquiry(*h), syserr::NotSupported) << "a loop device is no disk: refused before the system is asked";
    // A loop device that refuses INQUIRY still answers READ CAPACITY with its full 64 MiB.
    expectCapacityOf64MiB(*h);
    TaskFile regs;
    regs.command = 0xE5;
    EXPECT_EQ(h->idePassThrough(regs, nullptr, 0, false), syserr::NotSupported);
    uint8_t block[512];
    regs.command = 0xB0;
    regs.features = 0xD0;
    EXPECT_EQ(h->smartRequest(regs, block, 512), syserr::NotSupported);
}

// dm-0 is given a scsi_device folder too, yet is refused; hda has only a device/ folder, like vda
// and nvme0n1, yet only hda counts as a whole disk. The 8:16 case has no dev/block entry at all.
TEST(HostDiskDevices, PassThroughGoesOnlyToAWholeScsiOrAtaDisk) {
    TempDir sys;
    addBlockDevice(sys, "8:0", "pci0/ata1/host0/target0:0:0/0:0:0:0", "sda", {"dev", "device/scsi_device/"});
    addBlockDevice(sys, "8:1", "pci0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "sda1", {"dev", "partition"});
    addBlockDevice(sys, "11:0", "pci0/ata2/host1/target1:0:0/1:0:0:0", "sr0", {"dev", "device/scsi_device/"});
    addBlockDevice(sys, "3:0", "pci0/ide0/0.0", "hda", {"dev", "device/"});
    addBlockDevice(sys, "3:1", "pci0/ide0/0.0/block/hda", "hda1", {"dev", "partition", "device/"});
    addBlockDevice(sys, "253:0", "virtual", "dm-0", {"dev", "dm/", "device/scsi_device/"});
    addBlockDevice(sys, "9:0", "virtual", "md0", {"dev", "md/"});
    addBlockDevice(sys, "7:0", "virtual", "loop0", {"dev"});
    addBlockDevice(sys, "43:0", "virtual", "nbd0", {"dev"});
    addBlockDevice(sys, "252:0", "virtual", "zram0", {"dev"});
    addBlockDevice(sys, "254:0", "pci0/virtio1", "vda", {"dev", "device/"});
    addBlockDevice(sys, "259:0", "pci0/nvme/nvme0", "nvme0n1", {"dev", "device/"});
    const struct {
        unsigned major, minor;
        bool whole;
        const char* what;
    } cases[] = {
        {8, 0, true, "a SATA disk through libata"},      {8, 1, false, "its partition"},
        {11, 0, true, "an optical drive"},               {3, 0, true, "a disk of the old IDE driver"},
        {3, 1, false, "a partition of it"},              {253, 0, false, "a device-mapper volume"},
        {9, 0, false, "a RAID volume"},                  {7, 0, false, "a loop device"},
        {43, 0, false, "a network block device"},        {252, 0, false, "a RAM disk"},
        {254, 0, false, "a virtio disk (no SCSI on it)"}, {259, 0, false, "an NVMe namespace"},
        {8, 16, false, "a device sysfs does not know"},
    };
    // The fake tree's root is passed in place of the real sysfs.
    for (const auto& c : cases)
        EXPECT_EQ(HostDiskDevices::wholeScsiOrAtaDisk(sys.path(), c.major, c.minor), c.whole) << c.what;
}

// A path given on the command line (a link such as /dev/mapper/NAME among them) is judged by the
// device numbers it leads to.
TEST(HostDiskDevices, AnOpenedPathIsJudgedByItsDeviceNumbers) {
    TempDir dir;
    LoopDevice loop(makeImage(dir, "loop.img"));
    if (loop.path.empty()) GTEST_SKIP() << "loop devices cannot be attached here (needs root and the loop driver)";
    struct stat st{};
    ASSERT_EQ(stat(loop.path.c_str(), &st), 0);
    // Builds the "MAJ:MIN" name the fake trees use under dev/block from the loop device's real
    // numbers.
    const std::string number = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    // The symlink stands for a link such as /dev/mapper/NAME; it is what gets opened, so the
    // judgment must follow it to the device numbers.
    std::filesystem::create_symlink(loop.path, dir.file("volume"));
    TempDir asDisk, asPartition;
    // The same real device numbers are described as a whole SATA disk in one tree and as a
    // partition in the other, so only the sysfs judgment differs between the two opens.
    addBlockDevice(asDisk, number, "pci0/ata1/host0/target0:0:0/0:0:0:0", "sdz", {"dev", "device/scsi_device/"});
    addBlockDevice(asPartition, number, "pci0/ata1/host0/target0:0:0/0:0:0:0/block/sdz", "sdz1", {"dev", "partition"});
    uint32_t err = 0;
    // The last argument is the sysfs root used to judge the opened device.
    auto disk = HostDiskDevices::openPath(dir.file("volume"), err, false, false, asDisk.path());
    ASSERT_NE(disk, nullptr) << "error " << err;
    // Judged a whole disk, the INQUIRY goes out and the loop driver itself refuses it.
    const uint32_t sent = inquiry(*disk);
    EXPECT_TRUE(sent == syserr::InvalidFunction || sent == syserr::InvalidParameter)
        << "sent, and refused by the loop driver itself (ENOTTY or EINVAL by kernel version): " << sent;
    auto partition = HostDiskDevices::openPath(dir.file("volume"), err, false, false, asPartition.path());
    ASSERT_NE(partition, nullptr) << "error " << err;
    EXPECT_EQ(inquiry(*partition), syserr::NotSupported) << "refused: never sent";
    // Even as a refused partition, capacity is answered in full.
    expectCapacityOf64MiB(*partition);
}

TEST(HostDiskDevices, NumbersAndLettersFollowSysfsNameOrder) {
    TempDir sys;
    // Each fake device gets a removable flag and a size; the size defaults to 2048, which is
    // non-zero.
    auto entry = [&](const std::string& name, const std::string& removable = "0", const std::string& size = "2048") {
        std::filesystem::create_directories(sys.path() + name);
        sys.write(name + "/removable", removable + "\n");
        sys.write(name + "/size", size + "\n");
    };
    // Names are given out of order, so the expected lists show sorting by name; mmcblk0boot0,
    // loop0 and dm-0 are left out of both lists.
    for (const char* n : {"sdb", "sda", "nvme0n1", "vda", "hda", "mmcblk0", "mmcblk0boot0", "loop0", "dm-0"}) entry(n);
    entry("sdc", "1");
    entry("sr0", "1");
    entry("ram0");
    // nbd0 has size 0 and gets no drive letter; nbd1, with the default size, gets one.
    entry("nbd0", "0", "0");
    entry("nbd1");
    // The extra image is listed after every disk found in sysfs.
    HostDiskDevices d({"/images/extra.img"}, sys.path());
    EXPECT_EQ(d.physicalPaths(),
              (std::vector<std::string>{"/dev/hda", "/dev/mmcblk0", "/dev/nvme0n1", "/dev/sda", "/dev/sdb",
                                        "/dev/sdc", "/dev/vda", "/images/extra.img"}));
    // Letters start at D and follow name order: nbd1, ram0, sdc, sr0. The removable sdc is both a
    // physical path and drive F.
    EXPECT_EQ(d.logicalDrives(), (std::vector<char>{'D', 'E', 'F', 'G'}));
    EXPECT_EQ(d.driveType('D'), LogicalDriveType::Remote);   // nbd1 (nbd0 is not connected)
    EXPECT_EQ(d.driveType('E'), LogicalDriveType::RamDisk);  // ram0
    EXPECT_EQ(d.driveType('F'), LogicalDriveType::Removable); // sdc
    EXPECT_EQ(d.driveType('G'), LogicalDriveType::CdRom);    // sr0
    EXPECT_EQ(d.driveType('Z'), LogicalDriveType::NoRoot);
    uint32_t err = 0;
    // Physical numbers 0 to 7 exist, so 8 is one past the end and gives FileNotFound.
    EXPECT_EQ(d.openPhysical(8, err), nullptr);
    EXPECT_EQ(err, syserr::FileNotFound);
}

TEST(HostDiskDevices, ErrnoAndSenseTranslate) {
    // Several errno values share a code: EACCES and EPERM both give 5; ENXIO, ENODEV and ENOMEDIUM
    // give 55; ENOTTY and EOPNOTSUPP give 1.
    const std::pair<int, uint32_t> errnos[] = {{0, 0},           {EACCES, 5},   {EPERM, 5},     {EROFS, 19},
                                               {ENOENT, 2},      {ENXIO, 55},   {ENODEV, 55},   {ENOMEDIUM, 55},
                                               {EINVAL, 87},     {ENOTTY, 1},   {EOPNOTSUPP, 1}, {EIO, 1117},
                                               {ETIMEDOUT, 1460}, {ENOSPC, 27}, {ENODATA, 23}};
    for (auto [e, code] : errnos) EXPECT_EQ(HostDiskDevices::errorFromErrno(e), code) << e;
    // Builds 18-byte fixed-format sense (response code 70h) with the sense key in byte 2 and the
    // additional sense code in byte 12.
    auto fixed = [](uint8_t key, uint8_t asc) {
        std::vector<uint8_t> s(18, 0);
        s[0] = 0x70;
        s[2] = key;
        s[12] = asc;
        return HostDiskDevices::errorFromSense(s.data(), s.size());
    };
    EXPECT_EQ(fixed(0x03, 0x11), syserr::Crc) << "MEDIUM ERROR, unrecovered read error";
    EXPECT_EQ(fixed(0x05, 0x21), syserr::SectorNotFound) << "ILLEGAL REQUEST, LBA out of range";
    EXPECT_EQ(fixed(0x05, 0x20), syserr::InvalidFunction);
    EXPECT_EQ(fixed(0x02, 0x04), syserr::NotReady);
    EXPECT_EQ(fixed(0x07, 0x27), syserr::WriteProtect);
    EXPECT_EQ(fixed(0x0B, 0x00), syserr::IoDevice);
    // Descriptor-format sense (72h) carries the key in byte 1 and the code in byte 2; the same
    // medium error gives Crc here too.
    const uint8_t descriptor[8] = {0x72, 0x03, 0x11, 0x00};
    EXPECT_EQ(HostDiskDevices::errorFromSense(descriptor, 8), syserr::Crc);
}

// A failed read asked again for its sense stays failed whatever the second read brings: nothing
// (it went through), a recovered error, or the device's own reason, which then names the failure.
TEST(HostDiskDevices, AFailedReadStaysFailedWhateverItsSecondReadBrings) {
    // Sense key 01h is RECOVERED ERROR, which must not turn a failed read into a success.
    const uint8_t recovered[18] = {0x70, 0, 0x01};
    const struct {
        int err;
        uint32_t deviceError, expected;
    } cases[] = {
        {EIO, 0, syserr::IoDevice},
        {ENODATA, 0, syserr::Crc},
        {EIO, HostDiskDevices::errorFromSense(recovered, sizeof recovered), syserr::IoDevice},
        {EIO, syserr::Crc, syserr::Crc},
        {ENODATA, syserr::SectorNotFound, syserr::SectorNotFound},
        {0, 0, syserr::IoDevice},
    };
    // The errno alone gives IoDevice for EIO or 0 and Crc for ENODATA; a device error that names a
    // failure replaces it.
    for (const auto& c : cases)
        EXPECT_EQ(HostDiskDevices::failedReadError(c.err, c.deviceError), c.expected) << c.err << " " << c.deviceError;
}

TEST(HostDiskDevices, ANonGoodStatusWithoutSenseIsAFailureAndHugeCapacitiesSaturate) {
    ScsiRequest busy;
    busy.scsiStatus = 0x08; // BUSY
    EXPECT_EQ(HostDiskDevices::statusWithoutSense(busy), syserr::IoDevice);
    busy.scsiStatus = 0x18; // RESERVATION CONFLICT
    EXPECT_EQ(HostDiskDevices::statusWithoutSense(busy), syserr::IoDevice);
    ScsiRequest checked;
    checked.scsiStatus = 0x02;
    checked.senseLength = 18; // CHECK CONDITION with sense: the caller decodes it
    // CHECK CONDITION that comes with sense returns 0 here, leaving the decoding to the caller.
    EXPECT_EQ(HostDiskDevices::statusWithoutSense(checked), 0u);
    ScsiRequest good;
    EXPECT_EQ(HostDiskDevices::statusWithoutSense(good), 0u);

    uint8_t data[8] = {};
    ScsiRequest r;
    r.cdb[0] = 0x25;
    r.direction = ScsiRequest::Direction::In;
    r.data = data;
    r.dataLength = 8;
    // 3 << 41 bytes is 3 << 32 blocks of 512, so the last LBA needs more than 32 bits and the
    // 10-byte answer saturates to FFFFFFFFh.
    ASSERT_EQ(HostDiskDevices::readCapacityAnswer(r, uint64_t(3) << 41, 512), 0u); // 3 TiB
    EXPECT_EQ((std::vector<uint8_t>(data, data + 4)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}))
        << "beyond 32 bits the short form says: ask READ CAPACITY (16)";
}

TEST(HostDiskDevices, DriveCommandArgumentsCountSectorsNotRegisters) {
    TaskFile smartRead;
    smartRead.command = 0xB0;
    smartRead.features = 0xD0;
    smartRead.count = 1;
    smartRead.lbaLow = 1;
    // 512 bytes of data make a[3] one sector and add 512 bytes after the 4-byte header.
    auto a = HostDiskDevices::driveCmdArgs(smartRead, 512);
    ASSERT_EQ(a.size(), 4u + 512u);
    // a[0] is the command and a[2] the features register.
    EXPECT_EQ((std::vector<uint8_t>(a.begin(), a.begin() + 4)), (std::vector<uint8_t>{0xB0, 0x01, 0xD0, 0x01}));
    TaskFile identify;
    identify.command = 0xEC;
    identify.count = 0x55; // a count register that is not a data length
    a = HostDiskDevices::driveCmdArgs(identify, 512);
    EXPECT_EQ(a[1], 0x55) << "the count register of a non-SMART command";
    EXPECT_EQ(a[3], 1) << "one sector of data, whatever the count register says";
    TaskFile autosave;
    autosave.command = 0xB0;
    autosave.features = 0xD2;
    autosave.count = 0xF1;
    // A data length of 0 gives the header alone with a[3] = 0, whatever the count register holds.
    a = HostDiskDevices::driveCmdArgs(autosave, 0);
    EXPECT_EQ(a.size(), 4u) << "a count of F1h is not 241 sectors of data";
    EXPECT_EQ(a[3], 0);
}

TEST(HostDiskDevices, RegisterReadBackBecomesANonDataCommandWithItsReturnDescriptor) {
    ScsiRequest r;
    // 85h is ATA PASS-THROUGH (16); byte 1 is 1Fh, so protocol (bits 4-1) is 15 and extend (bit 0)
    // is 1, which is what marks a request for the registers.
    const uint8_t cdb[16] = {0x85, 0x1F, 0x0B, 0, 0xDA, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0};
    std::memcpy(r.cdb, cdb, 16);
    r.cdbLength = 16;
    r.direction = ScsiRequest::Direction::In;
    ASSERT_TRUE(HostDiskDevices::asksForAtaRegisters(r));
    // The protocol becomes 3: 3 << 1 | 1 = 07h. Byte 2 becomes 20h, and features (byte 4) and
    // command (byte 14) are left as they were.
    HostDiskDevices::toNonDataWithCheckCondition(r);
    EXPECT_EQ(r.cdb[1], 0x07) << "protocol 3 (non-data), extend kept";
    EXPECT_EQ(r.cdb[2], 0x20) << "CK_COND";
    EXPECT_EQ(r.cdb[4], 0xDA);
    EXPECT_EQ(r.cdb[14], 0xB0);
    EXPECT_EQ(r.direction, ScsiRequest::Direction::None);
    EXPECT_FALSE(HostDiskDevices::asksForAtaRegisters(r));

    // Descriptor sense: RECOVERED ERROR, ATA PASS THROUGH INFORMATION AVAILABLE, then a descriptor
    // of another kind before the ATA status return one.
    const uint8_t sense[] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x14, 0x00, 0x04, 1, 2, 3, 4,
                             0x09, 0x0C, 0x00, 0x00, 0, 0x00, 0, 0x00, 0, 0x2C, 0, 0xF4, 0xA0, 0x50};
    // Additional length 14h makes the descriptors bytes 8-27. The first, type 00h with length 4,
    // spans bytes 8-13; the 09h descriptor starts at byte 14 and spans 14 bytes, so regs[9] is
    // sense byte 23, regs[11] is byte 25 and regs[13] is byte 27.
    uint8_t regs[14] = {};
    ASSERT_TRUE(HostDiskDevices::ataReturnFromSense(sense, sizeof sense, regs));
    EXPECT_EQ(regs[9], 0x2C) << "LBA mid 2Ch: the threshold-exceeded answer of RETURN STATUS";
    EXPECT_EQ(regs[11], 0xF4);
    EXPECT_EQ(regs[13], 0x50);
    // With only 20 bytes, the 09h descriptor at byte 14 would need bytes up to 27, so it is
    // rejected.
    EXPECT_FALSE(HostDiskDevices::ataReturnFromSense(sense, 20, regs)) << "a descriptor cut short";
    const uint8_t fixedSense[18] = {0x70, 0, 0x05};
    // Fixed-format sense has no descriptors to search.
    EXPECT_FALSE(HostDiskDevices::ataReturnFromSense(fixedSense, 18, regs));

    ScsiRequest rw;
    // false gives READ (16), opcode 88h: the LBA goes big-endian into bytes 2-9 and the block
    // count 8 into bytes 10-13.
    HostDiskDevices::readWrite16(rw, 0x0102030405ull, 8, false);
    EXPECT_EQ((std::vector<uint8_t>(rw.cdb, rw.cdb + 16)),
              (std::vector<uint8_t>{0x88, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0, 0, 0, 8, 0, 0}));
}

TEST(HostDiskDevices, ADiskIsInUseWhenAPartitionIsMountedSwappedOrHeld) {
    TempDir sys;
    // Builds a disk folder with its dev number and an empty holders folder, and each partition as
    // a subfolder holding dev, partition and holders.
    auto make = [&](const std::string& disk, const std::string& dev, std::vector<std::pair<std::string, std::string>> parts) {
        std::filesystem::create_directories(sys.path() + disk + "/holders");
        sys.write(disk + "/dev", dev + "\n");
        for (auto& [name, number] : parts) {
            std::filesystem::create_directories(sys.path() + disk + "/" + name + "/holders");
            sys.write(disk + "/" + name + "/dev", number + "\n");
            sys.write(disk + "/" + name + "/partition", "1\n");
        }
    };
    make("sda", "8:0", {{"sda1", "8:1"}, {"sda2", "8:2"}});
    make("sdb", "8:16", {{"sdb1", "8:17"}});
    make("sdc", "8:32", {});
    // Only 8:2, sda2's number, is mounted; the proc line has no disk number.
    const std::string mountinfo = "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                                  "23 22 0:21 / /proc rw - proc proc rw\n";
    // The swap line names sdb1 by its /dev path.
    const std::string swaps = "Filename\tType\tSize\tUsed\tPriority\n/dev/sdb1 partition 1048572 0 -2\n";
    EXPECT_TRUE(HostDiskDevices::diskInUse(sys.path() + "sda", mountinfo, swaps)) << "its partition is the root";
    EXPECT_TRUE(HostDiskDevices::diskInUse(sys.path() + "sdb", mountinfo, swaps)) << "its partition is swap";
    EXPECT_FALSE(HostDiskDevices::diskInUse(sys.path() + "sdc", mountinfo, swaps));
    // A non-empty holders folder makes the disk in use even with nothing mounted or swapped.
    std::filesystem::create_directories(sys.path() + "sdc/holders/md0"); // part of a RAID
    EXPECT_TRUE(HostDiskDevices::diskInUse(sys.path() + "sdc", mountinfo, swaps));
}

// What a drive is comes from the kernel's own facts about it: an NVMe namespace or a virtio disk
// reports 64 heads and 32 sectors per track, and is no CD for it.
TEST(HostDiskDevices, DrivesAreTypedFromWhatSysfsSaysOfThem) {
    TempDir sys;
    const std::string scsi = "pci0/ata1/host0/target0:0:0/0:0:0:0";
    // The kind is read from device/type, removable and queue/rotational; partitions take the kind
    // of their disk.
    addBlockDevice(sys, "8:0", scsi, "sda", {"dev", "device/type=0", "removable=0", "queue/rotational=1"});
    addBlockDevice(sys, "8:1", scsi + "/block/sda", "sda1", {"dev", "partition"});
    addBlockDevice(sys, "8:16", "pci0/ata2/host1/target1:0:0/1:0:0:0", "sdb",
                   {"dev", "device/type=0", "removable=0", "queue/rotational=0"});
    addBlockDevice(sys, "8:32", "pci0/usb1/host2/target2:0:0/2:0:0:0", "sdc",
                   {"dev", "device/type=0", "removable=1", "queue/rotational=1"});
    addBlockDevice(sys, "11:0", "pci0/ata3/host3/target3:0:0/3:0:0:0", "sr0",
                   {"dev", "device/type=5", "removable=1", "queue/rotational=1"});
    addBlockDevice(sys, "259:0", "pci0/0000:00:04.0/nvme/nvme0", "nvme0n1",
                   {"dev", "removable=0", "queue/rotational=0"});
    addBlockDevice(sys, "259:1", "pci0/0000:00:04.0/nvme/nvme0/block/nvme0n1", "nvme0n1p1", {"dev", "partition"});
    addBlockDevice(sys, "254:0", "pci0/0000:00:05.0/virtio1", "vda", {"dev", "removable=0", "queue/rotational=1"});
    // sdd sits under a virtio folder but is a SCSI disk, so a virtio parent alone does not make a
    // drive Virtual.
    addBlockDevice(sys, "8:48", "pci0/0000:00:06.0/virtio2/host4/target4:0:0/4:0:0:0", "sdd",
                   {"dev", "device/type=0", "removable=0", "queue/rotational=1"});
    addBlockDevice(sys, "253:0", "virtual", "dm-0", {"dev", "dm/", "queue/rotational=1"});
    addBlockDevice(sys, "7:0", "virtual", "loop0", {"dev", "queue/rotational=1"});
    // fd0 has no device/type, only a removable flag, and is typed Floppy, not Removable.
    addBlockDevice(sys, "2:0", "platform/floppy.0", "fd0", {"dev", "removable=1"});
    const struct {
        unsigned major, minor;
        DriveKind kind;
        const char* what;
    } cases[] = {
        {8, 0, DriveKind::HardDisk, "a spinning SATA disk"},
        {8, 1, DriveKind::HardDisk, "its partition, as its disk"},
        {8, 16, DriveKind::SolidState, "a SATA SSD"},
        {8, 32, DriveKind::Removable, "a USB stick"},
        {11, 0, DriveKind::Optical, "an optical drive"},
        {259, 0, DriveKind::Nvme, "an NVMe namespace"},
        {259, 1, DriveKind::Nvme, "a partition of it"},
        {254, 0, DriveKind::Virtual, "a virtio disk"},
        {8, 48, DriveKind::HardDisk, "a SCSI disk on a virtio SCSI host"},
        {253, 0, DriveKind::Virtual, "a device-mapper volume"},
        {7, 0, DriveKind::Virtual, "a loop device"},
        {2, 0, DriveKind::Floppy, "a floppy drive"},
        {8, 64, DriveKind::Unknown, "a device sysfs does not know"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostDiskDevices::driveKind(sys.path(), c.major, c.minor), c.kind) << c.what;

    // An image file is a virtual disk whatever geometry it is given.
    TempDir dir;
    uint32_t err = 0;
    // Opening an image reports the Virtual kind in its geometry.
    auto image = HostDiskDevices::openPath(makeImage(dir, "disk.img"), err);
    ASSERT_NE(image, nullptr);
    DiskGeometry g;
    ASSERT_EQ(image->geometry(g), 0u);
    EXPECT_EQ(g.kind, DriveKind::Virtual);
}

// A disk deleted under an open handle (its sysfs folder removed) or taken offline for good is
// gone; a running one, or a file, is not.
TEST(HostDiskDevices, ADeviceIsGoneWhenItsSysfsFolderOrItsScsiDeviceIs) {
    TempDir sys;
    // Each disk's scsi device state decides: running and blocked are kept, while offline,
    // transport-offline and cancel count as gone.
    addBlockDevice(sys, "8:0", "host0/target0:0:0/0:0:0:0", "sda", {"dev", "device/state=running"});
    addBlockDevice(sys, "8:16", "host0/target0:0:1/0:0:1:0", "sdb", {"dev", "device/state=offline"});
    addBlockDevice(sys, "8:32", "host0/target0:0:2/0:0:2:0", "sdc", {"dev", "device/state=transport-offline"});
    addBlockDevice(sys, "8:48", "host0/target0:0:3/0:0:3:0", "sdd", {"dev", "device/state=blocked"});
    addBlockDevice(sys, "8:64", "host0/target0:0:4/0:0:4:0", "sde", {"dev", "device/state=cancel"});
    // The paths passed end at each disk's own folder under block/, not at the dev/block links.
    const std::string block = sys.path() + "devices/host0/";
    EXPECT_FALSE(HostDiskDevices::deviceGone(block + "target0:0:0/0:0:0:0/block/sda"));
    EXPECT_TRUE(HostDiskDevices::deviceGone(block + "target0:0:1/0:0:1:0/block/sdb"));
    EXPECT_TRUE(HostDiskDevices::deviceGone(block + "target0:0:2/0:0:2:0/block/sdc"));
    EXPECT_FALSE(HostDiskDevices::deviceGone(block + "target0:0:3/0:0:3:0/block/sdd")) << "held while recovering";
    EXPECT_TRUE(HostDiskDevices::deviceGone(block + "target0:0:4/0:0:4:0/block/sde")) << "being removed";
    // Removing the target folder deletes sda's folder and its state file, which counts as gone.
    std::filesystem::remove_all(block + "target0:0:0");
    EXPECT_TRUE(HostDiskDevices::deviceGone(block + "target0:0:0/0:0:0:0/block/sda")) << "deleted";
    EXPECT_FALSE(HostDiskDevices::deviceGone("")) << "a file has no sysfs folder";
}

// `--device /dev/sda` on a machine whose sysfs lists sda, or an image named twice (once by a
// link), gives one drive, found by any of its names.
TEST(HostDiskDevices, ADeviceNamedAgainIsListedOnce) {
    TempDir sys, dir;
    for (const char* n : {"sda", "sdb"}) {
        std::filesystem::create_directories(sys.path() + n);
        sys.write(std::string(n) + "/removable", "0\n");
    }
    const std::string image = makeImage(dir, "disk.img");
    std::filesystem::create_symlink(image, dir.file("link.img"));
    // Two entries name sysfs disks and two name one image, once through a link.
    HostDiskDevices d({"/dev/sda", image, dir.file("link.img"), "/dev/sdb"}, sys.path());
    // Sysfs disks come first, then the image once; the repeated /dev/sda and the link add no
    // entries.
    EXPECT_EQ(d.physicalPaths(), (std::vector<std::string>{"/dev/sda", "/dev/sdb", image}));
    EXPECT_EQ(d.numberOf("/dev/sda"), 0);
    // The link resolves to the image's place, number 2; a path that is in no entry gives -1.
    EXPECT_EQ(d.numberOf(dir.file("link.img")), 2);
    EXPECT_EQ(d.numberOf(dir.file("missing.img")), -1);
}

// HDIO_DRIVE_TASK writes the registers back only when the kernel got them from the drive; a kernel
// that did not leaves the block as sent, whose LBA mid and high (4Fh C2h) read as "SMART good".
TEST(HostDiskDevices, TaskRegistersAreTakenOnlyWhenTheKernelWroteThemBack) {
    // The seven values fill, in order, features, count, LBA low, LBA mid, LBA high, device and
    // command, as the pass-through CDB below shows.
    const TaskFile returnStatus = TaskFile::of(0xDA, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0);
    TaskFile regs = returnStatus;
    // Byte order of the task block: command or status, features or error, count, LBA low, mid,
    // high, device; this block equals the registers as sent.
    const uint8_t asSent[7] = {0xB0, 0xDA, 0, 0, 0x4F, 0xC2, 0xA0};
    EXPECT_FALSE(HostDiskDevices::taskRegistersReturned(asSent, regs));
    EXPECT_EQ(regs.status, 0) << "nothing taken from a block the kernel left alone";
    // Status 50h stands where the command was, so the block is taken: byte 4 goes to lbaMid and
    // byte 5 to lbaHigh.
    const uint8_t answered[7] = {0x50, 0x00, 0, 0, 0xF4, 0x2C, 0xA0};
    ASSERT_TRUE(HostDiskDevices::taskRegistersReturned(answered, regs));
    EXPECT_EQ(regs.status, 0x50);
    EXPECT_EQ(regs.lbaMid, 0xF4) << "the threshold-exceeded answer";
    EXPECT_EQ(regs.lbaHigh, 0x2C);

    // The route that returns them: the same command through SAT, non-data with CK_COND.
    ScsiRequest r;
    // Byte 1 of 06h is protocol 3 with extend 0, and byte 2 of 20h is CK_COND. Features go in byte
    // 4, LBA mid and high in bytes 10 and 12, device in 13 and command in 14.
    HostDiskDevices::nonDataWithRegisters(r, returnStatus);
    EXPECT_EQ((std::vector<uint8_t>(r.cdb, r.cdb + 16)),
              (std::vector<uint8_t>{0x85, 0x06, 0x20, 0, 0xDA, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}));
    EXPECT_EQ(r.cdbLength, 16);
    EXPECT_EQ(r.direction, ScsiRequest::Direction::None);
    const uint8_t descriptor[14] = {0x09, 0x0C, 0x00, 0x00, 0, 0x00, 0, 0x00, 0, 0xF4, 0, 0x2C, 0xA0, 0x50};
    TaskFile back = returnStatus;
    // Descriptor bytes 9, 11, 12 and 13 give lbaMid, lbaHigh, device and status; device is A0h
    // both before and after, so only the other three show a change.
    HostDiskDevices::registersFromReturn(descriptor, back);
    EXPECT_EQ(back.lbaMid, 0xF4);
    EXPECT_EQ(back.lbaHigh, 0x2C);
    EXPECT_EQ(back.status, 0x50);
    EXPECT_EQ(back.device, 0xA0);
}
