/*
 * Exercises the ATA security manager on the custom channel at D400h/D802h, whose master is an SSD
 * with the security feature set and whose slave is a locked drive. Helpers set the password text
 * and the type and level radio groups, and anyLogLineHas scans both the message list and
 * eventlog.txt for a secret. Tests build the 512-byte password block in the session buffer. They
 * then lock, unlock and erase through PIO and through USB bridge device 5 in API mode. Checks
 * cover the simulated security state, the commands received, and that refused paths send nothing.
 */
#include "support/TestApp.h"
#include "support/LabHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace korvane;
using testsupport::TestApp;

namespace {

// The custom channel: an SSD with the security feature set (master), a locked drive (slave).
struct Security : ::testing::Test {
    TestApp t;
    shell::App& app = *t.app;
    form::SecurityGroup& g = app.form.standard.security;
    Security() { t.startPio(0xD400, 0xD802); }
    void useLocked() { t.usePio(0xD400, 0xD802, true); }
    sim::AtaDevice& ssd() { return t.drive(0xD400); }
    sim::AtaDevice& locked() { return t.drive(0xD400, true); }
    bool logged(const std::string& text) {
        auto m = t.messages();
        return std::find(m.begin(), m.end(), text) != m.end();
    }
    // Type index 0 sets 01h in byte 0 and level index 1 sets 01h in byte 1, so the defaults 1 and
    // 0 give a zero control word.
    void password(const std::string& text, int type = 1, int level = 0) {
        g.PwdEdit.setText(text);
        g.PwdTypeGrp.setItemIndex(type);
        g.PwdLevGrp.setItemIndex(level);
    }
    // Checks the live messages first, then the event log file, which holds only what has been
    // flushed to it.
    bool anyLogLineHas(const std::string& secret) {
        for (auto& m : t.messages())
            if (m.find(secret) != std::string::npos) return true;
        return t.dir.read("eventlog.txt").find(secret) != std::string::npos;
    }
};

} // namespace

TEST_F(Security, TheBlockCarriesTheControlWordAndThePassword) {
    // Each entry gives the type, the level and the expected bytes 0 and 1 of the block.
    const std::tuple<int, int, uint8_t, uint8_t> words[] = {{1, 1, 0x00, 0x01}, {0, 0, 0x01, 0x00}, {0, 1, 0x01, 0x01}};
    for (auto [type, level, low, high] : words) {
        password("abc", type, level);
        ASSERT_TRUE(app.securityManager.buildBlock());
        // The block sits in the session's sector buffer, with the password from offset 2 and zeros
        // through byte 511.
        const uint8_t* b = app.session.buffers.sectorBytes();
        EXPECT_EQ(b[0], low);
        EXPECT_EQ(b[1], high);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 2), 3), "abc");
        EXPECT_TRUE(std::all_of(b + 5, b + 512, [](uint8_t v) { return v == 0; }));
    }
    password("abc", 0, 1);
    // enhancedErase adds 02h to byte 0 only in the erase block: 01h | 02h = 03h.
    app.securityManager.enhancedErase = true;
    ASSERT_TRUE(app.securityManager.buildBlock(true));
    EXPECT_EQ(app.session.buffers.sectorBytes()[0], 0x03) << "Master, enhanced erase";
    ASSERT_TRUE(app.securityManager.buildBlock());
    EXPECT_EQ(app.session.buffers.sectorBytes()[0], 0x01) << "only the erase block carries the mode";
    app.securityManager.enhancedErase = false;
    // The 31-byte file is one byte short of a password; the 40-byte one is longer than the 32
    // bytes taken.
    t.dir.write("short.pwd", std::string(31, 'x'));
    t.dir.write("long.pwd", std::string(32, 'k') + "TAILTAIL");
    t.dialogs.fileNames.push_back(t.dir.file("short.pwd")); // "F" checks the length at once
    g.FilePwdBtn.click();
    EXPECT_EQ(t.lastMessage(), "File has incorrect length!");
    t.dialogs.fileNames.push_back(t.dir.file("long.pwd"));
    g.FilePwdBtn.click();
    EXPECT_EQ(g.PwdEdit.text(), "file: long.pwd") << "the name without its folder";
    // A field starting "file: " makes buildBlock load that file from the folder of the last F
    // choice and check its length again.
    password("file: short.pwd"); // typed by hand: found in the folder "F" chose
    EXPECT_FALSE(app.securityManager.buildBlock());
    EXPECT_EQ(t.lastMessage(), "File has incorrect length!");
    password("file: long.pwd");
    ASSERT_TRUE(app.securityManager.buildBlock());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(app.session.buffers.sectorBytes() + 2), 32), std::string(32, 'k'));
    // Byte 34 is the first byte after the 32 password bytes that start at offset 2.
    EXPECT_EQ(app.session.buffers.sectorBytes()[34], 0) << "only 32 bytes are taken";
    EXPECT_EQ(g.PwdEdit.text(), "file: long.pwd");
    password("file: missing.pwd");
    EXPECT_FALSE(app.securityManager.buildBlock());
    EXPECT_EQ(t.lastMessage(), "File error!");
}

