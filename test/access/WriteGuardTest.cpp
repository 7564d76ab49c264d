/*
 * Checks that the write guard keeps every medium-, size- or security-changing ATA command and
 * every SCSI write away from the drive unless a write permit covers the selected drive and range.
 * The Guard fixture builds a test app and points the session either at the secondary master by PIO
 * (ports 0x170/0x376) or at API device 2, the same physical drive. A refusal is proved twice: the
 * drive's command counter does not move, and the last logged message starts with "Write refused:
 * ". Permits come from writeGuard.grant, which returns a lease; the tests then ask allowAta,
 * allowSectorWrite and allowPioTaskFile directly.
 */
#include "platform/AtaCommandTable.h"
#include "platform/ScsiCommandEffect.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace korvane;
using testsupport::TestApp;
using Effect = platform::AtaCommandInfo::Effect;

namespace {

// The FUJITSU: the secondary master by PIO, physical drive 2 (an internal disk: every API route).
struct Guard : ::testing::Test {
    // The test app owns the application; app and s refer into it, so they must stay declared after
    // t, because members are initialized in declaration order.
    TestApp t;
    shell::App& app = *t.app;
    access::DriveSession& s = app.session;

    // Timeouts are derived from the clock controls before any test sends a command.
    Guard() { app.clockControls.recomputeTimeouts(); }
    sim::AtaDevice& fujitsu() { return t.drive(0x170); }
    void usePio() { t.usePio(0x170, 0x376); }
    // API device 2 is the same physical drive the PIO helper selects, so both routes hit one
    // command counter and one write store.
    void useApi() {
        s.ntFamily = true;
        s.accessMode = access::AccessMode::Api;
        s.apiDeviceNumber = 2;
    }
    // The count is read under the drive's bus lock so it cannot change halfway through a command
    // that is being delivered.
    uint64_t received() {
        std::lock_guard bus(fujitsu().busLock());
        return fujitsu().commandsTotal();
    }
    bool refusedLine() const {
        // rfind with position 0 is a starts-with test, and only the most recent message is
        // examined, so each refusal must log its own line.
        const std::string last = t.lastMessage();
        return last.rfind("Write refused: ", 0) == 0;
    }
    // Every code of the command table that changes the medium, the size or the security state.
    static std::vector<uint8_t> changingCodes() {
        std::vector<uint8_t> codes;
        // All 256 opcodes are walked; unknown codes and those whose effect is None or Buffer are
        // left out, so the list follows the command table automatically.
        for (int c = 0; c < 256; ++c) {
            const auto& info = platform::ataCommand(uint8_t(c));
            if (info.known() && info.effect != Effect::None && info.effect != Effect::Buffer) codes.push_back(uint8_t(c));
        }
        return codes;
    }
    // Builds a one-sector LBA28 task file at the given LBA (100 unless another is passed),
    // carrying the opcode under test.
    platform::TaskFile taskFile(uint8_t code, uint32_t lba = 100) {
        platform::TaskFile tf;
        tf.count = 1;
        tf.setLba28(lba);
        // Keeps the low four bits of the device register and forces the upper four to 0xE0.
        tf.device = uint8_t(0xE0 | (tf.device & 0x0F));
        tf.command = code;
        return tf;
    }
};

} // namespace

