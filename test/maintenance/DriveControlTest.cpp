/*
 * Drives the application's drive-control actions against simulated drives and checks what each
 * action sends, logs and shows. The Control fixture starts a TestApp on the PIO channel at
 * 170h/376h. Its helpers switch to the slave or to an API device number, so one test can carry a
 * single action through several access routes. Checks read back the simulated device's received
 * task files, its store's write log and its power state, along with form captions and colours and
 * the message log. Queued dialog answers stand in for the user's replies.
 */
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace korvane;
using testsupport::TestApp;

namespace {

struct Control : ::testing::Test {
    TestApp t;
    // app aliases the TestApp's application and is declared after t, so it is bound only once t
    // has built it.
    shell::App& app = *t.app;
    Control() { t.startPio(0x170, 0x376); } // the secondary master
    // The third argument true selects the slave on the same channel, so the next action goes to
    // that drive.
    void useSlave() { t.usePio(0x170, 0x376, true); }
    sim::AtaDevice& drive(bool slave = false) { return t.drive(0x170, slave); }
    // Switches the session to API access; number indexes the lab's disk list, the same index
    // apiDisk reads.
    void useApi(uint8_t number) {
        app.session.accessMode = access::AccessMode::Api;
        app.session.apiDeviceNumber = number;
    }
    sim::AtaDevice& apiDisk(size_t n) { return *t.lab->disks()[n].device; }
    // Searches every logged message, not just the newest, so a line is still found after later
    // steps log more.
    bool logged(const std::string& text) {
        auto m = t.messages();
        return std::find(m.begin(), m.end(), text) != m.end();
    }
    // Returns the newest received task file, so the device must already have received at least one
    // command.
    const platform::TaskFile& last(sim::AtaDevice& d) { return d.commandsReceived().back(); }
};

} // namespace

TEST_F(Control, SpindleStopAndRecalibrationInPio) {
    // 0xE0 is the ATA STANDBY IMMEDIATE opcode, which is why the drive then reports standby.
    app.form.commands.StopBtn.click();
    EXPECT_EQ(last(drive()).command, 0xE0);
    EXPECT_TRUE(drive().standby());
    // The finished line carries both the ATA prefix and the result, and the shorter prefix is
    // never logged as a line of its own.
    EXPECT_EQ(t.lastMessage(), "Stopping ATA drive... HD Spindle is stopped") << "replacing \"Stopping drive...\"";
    EXPECT_FALSE(logged("Stopping drive..."));
    app.form.commands.RecBtn.click();
    EXPECT_EQ(last(drive()).command, 0x10);
    EXPECT_EQ(t.lastMessage(), "Recallibration... OK");
    // Making the drive abort opcode 0x10 (RECALIBRATE) turns the same call's result line into the
    // error form.
    drive().faults.abortCommand = 0x10; // the drive refuses it
    app.driveControl.recalibrate();
    EXPECT_EQ(t.lastMessage(), "Recallibration... Error!");
}

TEST_F(Control, SpindleStopAndRecalibrationInApiTakeTheirRoutes) {
    useApi(0); // an internal SATA disk: the IDE pass-through carries both
    app.driveControl.stopSpindle();
    EXPECT_EQ(t.lastMessage(), "Stopping ATA drive... HD Spindle is stopped");
    EXPECT_TRUE(apiDisk(0).standby());
    app.driveControl.recalibrate();
    EXPECT_EQ(t.lastMessage(), "Recallibration... OK");
    // Device 6 is a SCSI disk, and ScsiPassport marks it so, which selects the SCSI wording of the
    // spindle message.
    useApi(6); // a SCSI disk
    app.passport.ScsiPassport = true;
    app.driveControl.stopSpindle();
    EXPECT_EQ(t.lastMessage(), "Stopping SCSI drive... HD Spindle is stopped");
    app.driveControl.recalibrate();
    EXPECT_EQ(t.lastMessage(), "Recallibration... OK") << "a read of sector 0 does it";
    // Number 20 has no lab disk, so opening it fails and only that failure is reported.
    useApi(20);
    app.driveControl.stopSpindle();
    EXPECT_EQ(t.lastMessage(), "Unable to open physical drive #20");
}

TEST_F(Control, CacheCommandsSendTheirFeaturesAndSayHowTheyEnded) {
    struct Case {
        form::Button* button;
        uint8_t features;
        const char* prefix;
    };
    auto& c = app.form.advanced.cache;
    // Each button sends SET FEATURES (0xEF) with its subcommand in features: 02h and 82h switch
    // the write cache, AAh and 55h the look-ahead.
    const Case cases[] = {{&c.RzBitBtn41, 0x02, "Write cache ON command..."},
                          {&c.RzBitBtn40, 0x82, "Write cache OFF command..."},
                          {&c.RdCacheBtn, 0xAA, "Look ahead ON command..."},
                          {&c.CacheOFFbtn, 0x55, "Look ahead OFF command..."}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.prefix);
        // Counts the commands already received, so the search below sees only what this click
        // sent.
        size_t before = drive().commandsReceived().size();
        k.button->click();
        auto& sent = drive().commandsReceived();
        // Takes the first 0xEF after that point, because the passport read that follows adds other
        // commands after it.
        auto it = std::find_if(sent.begin() + long(before), sent.end(), [](auto& tf) { return tf.command == 0xEF; });
        ASSERT_NE(it, sent.end());
        EXPECT_EQ(it->features, k.features);
        EXPECT_TRUE(logged(std::string(k.prefix) + " OK"));
        EXPECT_NE(sent.back().command, 0xEF) << "the passport was read again to show the new state";
    }
    // From here the PIO drive aborts every SET FEATURES. API disk 0 is a separate lab device
    // without that fault, so the same button then succeeds.
    drive().faults.abortCommand = 0xEF;
    c.RzBitBtn40.click();
    EXPECT_TRUE(logged("Write cache OFF command... Error"));
    useApi(0);
    c.RzBitBtn40.click();
    EXPECT_EQ(t.lastMessage(), "Write cache OFF command... OK") << "through the IDE pass-through";
}

