/*
 * Checks how the passport reader turns a 512-byte identify block into the passport page, session
 * limits, status-bar panes, log lines and the capacity-dependent form fields. The block can come
 * from a simulated PIO drive, an API device or a BIN file. The fixture loads settings and sets the
 * NT family flag before recomputing timeouts. Tests then either press form buttons as a user would
 * or call buildPassport and readPassport directly. Synthetic blocks start from a valid base block
 * that each test alters in one place, so each assertion traces back to a single word. Formatting
 * and decoding helpers are also tested on their own, without a form.
 */
#include "info/IdentifyDecode.h"
#include "info/PassportReader.h"
#include "info/PassportReport.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sys/stat.h>
#include <sstream>

using namespace korvane;
using info::PassportReport;
using testsupport::TestApp;

namespace {

// Joins a file name onto the KORVANE_TEST_DATA directory with a slash.
std::string dataPath(const std::string& name) { return std::string(KORVANE_TEST_DATA) + "/" + name; }

struct Passport : ::testing::Test {
    TestApp t;
    shell::App& app = *t.app;
    info::DrivePassport& p = app.passport;
    form::ListView& psp = app.form.standard.passport.Psp;

    // Settings are loaded and ntFamily is set before recomputeTimeouts, so the recomputed timeouts
    // are based on both.
    Passport() {
        app.settings.loadSettings();
        app.session.ntFamily = true;
        app.clockControls.recomputeTimeouts();
    }
    // Looks a label up in column 1 and returns the chosen column, where 2 is the value and 3 the
    // comment. A missing label yields "<no row label>", which hasRow recognises by its prefix.
    std::string row(const std::string& label, size_t column = 2) {
        for (size_t r = 0; r < psp.rowCount(); ++r)
            if (psp.cell(r, 1) == label) return psp.cell(r, column);
        return "<no row " + label + ">";
    }
    bool hasRow(const std::string& label) { return row(label).rfind("<no row", 0) != 0; }
    // Writes the bytes as block.bin and builds a passport from that file. As the tests below show,
    // the result is the last LBA (capacity minus one), 0 when LBA is unsupported, or -1 on
    // failure.
    int64_t openBin(const std::vector<uint8_t>& bytes) {
        t.dir.write("block.bin", std::string(bytes.begin(), bytes.end()));
        return app.passportReader.buildPassport(true, t.dir.file("block.bin"));
    }
    // Switches the session to API access on this device number and drive letter without touching
    // the form, so the next readPassport takes the API route.
    void useApi(uint8_t number, char letter = 'C') {
        app.session.accessMode = access::AccessMode::Api;
        app.session.apiDeviceNumber = number;
        app.session.apiDriveLetter = letter;
    }
    // The base block sets model, serial and firmware, plus words 1, 3 and 6, whose product
    // 1000*16*63 = 1008000 is the CHS fallback. It also sets word 49, which marks LBA support, and
    // dword 60, which holds that same 1008000 as LBA capacity. fill runs last so it can override
    // any of these.
    static std::vector<uint8_t> block(const std::function<void(platform::IdentifyBlock&)>& fill) {
        platform::IdentifyBlock b;
        b.setString(27, 20, "TEST MODEL");
        b.setString(10, 10, "SN1");
        b.setString(23, 4, "FW1");
        b.setWord(1, 1000);
        b.setWord(3, 16);
        b.setWord(6, 63);
        b.setWord(49, 0x0200);
        b.setDword(60, 1008000);
        fill(b);
        std::vector<uint8_t> bytes(512);
        b.toBytes(bytes.data());
        return bytes;
    }
};

} // namespace

