/*
 * Drives the SMART control and self-test widgets of the page against a simulated drive and checks
 * what reaches it. The SmartTests fixture mixes gtest with SmartLab, so every test gets one fresh
 * application, page and simulated bus. It reads the drive's command log back as (features, LBA
 * low) pairs of SMART commands. Most tests call usePio or useApi first, because that picks the
 * drive that receives the commands. Tests that need another route or drive build their own
 * SmartLab, so the fixture's state is left alone.
 */
#include "info/SmartLab.h"
#include "info/SmartSelfTests.h"

#include <gtest/gtest.h>

using namespace korvane;
using testsupport::SmartLab;

namespace {
struct SmartTests : ::testing::Test, SmartLab {
    // The drive at base 0x170, the one usePio selects; tests that go through useApi("0") reach the
    // drive at 0x1F0 instead.
    sim::AtaDevice& drive() { return t.drive(0x170); }
    // The SMART commands the drive received, as (features, LBA low).
    std::vector<std::pair<uint8_t, uint8_t>> smartCommands() {
        std::vector<std::pair<uint8_t, uint8_t>> out;
        // Scans the whole log on every call, so a pair sent earlier in the test still counts;
        // commands other than 0xB0 are dropped.
        for (const auto& tf : drive().commandsReceived())
            if (tf.command == 0xB0) out.emplace_back(tf.features, tf.lbaLow);
        return out;
    }
    bool received(uint8_t features, uint8_t lbaLow) {
        auto c = smartCommands();
        // Only asks whether the pair was sent at some point, not in what order or how often.
        return std::find(c.begin(), c.end(), std::pair{features, lbaLow}) != c.end();
    }
    // The user origin matters: the subcommand field is only updated as the tests expect when the
    // choice looks like it came from the user.
    void choose(int index) { page.test.SmScanBox.setItemIndex(index, form::Origin::User); }
};
} // namespace

TEST_F(SmartTests, SwitchesReachTheDriveAndThePassport) {
    usePio();
    page.control.SmartOFFBtn.click();
    EXPECT_TRUE(logged("SMART OFF command"));
    EXPECT_FALSE(drive().smart().enabled());
    // After the switch the passport's SmartEnabled follows the drive, so the click must also read
    // the passport again.
    EXPECT_FALSE(app.passport.SmartEnabled) << "the passport is read again";
    page.control.SmartOnBtn.click();
    EXPECT_TRUE(drive().smart().enabled());
    EXPECT_TRUE(app.passport.SmartEnabled);

    page.control.SmartAtsOFFBtn.click();
    EXPECT_TRUE(logged("SMART Attribute Autosave OFF command"));
    EXPECT_FALSE(drive().smart().autosave());
    page.control.SmartAtsOnBtn.click();
    EXPECT_TRUE(drive().smart().autosave());
    // back() is the latest command, so this checks the autosave ON command itself: features 0xD2
    // with count 0xF1.
    const auto& tf = drive().commandsReceived().back();
    EXPECT_EQ(tf.features, 0xD2);
    EXPECT_EQ(tf.count, 0xF1);
}

TEST_F(SmartTests, TheChoiceSetsTheSubcommandField) {
    auto& field = page.test.SmVSTestEdit;
    // Choices 0 to 6 each write a fixed subcommand and lock the field; choice 4, for example,
    // gives 0x81.
    const int expected[] = {0x00, 0x01, 0x02, 0x04, 0x81, 0x82, 0x84};
    for (int i = 0; i < 7; ++i) {
        choose(i);
        EXPECT_EQ(field.value(), expected[i]);
        EXPECT_FALSE(field.enabled());
    }
    // Choice 7 is the vendor-specific entry. It unlocks and focuses the field but keeps the value
    // 0x84 left there by choice 6.
    choose(7);
    EXPECT_TRUE(field.enabled());
    EXPECT_TRUE(field.focused());
    EXPECT_EQ(field.value(), 0x84) << "the last subcommand until the user types one";
}