TEST_F(Control, TheSpindleSpeedOfA7200RpmDriveIsFoundAndEverythingPutBack) {
    useSlave(); // WDC WD800JB, 7200 rpm
    // measureRpm returns the speed it found and also restores the look-ahead, the priority and the
    // meter before it returns.
    int rpm = app.driveControl.measureRpm();
    // One step is 16 rpm; the count also takes the read that starts just past the window's end
    // and a first read whose sector may be under the head already, so two steps either side.
    EXPECT_NEAR(rpm, 7200, 32);
    // Results come in whole steps of 16: 7200 is 450 steps, so 7168 through 7232 pass the
    // tolerance above.
    EXPECT_EQ(rpm % 16, 0);
    EXPECT_EQ(app.form.advanced.rpm.RpmLED.caption(), std::to_string(rpm));
    EXPECT_EQ(app.form.tests.RpmLab.caption(), std::to_string(rpm) + " RPM");
    EXPECT_TRUE(logged("Detecting RPM... " + std::to_string(rpm) + " RPM"));
    // The cache line is the last message, so restoring runs after the RPM line has been logged.
    EXPECT_EQ(t.lastMessage(), "Enable cache... OK");
    const auto& sent = drive(true).commandsReceived();
    // Searches from the end to get the last SET FEATURES the slave received.
    auto lastSetFeatures = std::find_if(sent.rbegin(), sent.rend(), [](auto& tf) { return tf.command == 0xEF; });
    ASSERT_NE(lastSetFeatures, sent.rend());
    EXPECT_EQ(lastSetFeatures->features, 0xAA) << "the look-ahead is on again";
    EXPECT_FALSE(t.clock.priorityRaised()) << "the priority is restored";
    EXPECT_EQ(app.form.advanced.rpm.RpmMeter.position(), 0);
}

TEST_F(Control, TheSpindleSpeedInApiModeTakesTheAtaRoute) {
    useApi(0); // the primary master, 7200 rpm, as a disk device
    int rpm = app.driveControl.measureRpm();
    EXPECT_NEAR(rpm, 7200, 32);
    EXPECT_TRUE(logged("Disable cache... OK")) << "SET FEATURES through the IDE pass-through";
    EXPECT_TRUE(apiDisk(0).lookAheadOn()) << "and the look-ahead on again at the end";
}

TEST_F(Control, TheSpeedMeasurementStopsCleanlyOnAReadErrorAndOnADriveThatRefusesTheLookAhead) {
    useSlave();
    // LBAs 1 to 1999 fail, so the timed reads hit an error and the count ends as 0.
    for (uint64_t lba = 1; lba < 2000; ++lba) drive(true).makeUnreadable(lba);
    EXPECT_EQ(app.driveControl.measureRpm(), 0);
    EXPECT_TRUE(logged("Detecting RPM... read error! Process aborted"));
    EXPECT_EQ(app.form.advanced.rpm.RpmLED.caption(), "Error");
    EXPECT_EQ(t.lastMessage(), "Enable cache... OK") << "the look-ahead comes back after an error too";
    EXPECT_FALSE(t.clock.priorityRaised());

    // Now the drive refuses SET FEATURES, so the measurement stops before reading and the LED
    // shows 0 rather than Error.
    drive(true).faults.abortCommand = 0xEF;
    EXPECT_EQ(app.driveControl.measureRpm(), 0);
    EXPECT_EQ(t.lastMessage(), "Disable cache... Error, process terminated");
    EXPECT_EQ(app.form.advanced.rpm.RpmLED.caption(), "0");
}