// Reads MANIFEST.tsv, skipping the header, with columns name, source, model and sectors. Each
// drive's block is opened through the open-BIN button after its file name is queued in the fake
// dialog. For a drive of n sectors, the end-LBA field must read n-1 and the session max LBA must
// be n.
TEST_F(Passport, EveryRealDriveBlockDecodesThroughOpenBin) {
    std::ifstream manifest(dataPath("real-drives/MANIFEST.tsv"));
    std::string line;
    std::getline(manifest, line); // header
    int drives = 0;
    while (std::getline(manifest, line)) {
        std::istringstream cols(line);
        std::string name, source, model, sectors;
        std::getline(cols, name, '\t');
        std::getline(cols, source, '\t');
        std::getline(cols, model, '\t');
        std::getline(cols, sectors, '\t');
        SCOPED_TRACE(name);
        std::string file = dataPath("real-drives/" + name + ".identify.bin");
        t.dialogs.fileNames.push_back(file);
        app.form.standard.passport.RzBitBtn4.click();
        uint64_t n = std::stoull(sectors);
        EXPECT_EQ(app.form.tests.EndLbaEdit.text(), std::to_string(n - 1));
        EXPECT_EQ(p.Model, model);
        EXPECT_EQ(app.session.maxLba.load(), n);
        EXPECT_EQ(row("Model:"), model);
        EXPECT_EQ(row("Disk size:"), sectors + " LBAs");
        EXPECT_EQ(row("Disk size:", 3), PassportReport::formatSize(512, n));
        EXPECT_EQ(app.form.HdPanel.pane(0), "File: " + model);
        EXPECT_EQ(t.lastMessage(), "Passport shown from file " + file + ", not read from the selected drive");
        EXPECT_EQ(p.FamilyCode, PassportReport::familyCode(model, p.RotationRate));
        // A rotation rate of 1, the ATA value for non-rotating media, always lands in family 15.
        if (p.RotationRate == 1) {
            EXPECT_EQ(p.FamilyCode, 15);
        }
        ++drives;
    }
    // Every manifest row must have been checked, 35 in all, so a read that stops early fails here.
    EXPECT_EQ(drives, 35);
    EXPECT_EQ(t.dialogs.fileRequests.front().title, "Open BIN file of passport");
}

TEST_F(Passport, KeyRowsOfChosenRealDrives) {
    struct Case {
        const char* file;
        uint8_t family;
        const char* support;
        const char* supportComment;
        const char* security;
        const char* sector;
    };
    // A null field means that row is not checked for that drive.
    const Case cases[] = {
        {"Hitachi_HDS721010CLA632", 2, "LBA, DLM, DCO, DMA", "UDMA-6", "OFF, Frozen", "Logic 512 bytes"},
        {"WDC_WD20EARS-00MVWB0", 5, "LBA, HPA, AAM, DLM, DCO, DMA", "UDMA-6", "OFF", "Logic 512 bytes"},
        {"Samsung_SSD_860_EVO_500GB", 15, nullptr, "UDMA-6", nullptr, nullptr},
        {"IBM_IC25N020ATCS04-0", 2, nullptr, "UDMA-5", nullptr, nullptr},
        {"Maxtor_6Y120P0", 3, "LBA, HPA, AAM, APM, DLM, DCO, DMA", "UDMA-6", "OFF", nullptr},
        {"ST320410A--3.39", 4, nullptr, "UDMA-5", nullptr, nullptr},
        {"TOSHIBA_MK1651GSY--38IGT0G5T", 6, nullptr, nullptr, nullptr, nullptr},
        {"SAMSUNG_HD501LJ--CR100-12", 8, nullptr, nullptr, nullptr, nullptr},
        {"FUJITSU_MHY2250BH--0085000B", 1, nullptr, nullptr, nullptr, nullptr},
    };
    // All blocks are read into the same app, so each case also shows that a new block replaces the
    // previous drive's rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_GE(app.passportReader.buildPassport(true, dataPath(std::string("real-drives/") + c.file + ".identify.bin")), 0);
        EXPECT_EQ(p.FamilyCode, c.family);
        if (c.support) {
            EXPECT_EQ(row("Support:"), c.support);
        }
        if (c.supportComment) {
            EXPECT_EQ(row("Support:", 3), c.supportComment);
        }
        if (c.security) {
            EXPECT_EQ(row("Security:"), c.security);
        }
        if (c.sector) {
            EXPECT_EQ(row("Sector:"), c.sector);
        }
    }
}