TEST_F(Guard, EveryChangingCommandIsRefusedWithoutAPermitOnEveryRoute) {
    const auto codes = changingCodes();
    // A floor on the count guards against a table that stops classifying commands, which would
    // make the loop below pass vacuously.
    ASSERT_GE(codes.size(), 15u) << "writes, SET MAX, security";
    for (uint8_t code : codes) {
        const auto& info = platform::ataCommand(code);
        SCOPED_TRACE(info.name);
        const platform::TaskFile tf = taskFile(code);
        // Whether the task file is sent as a 48-bit command follows the table entry.
        const bool ext = info.is48;
        usePio();
        uint64_t before = received();
        // Both PIO entry points must refuse, and the unchanged counter after them shows the
        // refusal came before anything reached the bus.
        EXPECT_FALSE(app.pio.writeTaskFile(tf, ext)) << "PIO task file";
        EXPECT_FALSE(app.pio.sendNonDataCommand(tf));
        EXPECT_EQ(received(), before);
        EXPECT_TRUE(refusedLine()) << t.lastMessage();

        // The same task file then goes through the three API routes, each of which must be refused
        // on its own.
        useApi();
        before = received();
        std::array<uint8_t, 8> registers{};
        EXPECT_FALSE(app.api.apiSmartCommandAnyDrive(2, 0, tf.features, tf.count, tf.lbaLow, tf.lbaMid, tf.lbaHigh,
                                                      tf.device, code))
            << "SMART request (HDIO_DRIVE_CMD)";
        EXPECT_FALSE(app.api.apiIdePassThrough(0, tf.features, tf.count, tf.lbaLow, tf.lbaMid, tf.lbaHigh, tf.device,
                                               code, registers))
            << "IDE pass-through (HDIO_DRIVE_TASK)";
        EXPECT_FALSE(app.api.apiAtaCommand(2, 1, access::ApiAccess::Direction::Out, tf)) << "SAT";
        EXPECT_EQ(received(), before);
        EXPECT_TRUE(refusedLine()) << t.lastMessage();
    }
    // After every code on every route, the drive's store has recorded no write at all.
    EXPECT_TRUE(fujitsu().store().writes().empty());
}