TEST_F(Security, LockThenUnlockInPioAndThePasswordNeverReachesTheLog) {
    app.form.setup.log.SaveLogChk.setChecked(true);
    password("s3cretPW");
    // With no answer queued, the question is refused and nothing is sent.
    EXPECT_FALSE(app.securityManager.lock()) << "no answer: refused, nothing sent";
    EXPECT_FALSE(ssd().security().enabled());
    // The question contains the passport's Model, then ", SN ", then its Serial.
    EXPECT_NE(t.dialogs.shown.back().text.find(app.passport.Model + ", SN " + app.passport.Serial),
              std::string::npos)
        << "the question names the drive: " << t.dialogs.shown.back().text;
    t.dialogs.answers.push_back(form::Answer::Yes);
    EXPECT_TRUE(app.securityManager.lock());
    EXPECT_TRUE(logged("Password sended to drive."));
    EXPECT_TRUE(ssd().security().enabled());
    EXPECT_TRUE(app.passport.SecurityEnabled) << "the passport was read again";
    ssd().setPowered(false);
    ssd().setPowered(true);
    EXPECT_TRUE(ssd().security().locked()) << "a set password locks the drive at power-on";

    // One unlock both unlocks the drive and removes its password, hence the two log lines.
    t.dialogs.answers.push_back(form::Answer::Yes);
    EXPECT_TRUE(app.securityManager.unlock());
    EXPECT_TRUE(logged("Unlock complete."));
    EXPECT_TRUE(logged("PWD removing complete."));
    EXPECT_FALSE(ssd().security().enabled());
    EXPECT_FALSE(ssd().security().locked());
    // Flushing writes the event log file, so anyLogLineHas checks its content as well.
    app.eventLog.flush();
    EXPECT_FALSE(anyLogLineHas("s3cretPW"));
}

TEST_F(Security, AWrongPasswordCountsDownUntilTheAttemptsExpire) {
    useLocked();
    password("wrong");
    // The starting count comes from the drive, so the check holds whatever limit the lab sets.
    int before = locked().security().attemptsLeft();
    auto unlock = [&] {
        t.dialogs.answers.push_back(form::Answer::Yes);
        return app.securityManager.unlock();
    };
    EXPECT_FALSE(unlock());
    EXPECT_TRUE(logged("Error after DISPWD"));
    EXPECT_EQ(locked().security().attemptsLeft(), before - 1);
    EXPECT_TRUE(locked().security().locked());
    // Ten more wrong attempts run the counter out.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(unlock());
    EXPECT_TRUE(locked().security().countExpired());
    EXPECT_TRUE(logged("Error after DISPWD: attempts EXPIRED"));
    password("user123"); // even the right one is refused now
    EXPECT_FALSE(unlock());
    EXPECT_TRUE(locked().security().locked());
}