// Ports 0x170 and 0x376 reach the secondary channel's simulated drive. The button press logs
// readiness, then the one-line identity, and fills the page.
TEST_F(Passport, PioPassportOfTheSecondaryMaster) {
    t.usePio(0x170, 0x376);
    app.form.commands.PasspBtn.click();
    auto m = t.messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], "Get passport... OK");
    EXPECT_EQ(m.back(), "Model: FUJITSU MPG3204AT E; Capacity: 40031712 LBAs; SN: VH05T3A27BNK; FW: 82C5");
    EXPECT_EQ(psp.columns()[2].caption, "             Drive passport:");
    EXPECT_EQ(row("Support:"), "LBA, HPA, AAM, DMA");
    EXPECT_EQ(row("CACHE:"), "2048k; L/A=ON; Wr=ON; ");
    EXPECT_EQ(row("AAM val:", 3), "Maximum");
    EXPECT_EQ(app.form.standard.seek.AAMLed.caption(), "MAX");
    EXPECT_FALSE(app.form.log.biglbaChk.enabled()) << "a 28-bit drive";
    EXPECT_FALSE(hasRow("ATA-8:")) << "PATA without SCT";
    EXPECT_EQ(app.form.HdPanel.pane(1), "SN: VH05T3A27BNK");
    // 40031712 sectors of 512 bytes is 20496236544 bytes, which the pane shows as 20 Gb.
    EXPECT_EQ(app.form.HdPanel.pane(3), "40031712 LBA (20 Gb)");
    EXPECT_EQ(app.form.tests.EndLbaEdit.text(), "40031711");
    EXPECT_EQ(app.form.standard.seek.SeekEndLbaEdit.text(), "40031711");
    EXPECT_TRUE(p.PassportTaken);
    EXPECT_EQ(p.FamilyCode, 14) << "the MPG series";
    // The HPA step is the capacity divided by 400: 40031712 / 400 = 100079 after integer division.
    EXPECT_EQ(app.hpa.HpaStep, 40031712 / 400);
    EXPECT_EQ(app.form.advanced.partitions.PartBtn.caption(), "View part data");
    EXPECT_EQ(app.form.advanced.sector.HexeditInMax, 40031711);
    // The BIN file holds the raw block.
    std::string bin = t.dir.read("LOGS/Passp_FUJITSU MPG3204AT E_VH05T3A27BNK.bin");
    ASSERT_EQ(bin.size(), 512u);
    uint8_t raw[512];
    t.drive(0x170).identify().toBytes(raw);
    EXPECT_EQ(bin, std::string(reinterpret_cast<char*>(raw), 512));
}

// A repeated read of the same drive keeps the user's field edits and writes no new BIN. LOGS is
// emptied in between, so the exists check proves nothing was written a second time.
TEST_F(Passport, TheSameDriveAgainLogsNothingNewAndKeepsTheFields) {
    t.usePio(0x1F0, 0x3F6);
    ASSERT_TRUE(app.passportReader.readPassport(true, true));
    EXPECT_EQ(app.session.lba48, true) << "the 48 bit box was checked by the passport";
    app.form.tests.EndLbaEdit.setText("5");
    std::filesystem::remove_all(t.dir.file("LOGS"));
    std::filesystem::create_directories(t.dir.file("LOGS"));
    size_t rows = app.form.log.StringLog.rowCount();
    ASSERT_TRUE(app.passportReader.readPassport(true, true));
    EXPECT_EQ(app.form.tests.EndLbaEdit.text(), "5");
    EXPECT_FALSE(t.dir.exists("LOGS/Passp_Hitachi HDS721050CLA362_JP1570FR1ZWP7K.bin"));
    auto m = t.messages();
    EXPECT_EQ(m.size(), rows + 1) << "only the readiness line, no identity line";
    // A button press refreshes: the identity line comes back.
    app.form.commands.PasspBtn.click();
    EXPECT_EQ(t.lastMessage().rfind("Model: Hitachi", 0), 0u);
    // After the refresh the end-LBA field is set again to capacity minus one, replacing the user's
    // "5".
    EXPECT_EQ(app.form.tests.EndLbaEdit.text(), "975999999");
}