TEST_F(Guard, ScsiWritesAndUnknownCdbsAreRefusedWithoutAPermit) {
    useApi();
    // The handle is opened on the selected API device; every CDB below is sent through it.
    auto h = app.api.openSelected();
    ASSERT_TRUE(h);
    struct Case {
        const char* name;
        std::vector<uint8_t> cdb;
    };
    const Case cases[] = {
        {"WRITE(6)", {0x0A, 0, 0, 100, 1, 0}},
        {"WRITE(10)", {0x2A, 0, 0, 0, 0, 100, 0, 0, 1, 0}},
        {"WRITE(12)", {0xAA, 0, 0, 0, 0, 100, 0, 0, 0, 1, 0, 0}},
        {"WRITE(16)", {0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 1, 0, 0}},
        {"WRITE SAME(16)", {0x93, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 1, 0, 0}},
        {"FORMAT UNIT", {0x04, 0, 0, 0, 0, 0}},
        {"SANITIZE", {0x48, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"SAT WRITE SECTORS", {0x85, 0x0B, 0x06, 0, 0, 0, 1, 0, 100, 0, 0, 0, 0, 0xE0, 0x30, 0}},
        {"SAT(12) SECURITY ERASE UNIT", {0xA1, 0x0A, 0, 0, 1, 0, 0, 0, 0xA0, 0xF4, 0, 0}},
        {"an unknown CDB", {0xC1, 0, 0, 0, 0, 0}},
    };
    // The buffer contents do not matter; a write must fail before any of them is used.
    std::vector<uint8_t> data(512, 0x77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = received();
        // A nonzero result is taken as the request's failure; the counter and the log line show
        // the CDB never reached the drive.
        EXPECT_NE(app.api.scsiRequest(h.get(), c.cdb.data(), uint8_t(c.cdb.size()),
                                      platform::ScsiRequest::Direction::Out, data.data(), 512, 5),
                  0u);
        EXPECT_EQ(received(), before);
        EXPECT_TRUE(refusedLine()) << t.lastMessage();
    }
    // A positioned write returns zero bytes written and leaves AccessDenied as the last system
    // error.
    EXPECT_EQ(app.api.apiWriteSectors(h.get(), 1, data.data(), 512, 100), 0u) << "positioned write";
    EXPECT_EQ(app.api.lastSystemError(), platform::syserr::AccessDenied);
    EXPECT_TRUE(fujitsu().store().writes().empty());
}

TEST_F(Guard, APermitCoversItsDriveAndRangeOnlyAndEndsWithTheSelection) {
    usePio();
    // Reading the passport gives the guard the identity that selected() describes in the expected
    // text.
    app.passportReader.readPassport(false, true);
    const access::DriveTarget target = app.writeGuard.selected();
    EXPECT_EQ(target.text(), "FUJITSU MPG3204AT E, SN VH05T3A27BNK, 40031712 LBA, PIO 170h master");
    // The permit covers LBA 100 through 199 inclusive: 190 with 10 sectors ends at 199 and passes,
    // 195 with 10 reaches 204 and fails, 99 and 200 lie just outside.
    auto lease = app.writeGuard.grant(access::WritePermit::sectors(target, 100, 199, "test"));
    ASSERT_TRUE(lease.held());
    struct Case {
        uint32_t lba;
        uint8_t count;
        bool allowed;
    };
    for (const Case& c : {Case{100, 1, true}, Case{190, 10, true}, Case{99, 1, false}, Case{195, 10, false},
                          Case{200, 1, false}}) {
        SCOPED_TRACE(c.lba);
        platform::TaskFile tf = taskFile(0x30, c.lba);
        tf.count = c.count;
        EXPECT_EQ(app.writeGuard.allowAta(tf, false), c.allowed);
    }
    // The same permit says nothing for the slave, for an API drive, or for a PIO task file in API mode.
    t.usePio(0x170, 0x376, true);
    // Switched to the slave by the test helper, the master's permit does not apply; back on the
    // master it applies again, so the helper's switch does not end it.
    EXPECT_FALSE(app.writeGuard.allowAta(taskFile(0x30, 150), false));
    t.usePio(0x170, 0x376);
    EXPECT_TRUE(app.writeGuard.allowAta(taskFile(0x30, 150), false));
    useApi();
    // In API mode the PIO drive's permit covers neither a sector write nor a PIO task file.
    EXPECT_FALSE(app.writeGuard.allowSectorWrite(150, 1));
    EXPECT_FALSE(app.writeGuard.allowPioTaskFile(taskFile(0x30, 150), false));

    // A selection change through the device selection ends it for good, even back on the same drive.
    t.usePio(0x170, 0x376);
    // A user toggle of the slave checkbox, on and then off, clears every permit even though the
    // same drive ends up selected.
    app.form.standard.port.SlaveChk.setChecked(true, form::Origin::User);
    app.form.standard.port.SlaveChk.setChecked(false, form::Origin::User);
    EXPECT_TRUE(app.writeGuard.activePermits().empty());
    EXPECT_FALSE(app.writeGuard.allowAta(taskFile(0x30, 150), false));
    EXPECT_EQ(t.lastMessage(), "Write refused: WRITE SECTORS at LBA 150 (1 sectors): no confirmation of a write on "
                               "PIO 170h master");
}

TEST_F(Guard, OnlyNonDestructiveFunctionsRefuseEvenAPermittedWriteButNotATemporarySize) {
    usePio();
    // Both a sectors permit over 0..1000 and a size permit are held, so any refusal below comes
    // from the non-destructive option alone.
    auto sectors = app.writeGuard.grant(access::WritePermit::sectors(app.writeGuard.selected(), 0, 1000, "test"));
    auto size = app.writeGuard.grant(access::WritePermit::size(app.writeGuard.selected(), "test"));
    app.form.setup.presets.NonDestrChk.setChecked(true, form::Origin::User);
    EXPECT_FALSE(app.writeGuard.allowAta(taskFile(0x30, 5), false));
    EXPECT_EQ(t.lastMessage(),
              "Write refused: WRITE SECTORS at LBA 5 (1 sectors): only non-destructive functions are allowed");
    platform::TaskFile setMax = taskFile(0xF9, 1000);
    // With count 0 the size change is volatile and passes; with count 1 it lasts and is refused.
    setMax.count = 0; // volatile: until power-off
    EXPECT_TRUE(app.writeGuard.allowAta(setMax, false));
    setMax.count = 1;
    EXPECT_FALSE(app.writeGuard.allowAta(setMax, false)) << "a lasting size change";
    app.form.setup.presets.NonDestrChk.setChecked(false, form::Origin::User);
    // Clearing the option restores the permitted write, showing the permits themselves survived.
    EXPECT_TRUE(app.writeGuard.allowAta(taskFile(0x30, 5), false));
}

TEST_F(Guard, APassportOpenedFromAFileNamesNoTarget) {
    usePio();
    app.passportReader.readPassport(false, true);
    const std::string drive = app.writeGuard.selected().text();
    // The queued file name answers the open dialog the button shows.
    t.dialogs.fileNames.push_back(std::string(KORVANE_TEST_DATA) + "/Samsung_SSD_860_EVO_500GB.identify.bin");
    app.form.standard.passport.RzBitBtn4.click();
    EXPECT_EQ(app.passport.Model, "Samsung SSD 860 EVO 500GB") << "the file is shown";
    // Opening a passport file changes what is displayed, never the guard's target.
    EXPECT_EQ(app.writeGuard.selected().text(), drive) << "but the drive stays the target";
}