TEST_F(Security, AFrozenDriveRefusesAndEraseStopsBeforeSendingAnything) {
    // freezeLock puts the SSD in the frozen state, so the SET PASSWORD it receives is aborted.
    ssd().security().freezeLock();
    password("pw");
    t.dialogs.answers.push_back(form::Answer::Yes);
    EXPECT_FALSE(app.securityManager.lock());
    EXPECT_TRUE(logged("Error after PWD")) << "the lab aborts SET PASSWORD at the end of its block";
    EXPECT_FALSE(ssd().security().enabled());
    t.dialogs.answers.push_back(form::Answer::Yes);
    // Commands received before the erase are skipped below; std::min keeps the start inside the
    // list if it is shorter now.
    size_t before = ssd().commandsReceived().size();
    app.securityManager.erase();
    EXPECT_TRUE(logged("Drive FROZEN! Restart HDD!"));
    auto& sent = ssd().commandsReceived();
    EXPECT_TRUE(std::none_of(sent.begin() + long(std::min(before, sent.size())), sent.end(),
                             [](auto& tf) { return tf.command >= 0xF1 && tf.command <= 0xF6; }));
}

TEST_F(Security, EraseSetsItsOwnPasswordsErasesAndPutsTheFieldsBack) {
    ssd().store().clearWriteLog();
    // These are the values the erase must restore after setting its own passwords.
    password("keepme", 1, 0);
    t.dialogs.answers.push_back(form::Answer::Yes);
    app.securityManager.erase();
    // The lab's drive finishes as soon as it is polled, so it has erased by the time it is asked.
    EXPECT_TRUE(logged("Starting security ERASE, ~2 min.")) << "the SSD announces two minutes";
    EXPECT_TRUE(logged("Security ERASE done"));
    EXPECT_EQ(g.PwdEdit.text(), "keepme");
    EXPECT_EQ(g.PwdTypeGrp.itemIndex(), 1);
    EXPECT_EQ(g.PwdLevGrp.itemIndex(), 0);
    EXPECT_FALSE(ssd().store().writes().empty()) << "the media was erased";
    EXPECT_FALSE(ssd().security().enabled()) << "a completed erase removes the user password";
}

TEST_F(Security, EraseIsRefusedInUsbModeAndUnderTheNonDestructiveSetting) {
    // NonDestrChk also disables PwdEraseBtn, and calling erase directly is still refused before
    // any dialog.
    app.form.setup.presets.NonDestrChk.setChecked(true);
    EXPECT_FALSE(g.PwdEraseBtn.enabled());
    app.securityManager.erase();
    EXPECT_TRUE(t.dialogs.shown.empty()) << "refused before the question";
    EXPECT_FALSE(ssd().security().enabled());
    app.form.setup.presets.NonDestrChk.setChecked(false);
    EXPECT_TRUE(g.PwdEraseBtn.enabled());
    app.session.accessMode = access::AccessMode::Api;
    app.session.apiDeviceNumber = 5; // the USB bridge
    app.securityManager.erase();
    EXPECT_EQ(t.lastMessage(), "Sorry... Security Erase disabled on USB-mode!");
}

TEST_F(Security, InUsbModeTheLockGoesThroughSatAfterTheWarning) {
    app.session.accessMode = access::AccessMode::Api;
    app.session.apiDeviceNumber = 5; // the USB bridge
    // Rereading the passport through the bridge sets UsbMode, which retitles the group.
    ASSERT_TRUE(app.passportReader.readPassport(true, true));
    ASSERT_TRUE(app.passport.UsbMode);
    EXPECT_EQ(g.SecurityBox.caption(), " Security manager: USB-mode ");
    auto& disk = *t.lab->disks()[5].device;
    password("usbpw");
    // The USB lock first shows a warning; with no answer queued, the warning is refused.
    app.securityManager.lock(); // no answer queued: the warning is refused
    ASSERT_FALSE(t.dialogs.shown.empty());
    EXPECT_EQ(t.dialogs.shown.back().text.find("You want to set a hardware password to drive!") != std::string::npos, true);
    EXPECT_FALSE(disk.security().enabled()) << "No sets nothing";
    t.dialogs.answers.push_back(form::Answer::Yes);
    app.securityManager.lock();
    EXPECT_TRUE(logged("Password sended to drive."));
    EXPECT_TRUE(disk.security().enabled());
}