TEST_F(Passport, PioFailuresNameTheirCause) {
    // A separate TestApp built with "empty" is used. Its failed read names a drive error in both
    // the log and the first status pane.
    TestApp empty("empty");
    empty.app->clockControls.recomputeTimeouts();
    empty.usePio(0x170, 0x376);
    EXPECT_FALSE(empty.app->passportReader.readPassport(true, true));
    EXPECT_EQ(empty.lastMessage(), "Get drive passport: Drive error!");
    EXPECT_EQ(empty.app->form.HdPanel.pane(0), "Passport error!");

    // A channel whose echo fails right after the readiness check: the passport's own probe.
    t.usePio(0x170, 0x376);
    t.drive(0x170).faults.echoWorksFor = 2; // the readiness check's two read-backs
    EXPECT_FALSE(app.passportReader.readPassport(true, true));
    EXPECT_EQ(t.lastMessage(), "Get drive passport: Port error!");
    // Calling buildPassport directly also returns -1, here from the readiness check's failing
    // echo.
    EXPECT_EQ(app.passportReader.buildPassport(false, {}), -1) << "a failing echo in the readiness check";
}

// Cases run one after another on the same app, so each read must replace the caption, background
// colour and SCSI/USB flags left by the case before. The loop ends on device 8, whose state the
// checks after it read.
TEST_F(Passport, ApiRoutesInOrder) {
    struct Case {
        uint8_t number;
        char letter;
        const char* caption;
        form::Colour background;
        bool scsi, usb;
        const char* features;
    };
    const Case cases[] = {
        {0, 'C', "       Drive ATA passport:", 0xF0FFF0, false, false, nullptr},
        {5, 'C', "      Passport from USB:", 0xE0E9FE, false, true, nullptr},
        {6, 'C', "    SCSI  Drive passport:", 0xFEFFE1, true, false, "Non ATA, HDD"},
        {255, 'E', "    SCSI  Drive passport:", 0xFEFFE1, true, false, "Non ATA, Removable"},
        {8, 'C', "    SCSI  Drive passport:", 0xFEFFE1, true, false, "Non ATA, HDD, Virtual"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.number));
        useApi(c.number, c.letter);
        ASSERT_TRUE(app.passportReader.readPassport(true, true));
        EXPECT_EQ(psp.columns()[2].caption, c.caption);
        EXPECT_EQ(psp.colour(), c.background);
        EXPECT_EQ(p.ScsiPassport, c.scsi);
        EXPECT_EQ(p.UsbMode, c.usb);
        if (c.features) {
            EXPECT_EQ(row("Features:"), c.features);
        }
    }
    EXPECT_EQ(p.Model, "Unknown non ATA drive") << "the virtual disk answers no INQUIRY";
    EXPECT_EQ(app.form.standard.passport.VirtualLabel.caption(), "Virtual");
    // Reading device 5 switches the label from Virtual to USB drive.
    useApi(5);
    app.passportReader.readPassport(true, true);
    EXPECT_EQ(app.form.standard.passport.VirtualLabel.caption(), "USB drive");

    useApi(0);
    // With OnlyScsiPassChk set, even the ATA device 0 is read through the SCSI route.
    app.form.setup.presets.OnlyScsiPassChk.setChecked(true);
    ASSERT_TRUE(app.passportReader.readPassport(true, true));
    EXPECT_TRUE(p.ScsiPassport) << "a SATA drive still gets a SCSI passport";
    // INQUIRY through the SAT layer: forty characters from byte 8 (vendor "ATA", product, more).
    EXPECT_EQ(t.lastMessage(), "Model: ATA     Hitachi HDS72105A3MAJP1570FR1ZWP; Capacity: 976000000 LBAs")
        << "the SCSI identity line";
}