TEST_F(Control, TheBootSignatureChangesTwoBytesOfSectorZeroAndOnlyWhenNeeded) {
    // store is the sector image behind the secondary master; its write log shows which sectors
    // each switch wrote.
    auto& store = drive().store();
    std::vector<uint8_t> before(512), after(512);
    store.read(0, 1, before.data());
    store.clearWriteLog();
    // Three Yes answers cover the three switches below, one confirming question each.
    t.dialogs.answers.assign(3, form::Answer::Yes); // each switch asks, naming the drive
    ASSERT_TRUE(app.driveControl.setBootSignature(false));
    ASSERT_EQ(store.writes().size(), 1u);
    EXPECT_EQ(store.writes()[0].lba, 0u);
    EXPECT_EQ(store.writes()[0].count, 1u);
    store.read(0, 1, after.data());
    EXPECT_EQ(after[510], 0xCC);
    EXPECT_EQ(after[511], 0x88);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 510, after.begin())) << "no other byte changes";
    EXPECT_EQ(app.form.advanced.partitions.MbrLed.colour(), form::colours::Red);
    char expected[64];
    // The text prints byte 511 before byte 510: a sector ending 55h, AAh reads "AA55h", and after
    // this switch it reads "88CCh".
    std::snprintf(expected, sizeof expected, "Signature %02X%02Xh found... Complete", before[511], before[510]);
    EXPECT_TRUE(logged(expected)) << expected;

    // Switching off again finds 88CCh already in place and writes nothing.
    store.clearWriteLog();
    ASSERT_TRUE(app.driveControl.setBootSignature(false));
    EXPECT_TRUE(store.writes().empty()) << "the signature was already off";
    EXPECT_EQ(t.lastMessage(), "Signature 88CCh found... Complete");
    // Switching on writes 55h at 510 and AAh at 511, and the MBR LED turns Lime.
    ASSERT_TRUE(app.driveControl.setBootSignature(true));
    store.read(0, 1, after.data());
    EXPECT_EQ(after[510], 0x55);
    EXPECT_EQ(after[511], 0xAA);
    EXPECT_EQ(app.form.advanced.partitions.MbrLed.colour(), form::colours::Lime);
}

TEST_F(Control, TheSystemDiskWarningAndTheNonDestructiveSettingGuardTheMbr) {
    // API disk 0 is the system disk, so the warning comes first, and answering No stops before any
    // write.
    useApi(0);
    auto& store = apiDisk(0).store();
    store.clearWriteLog();
    t.dialogs.answers.push_back(form::Answer::No);
    EXPECT_FALSE(app.driveControl.setBootSignature(false));
    ASSERT_FALSE(t.dialogs.shown.empty());
    EXPECT_EQ(t.dialogs.shown.back().text, "!!! WARNING! DEACTIVATED SYSTEM DISK ???");
    EXPECT_TRUE(store.writes().empty());

    // Another disk that the system runs from (mounted or swap) gets the same question.
    useApi(2);
    t.lab->disks()[2].systemDisk = true;
    // Counts dialogs so the check sees exactly one new question; with the answer queue empty, that
    // question is refused.
    size_t asked = t.dialogs.shown.size();
    EXPECT_FALSE(app.driveControl.setBootSignature(false));
    EXPECT_EQ(t.dialogs.shown.size(), asked + 1);

    // PIO never asks.
    t.usePio(0x170, 0x376);
    asked = t.dialogs.shown.size();
    t.dialogs.answers.push_back(form::Answer::Yes);
    ASSERT_TRUE(app.driveControl.setBootSignature(false));
    // The text names the model, serial, size in LBAs and channel of the drive that will be
    // written.
    EXPECT_EQ(t.dialogs.shown.size(), asked + 1) << "only the question that names the drive";
    EXPECT_EQ(t.dialogs.shown.back().text,
              "Write signature 88CCh into sector 0 (bytes 510-511) of FUJITSU MPG3204AT E, SN VH05T3A27BNK, "
              "40031712 LBA, PIO 170h master?");

    // With NonDestrChk on, setBootSignature returns false and no sector is written.
    app.form.setup.presets.NonDestrChk.setChecked(true);
    drive().store().clearWriteLog();
    EXPECT_FALSE(app.driveControl.setBootSignature(true));
    EXPECT_TRUE(drive().store().writes().empty()) << "refused below the window";
}

TEST_F(Control, ThePowerAdaptorSwitchesAndReadsBack) {
    // The button toggles the adaptor register of channel 170h: 0 is off with a Red font, and 1 is
    // on with a Yellow font.
    auto& power = app.form.commands.PowerBtn;
    ASSERT_EQ(power.fontColour(), form::colours::Yellow);
    power.click();
    EXPECT_EQ(t.lastMessage(), "Adaptor Power OFF");
    EXPECT_EQ(power.fontColour(), form::colours::Red);
    EXPECT_EQ(t.lab->channelAt(0x170)->powerRegister(), 0x00);
    power.click();
    EXPECT_EQ(t.lastMessage(), "Adaptor Power ON");
    EXPECT_EQ(power.fontColour(), form::colours::Yellow);
    EXPECT_EQ(t.lab->channelAt(0x170)->powerRegister(), 0x01);

    // 1E8h has no lab channel, so reading the register back does not match what was written.
    t.usePio(0x1E8, 0x3EE); // no channel, no adaptor: the read-back differs
    power.click();
    EXPECT_EQ(t.lastMessage(), "Power Adaptor PC3000 not found");
    EXPECT_EQ(power.fontColour(), form::colours::Red) << "the colour shows what was asked for";

    // In API mode the button only logs that the adaptor does not work there.
    useApi(0);
    power.click();
    EXPECT_EQ(t.lastMessage(), "Power Adaptor not operational on API mode");
}