TEST_F(SmartTests, BeginSendsTheTestAndTheListFollowsIt) {
    usePio();
    // With every sector readable, the started tests end without error and the status reaches 0
    // below.
    drive().clearUnreadable(); // a sound surface: the tests pass
    // The panel is collapsed first so the test can show that starting a test brings it back to
    // 110.
    page.SmartTestPanel.setHeight(0);
    choose(4);
    page.test.RzBitBtn13.click();
    // The log shows the subcommand in decimal: 0x81 is 129.
    EXPECT_TRUE(logged("Starting Short (captive) SMART Test (129)"));
    EXPECT_TRUE(received(0xD4, 0x81));
    EXPECT_EQ(page.SmartTestPanel.height(), 110);

    // An off-line short test of one minute, read at 40 % done.
    choose(1);
    page.test.RzBitBtn13.click();
    EXPECT_TRUE(logged("Starting Off-line short SMART Test (1)"));
    // 24 s of a one-minute test is 40 % done. The status code is 15 and the meter sits at 4.
    t.clock.advanceMs(24 * 1000);
    getSmart();
    EXPECT_EQ(page.SmartTestList.row(4), (std::vector<std::string>{"Self-test routine in progress !!!", "15"}));
    EXPECT_EQ(page.SmartTestList.colourOf(4, 0), form::Colour(0xFF8000));
    EXPECT_EQ(page.test.SmtMeter.position(), 4);
    // This makes 84 s in all, past the one minute, so the status is back to 0 and the meter to 0.
    t.clock.advanceMs(60 * 1000);
    getSmart();
    EXPECT_EQ(page.SmartTestList.cell(4, 1), "0");
    EXPECT_EQ(page.test.SmtMeter.position(), 0);

    // Vendor specific: the number typed.
    choose(7);
    // Typing 3 in the unlocked field is sent as LBA low 0x03.
    page.test.SmVSTestEdit.setValue(3, form::Origin::User);
    page.test.RzBitBtn13.click();
    EXPECT_TRUE(logged("Starting Vendor specific SMART Test (3)"));
    EXPECT_TRUE(received(0xD4, 0x03));
}

TEST_F(SmartTests, ATestTheDriveRefusesAndOneThatFails) {
    // Refused on either route: the error line, never a test reported as started.
    useApi("0");
    // Both the API route and the PIO loop below reject subcommand 0xD4; the error line must carry
    // mark "4".
    t.drive(0x1F0).rejectSmart(0xD4);
    choose(1);
    page.test.RzBitBtn13.click();
    EXPECT_EQ(markOf("Off-line short SMART Test (1) error!"), "4");
    for (int choice : {0, 1, 2, 3}) {
        // Each choice gets a fresh lab on the secondary PIO channel, so the one refusal applies
        // only to that run.
        SmartLab pio;
        pio.t.startPio(0x170, 0x376);
        pio.t.drive(0x170).rejectSmart(0xD4);
        pio.page.test.SmScanBox.setItemIndex(choice, form::Origin::User);
        pio.page.test.RzBitBtn13.click();
        const std::string name = info::kSmartTestChoices[size_t(choice)].logName;
        // The expected log text is built from the choice's logName and the subcommand left in the
        // field; choice 0, for example, gives "(0)".
        const std::string what = name + " SMART Test (" + std::to_string(pio.page.test.SmVSTestEdit.value()) + ")";
        EXPECT_EQ(pio.markOf(what + " error!"), "4") << ::testing::PrintToString(pio.t.messages());
    }

    // This lab's own primary master keeps its unreadable sectors, unlike the fixture's drive
    // above.
    SmartLab lab; // the primary master has unreadable sectors from 123456 on
    lab.t.startPio(0x1F0, 0x3F6);
    lab.page.test.SmScanBox.setItemIndex(2, form::Origin::User);
    lab.page.test.RzBitBtn13.click();
    // After 10 s choice 2 (subcommand 0x02) has hit the bad area, and the list reports status 7, a
    // failed read element.
    lab.t.clock.advanceMs(10 * 1000);
    lab.getSmart();
    EXPECT_EQ(lab.page.SmartTestList.row(4),
              (std::vector<std::string>{"The previous self-test completed having the read element of the test failed", "7"}));
}