// Word 117 = 4096 gives 8192 bytes per sector, twice the word value, and 1048576 / 8192 = 128
// sectors per MiB. The return of 1007999 comes from the unchanged dword 60.
TEST_F(Passport, SectorSizeChsFallbackAndNoLba) {
    EXPECT_EQ(openBin(block([](auto& b) { b.setWord(117, 4096); })), 1008000 - 1);
    EXPECT_EQ(app.session.bytesPerSector, 8192u);
    EXPECT_EQ(app.session.sectorsPerMiB, 128u);

    // With dword 60 zero, the capacity falls back to 1000*16*63 = 1008000, which is returned as
    // 1007999.
    EXPECT_EQ(openBin(block([](auto& b) { b.setDword(60, 0); })), 1000 * 16 * 63 - 1) << "CHS product";

    // Clearing word 49 drops LBA: the return is 0, max LBA is 0, and Support lists only CHS and
    // PIO.
    EXPECT_EQ(openBin(block([](auto& b) { b.setWord(49, 0); })), 0);
    EXPECT_EQ(row("Disk size:"), "LBA not supported");
    EXPECT_EQ(app.session.maxLba.load(), 0u);
    EXPECT_EQ(row("Support:"), "CHS, PIO");

    // Word 106 = 0x6003 gives a 4096-byte physical sector, while 0x60FF falls back to the logical
    // 512.
    openBin(block([](auto& b) { b.setWord(106, 0x6003); }));
    EXPECT_EQ(p.PhysicalSectorSize, 4096u);
    EXPECT_EQ(row("Sector:", 3), "Phys 4096");
    openBin(block([](auto& b) { b.setWord(106, 0x60FF); }));
    EXPECT_EQ(p.PhysicalSectorSize, 512u) << "an exponent beyond range gives the logical size";
}

// A 511-byte file is refused by its length and a missing file by the failed open. Both return -1
// and log the reason.
TEST_F(Passport, BadFilesAndGarbageBlocks) {
    t.dir.write("short.bin", std::string(511, 'x'));
    EXPECT_EQ(app.passportReader.buildPassport(true, t.dir.file("short.bin")), -1);
    EXPECT_EQ(t.lastMessage(), "Error! Incorrect length of file");
    EXPECT_EQ(app.passportReader.buildPassport(true, t.dir.file("missing.bin")), -1);
    EXPECT_EQ(t.lastMessage().rfind("Error! Cannot open file", 0), 0u);

    // Bytes past the first 512 are ignored, so the padded file decodes as the base block.
    std::vector<uint8_t> longer = block([](auto&) {});
    longer.resize(600, 0xEE);
    EXPECT_EQ(openBin(longer), 1008000 - 1) << "a longer file: its first 512 bytes";

    // An all-0xFF block and a varied byte pattern must decode without a fatal failure and still
    // fill the page. With all 0xFF, word 117 is 65535, so bytes per sector is 2*65535 = 131070.
    EXPECT_NO_FATAL_FAILURE(openBin(std::vector<uint8_t>(512, 0xFF)));
    EXPECT_EQ(p.Model, " ") << "every byte above 7Ah is a space; an empty string is one space";
    EXPECT_EQ(app.session.bytesPerSector, 131070u) << "word 117 = FFFFh";
    EXPECT_GT(app.session.sectorsPerMiB, 0u);
    std::vector<uint8_t> garbage(512);
    for (size_t i = 0; i < 512; ++i) garbage[i] = uint8_t(i * 131 + 7);
    EXPECT_NO_FATAL_FAILURE(openBin(garbage));
    EXPECT_GE(psp.rowCount(), 10u);
}

// The LBA48 value of 2^63 is rejected, so the 28-bit capacity 240121728 is taken and returned as
// 240121727. A warning names the claimed count.
TEST_F(Passport, ImpossibleCapacitiesAreSaidAndNeverOverflow) {
    // 2^63 sectors in words 100-103: more than 48-bit addressing can reach.
    EXPECT_EQ(app.passportReader.buildPassport(true, dataPath("bad-input/passport_lba48_2p63.bin")), 240121728 - 1)
        << "the 28-bit capacity stands in";
    auto m = t.messages();
    EXPECT_NE(std::find(m.begin(), m.end(), "Warning! Impossible capacity in the passport: 9223372036854775808 LBAs"),
              m.end());
    EXPECT_EQ(app.session.maxLba, 240121728u);
    // The second file yields no usable capacity at all, so the result is -1 with a warning that
    // says so.
    EXPECT_EQ(app.passportReader.buildPassport(true, dataPath("bad-input/passport_min_2p63.bin")), -1);
    EXPECT_EQ(t.lastMessage(), "Warning! The passport gives no capacity") << "a failure that says why";
    // The smallest int64 must still format, with a leading minus.
    EXPECT_EQ(PassportReport::formatSizeShort(INT64_MIN, 512, 2048).front(), '-');
}