TEST_F(Security, ADriveThatStopsAnsweringMidEraseIsReportedAndNotCountedErased) {
    ssd().store().clearWriteLog();
    t.dialogs.answers.push_back(form::Answer::Yes);
    // The drive takes both passwords, then leaves the bus halfway through the erase block.
    int blocks = 0;
    // The subscriber sees every passport read during the erase, and the first one with
    // SecurityLevelMax set arms the fault.
    app.passportSubscribers.subscribe([&](const info::DrivePassport& p) {
        // Armed after the second password: the next passport's 256 words, then 100 of the block.
        if (p.SecurityLevelMax && ++blocks == 1) ssd().faults.disappearAfterWords = 256 + 100;
    });
    app.securityManager.erase();
    auto m = t.messages();
    // rfind at position 0 tests whether a line starts with the prefix.
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](auto& line) { return line.rfind("Error after DISPWD,", 0) == 0; }));
    EXPECT_FALSE(logged("Starting security ERASE, ~2 min."));
    EXPECT_TRUE(ssd().store().writes().empty()) << "nothing was erased";
}

TEST_F(Security, AnApiUnlockThatNeedsAnEraseNeverReachesAPioChannel) {
    // A PIO drive was selected first, then the USB drive, locked at Maximum level.
    t.usePio(0x170, 0x376);
    app.form.commands.PasspBtn.click();
    auto& usb = *t.lab->disks()[5].device;
    // The password is set through the lab's security model directly, and the power cycle then
    // locks the drive.
    ASSERT_TRUE(usb.security().setPassword(testsupport::securityBlock("usbpw", false, true).data()));
    usb.setPowered(false);
    usb.setPowered(true);
    ASSERT_TRUE(usb.security().locked());
    app.session.ntFamily = true;
    app.session.accessMode = access::AccessMode::Api;
    app.session.apiDeviceNumber = 5;
    ASSERT_TRUE(app.passportReader.readPassport(true, true));
    ASSERT_TRUE(app.passport.SecurityLevelMax);
    // Snapshots each present PIO device's command total in the same base and slave order the later
    // loop walks, so before[i] lines up.
    std::vector<uint64_t> before;
    for (uint16_t base : {0x1F0, 0x170, 0xD400})
        for (bool slave : {false, true})
            if (t.lab->channelAt(base)->device(slave)) before.push_back(t.drive(base, slave).commandsTotal());
    // Origin::User makes the change count as the user's own choice in the form.
    g.PwdTypeGrp.setItemIndex(0, form::Origin::User); // the Master password
    // Three Yes answers mean no question refuses, so the refusal checked below comes from the
    // USB-mode rule.
    t.dialogs.answers.assign(3, form::Answer::Yes);
    EXPECT_FALSE(app.securityManager.unlock());
    EXPECT_EQ(t.lastMessage(), "Sorry... Security Erase disabled on USB-mode!");
    size_t i = 0;
    for (uint16_t base : {0x1F0, 0x170, 0xD400})
        for (bool slave : {false, true})
            if (t.lab->channelAt(base)->device(slave)) {
                EXPECT_EQ(t.drive(base, slave).commandsTotal(), before[i++]) << std::hex << base << " " << slave;
                // Besides the command count, no power or other state change reached any PIO
                // device.
                EXPECT_TRUE(t.drive(base, slave).stateChanges().empty());
            }
    EXPECT_TRUE(usb.security().locked()) << "nothing reached the USB drive either";
}