TEST_F(SmartTests, AbortResetsAndSendsTheAbortSubcommand) {
    usePio();
    choose(2);
    page.test.RzBitBtn13.click();
    page.test.RzBitBtn29.click();
    // Abort writes 127 (0x7F) into the subcommand field before it sends it.
    EXPECT_EQ(page.test.SmVSTestEdit.value(), 127);
    EXPECT_TRUE(logged("Aborting offline SMART Test"));
    EXPECT_EQ(t.lastMessage(), "Send abort SMART test command");
    EXPECT_TRUE(received(0xD4, 0x7F));
    getSmart();
    // The abort resets the drive before it sends 0x7F. The drive therefore reports status 2
    // (interrupted by a reset) and not an abort by the host.
    EXPECT_EQ(page.SmartTestList.cell(4, 1), "2") << "the reset came first: interrupted";

    // Refusing 0xD4 makes a second abort fail, and the failure is logged with error mark "4".
    drive().rejectSmart(0xD4);
    page.test.RzBitBtn29.click();
    EXPECT_EQ(markOf("Error after command!"), "4");
}

TEST_F(SmartTests, ApiRoutesAndTheScsiDrive) {
    useApi("0");
    choose(1);
    page.test.RzBitBtn13.click();
    EXPECT_TRUE(t.drive(0x1F0).smart().attributes().size() > 0);
    // A reference to the live log, so the later any_of also sees the commands sent by the abort
    // click.
    auto& sent = t.drive(0x1F0).commandsReceived();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](auto& tf) { return tf.command == 0xB0 && tf.features == 0xD4 && tf.lbaLow == 1; }));
    page.test.RzBitBtn29.click();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](auto& tf) { return tf.features == 0xD4 && tf.lbaLow == 0x7F; }));
    EXPECT_EQ(t.lastMessage(), "Send abort SMART test command");

    // Device "6" is a non-ATA drive. Begin logs the unsupported line instead of sending anything.
    SmartLab scsi;
    scsi.useApi("6");
    scsi.page.test.RzBitBtn13.click();
    EXPECT_EQ(scsi.markOf("Non-ATA device unsupport SMART test's"), "4");
}

TEST_F(SmartTests, TheIbmSwitchBracketsTheReadsOfItsFamilies) {
    // The primary master is a Hitachi (family 2), which has the vendor switch.
    t.startPio(0x1F0, 0x3F6);
    // Reading the passport fills in the family code, which is what enables the vendor checkbox.
    app.form.commands.PasspBtn.click();
    ASSERT_TRUE(page.monitor.IBMSmartChk.enabled());
    getSmart();
    std::vector<std::pair<uint8_t, uint8_t>> switches;
    for (const auto& tf : t.drive(0x1F0).commandsReceived())
        if (tf.command == 0xB0 && (tf.features == 0xF8 || tf.features == 0xD0)) switches.emplace_back(tf.features, tf.count);
    // The last three switch commands of one read should be: switch on (0xF8, count 0xF6), the data
    // read 0xD0, then switch off (0xF8, count 0x00).
    ASSERT_GE(switches.size(), 3u);
    EXPECT_EQ(switches[switches.size() - 3], (std::pair<uint8_t, uint8_t>{0xF8, 0xF6})) << "on before the data";
    EXPECT_EQ(switches[switches.size() - 2].first, 0xD0);
    EXPECT_EQ(switches.back(), (std::pair<uint8_t, uint8_t>{0xF8, 0x00})) << "off after it";

    // Unchecked, or on a drive of another family, the switch is left alone.
    page.monitor.IBMSmartChk.setChecked(false, form::Origin::User);
    // Only commands logged after this point are checked, so the switches of the earlier read are
    // ignored.
    const size_t before = t.drive(0x1F0).commandsReceived().size();
    getSmart();
    const auto& all = t.drive(0x1F0).commandsReceived();
    EXPECT_TRUE(std::none_of(all.begin() + long(before), all.end(), [](auto& tf) { return tf.features == 0xF8; }));
    // The secondary drive of usePio is of another family, so after its passport is read the
    // checkbox is disabled.
    usePio();
    app.form.commands.PasspBtn.click();
    EXPECT_FALSE(page.monitor.IBMSmartChk.enabled());
}