// Device 8 answers no INQUIRY, so firmware and serial must fall back to "unknown" rather than keep
// device 7's values.
TEST_F(Passport, AFailedInquiryKeepsNothingOfThePreviousDevice) {
    useApi(7);
    ASSERT_TRUE(app.passportReader.readPassport(true, true));
    std::string firmware7 = p.Firmware;
    useApi(8); // answers no INQUIRY
    ASSERT_TRUE(app.passportReader.readPassport(true, true));
    EXPECT_EQ(p.Firmware, "unknown") << "not device 7's " << firmware7;
    EXPECT_EQ(p.Serial, "unknown");
}

// The copy's column widths are 10, 1, 27 and 9, as the menu test shows. The first value is wider
// than 27 and the second fills it exactly. In both, the copied text must keep a blank between
// value and comment.
TEST_F(Passport, AValueAsWideAsItsColumnKeepsABlankBeforeItsComment) {
    psp.clear();
    psp.addRow({"", "Support:", "LBA, 48bit, HPA, AAM, APM, DMA", "UDMA-6"});
    psp.addRow({"", "Model:", "exactly twenty-seven chars.", "note"});
    std::string text = app.passportReport.copyAllText();
    EXPECT_NE(text.find("DMA UDMA-6"), std::string::npos) << text;
    EXPECT_NE(text.find("chars. note"), std::string::npos) << text;
}

// A successful read publishes the passport once to each subscriber, and the form groups' own
// reactions run as well. A failed read publishes nothing, so the list stays at one entry.
TEST_F(Passport, ANewPassportIsPublishedOnceToEverySubscriber) {
    std::vector<std::string> seen;
    app.passportSubscribers.subscribe([&](const info::DrivePassport& d) { seen.push_back(d.Model); });
    t.usePio(0x170, 0x376);
    ASSERT_TRUE(app.passportReader.readPassport(true, true));
    EXPECT_EQ(seen, (std::vector<std::string>{"FUJITSU MPG3204AT E"}));
    EXPECT_EQ(app.form.advanced.partitions.PartBtn.caption(), "View part data") << "the groups' own reactions ran";
    EXPECT_TRUE(app.form.advanced.sector.HexeditIn.enabled());
    t.usePio(0x1F0, 0x3F6); // the primary master has no slave: a failed read publishes nothing
    app.session.deviceSelectBit = 0x10;
    app.passportReader.readPassport(true, true);
    EXPECT_EQ(seen.size(), 1u);
}

// decodeIdentify needs only an IdentifyBlock and returns model, rotation rate, LBA48 support,
// capacity and bytes per sector. For a rejected capacity it keeps the claim in claimedCapacity and
// sets capacity to 0.
TEST(IdentifyDecode, ABlockDecodesToItsFactsWithNoFormInSight) {
    std::ifstream in(dataPath("Samsung_SSD_860_EVO_500GB.identify.bin"), std::ios::binary);
    uint8_t bytes[512] = {};
    in.read(reinterpret_cast<char*>(bytes), 512);
    ASSERT_EQ(in.gcount(), 512);
    info::IdentifyFacts f = info::decodeIdentify(platform::IdentifyBlock::fromBytes(bytes));
    EXPECT_EQ(f.passport.Model, "Samsung SSD 860 EVO 500GB");
    EXPECT_EQ(f.passport.RotationRate, 1) << "an SSD";
    EXPECT_TRUE(f.passport.Lba48Supported);
    EXPECT_EQ(f.capacity, 976773168u);
    EXPECT_FALSE(f.impossibleCapacity);
    EXPECT_EQ(f.bytesPerSector, 512u);

    std::ifstream bad(dataPath("bad-input/passport_min_2p63.bin"), std::ios::binary);
    bad.read(reinterpret_cast<char*>(bytes), 512);
    f = info::decodeIdentify(platform::IdentifyBlock::fromBytes(bytes));
    EXPECT_TRUE(f.impossibleCapacity);
    EXPECT_EQ(f.claimedCapacity, uint64_t(1) << 63);
    EXPECT_EQ(f.capacity, 0u);
}

