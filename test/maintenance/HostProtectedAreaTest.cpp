/*
 * Checks the size parser and the host protected area actions on the simulated secondary master,
 * whose native size is 40031712 LBAs. The fixture reads the passport first, so sizes and fields
 * are known before any action. setSize puts a size into L1 and picks temporary or permanent with
 * HPATpChk. It then answers one confirmation with Yes and clears the queue afterwards. Tests check
 * the drive's current maximum across power cycles, the commands it received, the log lines and the
 * fields refreshed from the reread passport.
 */
#include "access/SizeParse.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvane;
using testsupport::TestApp;

namespace {

struct Hpa : ::testing::Test {
    TestApp t;
    shell::App& app = *t.app;
    form::HpaGroup& g = app.form.standard.hpa;
    static constexpr int64_t kNative = 40031712; // the secondary master
    Hpa() {
        t.startPio(0x170, 0x376);
        EXPECT_TRUE(app.passportReader.readPassport(true, true));
    }
    sim::AtaDevice& drive() { return t.drive(0x170); }
    bool logged(const std::string& text) {
        auto m = t.messages();
        return std::find(m.begin(), m.end(), text) != m.end();
    }
    bool setSize(const std::string& text, bool temporary) {
        g.L1.setText(text);
        g.HPATpChk.setChecked(temporary);
        t.dialogs.answers.push_back(form::Answer::Yes);
        const bool done = app.hostProtectedArea.setMaxSize();
        // Drops any unused answer, so a call refused before its question cannot leave a Yes for
        // the next call.
        t.dialogs.answers.clear();
        return done;
    }
};

} // namespace

TEST(SizeParse, UnitsDigitsAndOverflow) {
    // The third argument is sectors per MiB and the second is the whole for percentages. "100 Mb"
    // is 100 × 2048 = 204800 and "17%" of 1000000 is 170000. Letters are skipped, so "12abc34" is
    // 1234, and so is the dot, so "1.5G" counts as 15 G of 2097152 each.
    const std::tuple<const char*, int64_t> cases[] = {
        {"100 Mb", 204800},   {"17%", 170000},  {"204G", 427819008}, {"131072134", 131072134}, {"1 kb", 2},
        {"12abc34", 1234},    {"none", 0},      {"", 0},             {"  5  ", 5},               {"1.5G", 15LL * 2097152},
        {"2T", 2LL * 1048576 * 2048}};
    for (auto& [text, sectors] : cases) EXPECT_EQ(access::parseSizeValue(text, 1000000, 2048), sectors) << text;
    // A failed conversion comes back as an empty result, which differs from a value of 0.
    EXPECT_FALSE(access::parseSizeValue("99999999999999999999", 1000000, 2048)) << "too long for 64 bits";
    EXPECT_FALSE(access::parseSizeValue("9999999999999T", 1000000, 2048)) << "the product overflows";
    EXPECT_EQ(access::parseSizeValue("100 Mb", 0, 512), 51200) << "2048-byte sectors: 512 of them a MiB";
}

TEST_F(Hpa, TheNativeSizeIsReadAndShownInTheChosenUnit) {
    auto native = app.hostProtectedArea.readNativeSize();
    ASSERT_TRUE(native);
    EXPECT_EQ(*native, kNative);
    // 40031712 / 2048 = 19546.7, which is shown truncated as 19546 Mb.
    EXPECT_EQ(t.lastMessage(), "Get native size...OK, 40031712 LBAs (19546 Mb)");
    EXPECT_EQ(g.L1.text(), "40031712");
    // The bar has 400 steps of kNative / 400 = 100079 LBAs each, so position 200 gives 20015800.
    EXPECT_EQ(g.HpaTrack.position(), 400);
    g.HpaMbBox.setChecked(true);
    // NHPABtn refills L1 with the native size in the unit HpaMbBox chooses.
    g.NHPABtn.click();
    EXPECT_EQ(g.L1.text(), "19546 Mb");
    g.HpaMbBox.setChecked(false);
    g.HpaTrack.setPosition(200);
    EXPECT_EQ(g.L1.text(), std::to_string(200 * (kNative / 400)));
    g.HpaTrack.setPosition(400);
    EXPECT_EQ(g.L1.text(), std::to_string(kNative)) << "the end of the bar is the native size itself";
}