// Opening a FIFO with no writer for reading would block under POSIX. buildPassport must instead
// return -1, and it refuses the /dev/zero device node the same way.
TEST_F(Passport, ABinThatIsNotARegularFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(t.dir.file("fifo.bin").c_str(), 0600), 0);
    EXPECT_EQ(app.passportReader.buildPassport(true, t.dir.file("fifo.bin")), -1) << "a FIFO with no writer";
    EXPECT_EQ(t.lastMessage().rfind("Error! Cannot open file", 0), 0u);
    EXPECT_EQ(app.passportReader.buildPassport(true, "/dev/zero"), -1);
}

// identityString turns control bytes and bytes above 0x7A into spaces, then trims both ends. So "
// AB|C\x01D{z~\x7FE  " becomes "AB C D z  E".
TEST_F(Passport, IdentityStringsAndFileNames) {
    platform::IdentifyBlock b;
    b.setString(27, 20, std::string("  AB|C\x01") + "D{z~\x7F" + "E  ");
    EXPECT_EQ(info::PassportReader::identityString(b, 27, 20), "AB C D z  E");
    EXPECT_EQ(info::PassportReader::cleanName(std::string("WDC WD5000/AAKS:x?\x02\x80_<1>") + "\\^`|*\""),
              std::string("WDC WD5000AAKSx\x80_1"));
}

// formatSize uses decimal units with rounding: 1953*512 = 999936 bytes shows as "1000 kb", and one
// more sector gives "1 Mb". formatSizeShort, with 2048 sectors per unit, halves 20478 to "10239k"
// and floors 20479 / 2048 to "9M". It keeps 20479998 as "9999M" but switches 20479999 to "9G".
TEST(PassportFormats, SizesShortSizesAndFamilies) {
    const std::pair<uint64_t, const char*> sizes[] = {{1953, "1000 kb"},       {1954, "1 Mb"},
                                                      {1000, "512 kb"},        {976773168, "500 Gb"},
                                                      {3907029168u, "2.0 Tb"}, {0, "0 kb"},
                                                      {4000000000000ull, "2.05 Pb"}, {4000000000000000ull, "2048.00 Pb"}};
    for (auto [sectors, text] : sizes) EXPECT_EQ(PassportReport::formatSize(512, sectors), text) << sectors;
    const std::pair<int64_t, const char*> shorts[] = {{20478, "10239k"}, {20479, "9M"},    {0, "0"},
                                                      {-100, "-50k"},    {20479999, "9G"}, {20479998, "9999M"}};
    for (auto [sectors, text] : shorts) EXPECT_EQ(PassportReport::formatSizeShort(sectors, 512, 2048), text) << sectors;
    // familyCode maps model text, or a rotation rate of 1, to a family number. An unmatched model
    // with another rate gives 0.
    const std::tuple<const char*, uint16_t, uint8_t> families[] = {
        {"ST3500418AS", 7200, 4},          {"IC35L060AVV207", 0, 2},     {"WDC WD5000AAKS", 7200, 5},
        {"Hitachi HDS721010CLA632", 0, 2}, {"HITACHI DK23EA-20", 0, 7},  {"Samsung SSD 860", 1, 15},
        {"FUJITSU MPG3204AT", 0, 14},      {"FUJITSU MHY2120BH", 0, 1},  {"IBM-DTLA-307030", 0, 13},
        {"Maxtor 6Y120P0", 0, 3},          {"TOSHIBA MK1651GSY", 0, 6},  {"SAMSUNG HD501LJ", 0, 8},
        {"Quantum Fireball", 0, 10},       {"unknown brand", 5400, 0},   {"HITACHI_DK14FA", 0, 15}};
    for (auto& [model, rate, code] : families) EXPECT_EQ(PassportReport::familyCode(model, rate), code) << model;
    // Pins the words for 0x80, 0xFE, 0x90 and 0x00 as shown in the AAM comment column.
    EXPECT_EQ(PassportReport::levelComment(0x80), "Minimum");
    EXPECT_EQ(PassportReport::levelComment(0xFE), "Maximum");
    EXPECT_EQ(PassportReport::levelComment(0x90), "Enabled");
    EXPECT_EQ(PassportReport::levelComment(0x00), "Disabled");
}

// Colours are read per cell. Turning DisClinPassChk on recolours the firmware value at once,
// without a new read.
TEST_F(Passport, ColoursCopiesAndMenu) {
    t.usePio(0x1F0, 0x3F6);
    app.form.commands.PasspBtn.click();
    auto colourOf = [&](const std::string& label, size_t column) {
        for (size_t r = 0; r < psp.rowCount(); ++r)
            if (psp.cell(r, 1) == label) return psp.colourOf(r, column);
        return form::kDefaultColour;
    };
    EXPECT_EQ(colourOf("Firmware:", 2), form::colours::Green);
    EXPECT_EQ(colourOf("Serial:", 3), form::colours::Navy) << "row 2 is navy throughout";
    EXPECT_EQ(colourOf("Disk size:", 2), form::colours::Blue) << "row 3 is blue throughout";
    EXPECT_EQ(colourOf("Support:", 2), form::colours::Blue);
    EXPECT_EQ(colourOf("AAM val:", 2), form::colours::Purple);
    EXPECT_EQ(colourOf("Security:", 2), form::colours::Green) << "OFF";
    EXPECT_EQ(colourOf("Erase:", 2), form::colours::Purple);
    EXPECT_EQ(colourOf("CACHE:", 3), form::colours::Green) << "ok";
    EXPECT_EQ(colourOf("SMART:", 3), form::colours::Teal);
    app.form.setup.presets.DisClinPassChk.setChecked(true);
    EXPECT_EQ(colourOf("Firmware:", 2), form::colours::Navy);

    app.form.PasspMenu.item(0).click();
    std::string all = t.clipboard.text();
    // The first copied line is 10 + 1 + 27 + 9 = 47 characters plus the newline, so 48.
    EXPECT_EQ(all.substr(0, 48), "    Model: Hitachi HDS721050CLA362             \n") << "10, 1, 27 and 9 characters";
    psp.select(1);
    // Menu item 1 copies from the selected row only, here row 1.
    app.form.PasspMenu.item(1).click();
    EXPECT_EQ(t.clipboard.text(), "JP2OA3MA");
    // Item 4's caption is read after each popup. Clicking it toggles the caption between Maximize
    // and Show ALL.
    app.form.PasspMenu.popup();
    EXPECT_EQ(app.form.PasspMenu.item(4).caption(), "Maximize");
    app.form.PasspMenu.item(4).click();
    app.form.PasspMenu.popup();
    EXPECT_EQ(app.form.PasspMenu.item(4).caption(), "Show ALL");
}

// The block-size list and timing factor follow the passport. A 48-bit drive gets 10 sizes, an SSD
// takes 16384 from them, and HPA with over 242,000,000 sectors gives factor 3. For the 28-bit
// drive the 48-bit box is unchecked first, which gives the narrow list, where 256 is chosen with
// factor 5.
TEST_F(Passport, AutomaticBlockSizeAndTimeScale) {
    t.usePio(0xD400, 0xD802); // the SSD: family 15, 48-bit, UDMA 6, a large native size
    app.passportReader.readPassport(true, true);
    EXPECT_EQ(app.form.tests.ScBlockSizeBox.items().size(), 10u) << "48 bit: the wide list";
    EXPECT_EQ(app.form.tests.ScBlockSizeBox.text(), "16384") << "item 8 for an SSD";
    EXPECT_EQ(p.timingFactor, 3) << "HPA and more than 242,000,000 sectors";

    t.usePio(0x170, 0x376); // 28-bit PATA, UDMA 5
    app.form.log.biglbaChk.setChecked(false);
    app.passportReader.readPassport(true, true);
    EXPECT_EQ(app.form.tests.ScBlockSizeBox.text(), "256");
    EXPECT_EQ(p.timingFactor, 5);

    // A 4096-byte physical sector on a drive with the narrow list: item 7 does not exist there,
    // the nearest item the list has is taken.
    openBin(block([](auto& b) { b.setWord(106, 0x6003); }));
    EXPECT_EQ(app.form.tests.ScBlockSizeBox.items().size(), 5u);
    EXPECT_EQ(app.form.tests.ScBlockSizeBox.text(), "256");
}