TEST_F(Hpa, ATemporarySizeLastsUntilPowerOffAPermanentOneSurvivesIt) {
    // Half of 40031712 is 20015856, which is 9773 Mb.
    ASSERT_TRUE(setSize("50%", true));
    EXPECT_TRUE(logged("Set HPA Command, Max LBA=20015856 (9773 Mb), temporarily"));
    EXPECT_EQ(drive().currentMax(), 20015856u);
    EXPECT_EQ(app.session.maxLba, 20015856u) << "the passport was read again";
    // The end fields show the last address, the new maximum minus one.
    EXPECT_EQ(app.form.tests.EndLbaEdit.text(), "20015855");
    EXPECT_EQ(app.form.standard.seek.SeekEndLbaEdit.text(), "20015855");
    EXPECT_FALSE(drive().store().writtenWithin(0, drive().nativeMax())) << "no sector was written";
    drive().setPowered(false);
    drive().setPowered(true); // off and on again
    EXPECT_EQ(drive().currentMax(), uint64_t(kNative));

    // 30000000 / 2048 = 14648.4, which is logged as 14648 Mb.
    ASSERT_TRUE(setSize("30000000", false));
    EXPECT_TRUE(logged("Set HPA Command, Max LBA=30000000 (14648 Mb), permanent"));
    drive().setPowered(false);
    drive().setPowered(true); // off and on again
    EXPECT_EQ(drive().currentMax(), 30000000u);
}

TEST_F(Hpa, RefusalsSendNothingAndSayWhy) {
    // With biglbaChk off, the size is sent as a 28-bit address.
    app.form.log.biglbaChk.setChecked(false);
    size_t before = drive().commandsReceived().size();
    // Twenty digits do not fit in 64 bits, so parsing fails, a dialog is shown and the drive
    // receives nothing.
    EXPECT_FALSE(setSize("99999999999999999999", true));
    EXPECT_EQ(drive().commandsReceived().size(), before) << "a size that does not convert sends nothing";
    ASSERT_FALSE(t.dialogs.shown.empty());
    EXPECT_EQ(t.dialogs.shown.back().text, "'99999999999999999999' is not a valid size");
    EXPECT_EQ(g.L1.text(), "99999999999999999999") << "the field keeps the text";

    // 0 parses, but the command fails, and currentMax stays native.
    EXPECT_FALSE(setSize("0", true));
    EXPECT_EQ(t.lastMessage(), "HPA error! Wrong LBA parameters or need power-restart!");
    EXPECT_EQ(drive().currentMax(), uint64_t(kNative));

    // 200G is 200 × 2097152 = 419430400 sectors. The log gives that request, but the command
    // carries 0x0FFFFFFE, one below the 28-bit limit 0FFFFFFFh.
    EXPECT_FALSE(setSize("200G", true)) << "clamped to 0FFFFFFFh, still above the native size";
    EXPECT_TRUE(logged("Set HPA Command, Max LBA=419430400 (204800 Mb), temporarily"));
    EXPECT_EQ(t.lastMessage(), "HPA error! Wrong LBA parameters or need power-restart!");
    auto& sent = drive().commandsReceived();
    auto setMax = std::find_if(sent.rbegin(), sent.rend(), [](auto& tf) { return tf.command == 0xF9; });
    ASSERT_NE(setMax, sent.rend());
    EXPECT_EQ(setMax->lba28(), 0x0FFFFFFEu);
    EXPECT_EQ(drive().currentMax(), uint64_t(kNative));

    // Under NonDestrChk only temporary changes pass.
    app.form.setup.presets.NonDestrChk.setChecked(true);
    EXPECT_FALSE(setSize("30000000", false)) << "a permanent change is destructive";
    EXPECT_EQ(drive().currentMax(), uint64_t(kNative));
    EXPECT_TRUE(setSize("30000000", true)) << "a temporary one is not";
}
