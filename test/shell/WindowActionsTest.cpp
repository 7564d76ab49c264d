/*
 * Tests the window actions after a normal start on the secondary channel: panel tint colours,
 * function keys, the read and write lamps, the disconnect watch, the register monitor, the
 * status-bar clock and what a switch to API mode clears. The fixture writes Channel=1 and runs
 * startUp in its constructor, so every fixture test begins with the application started. The tests
 * drive the form through clicks, key handlers and timer ticks, then compare colours, captions,
 * pane texts and drive command counts.
 */
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvane;
using form::colours::Black;
using form::colours::Grey;
using form::colours::Lime;
using form::colours::Red;
using shell::WindowActions;
using testsupport::TestApp;

namespace {

struct Window : ::testing::Test {
    TestApp t;
    shell::App& app = *t.app;
    form::MainForm& f = app.form;
    Window() {
        t.dir.write(shell::AppPaths::kIniName, "[ATA Port]\nChannel=1\n");
        app.startUp.startUp();
    }
    size_t count(const std::string& line) const {
        auto m = t.messages();
        return size_t(std::count(m.begin(), m.end(), line));
    }
};

TEST(PanelTint, FormulaStylesRoundingAndClamping) {
    struct {
        form::Colour designed;
        int percent, style;
        form::Colour expected;
    } cases[] = {
        {0xF0F0F0, 60, 0, 0xE7E7ED},  // 240 - 15*0.6 = 231; blue 240 - 5*0.6 = 237
        {0xF0F0F0, 236, 0, 0xF3F3F1}, // -20: 243, 243, 241
        {0xF0F0F0, 90, 1, 0xDFE2F4},  // 223.125 -> 223; 226.5 -> 226 (half to even); 244.5 -> 244
        {0x000000, 100, 0, 0x000000}, // below zero clamps to 0
        {0x101010, 128, 0, 0xFFFFFF}, // -128: far above 255 clamps to 255
        {0xFFFFFF, 100, 0, 0xFFFFFF},
    };
    // The percent goes through uint8_t to int8_t, so table values of 128 and above become
    // negative: 236 becomes -20 and 128 becomes -128, which lighten the colour instead of
    // darkening it.
    for (const auto& c : cases)
        EXPECT_EQ(WindowActions::tint(c.designed, int8_t(uint8_t(c.percent)), c.style), c.expected)
            << std::hex << c.designed << " " << std::dec << c.percent << "/" << c.style;
}

TEST_F(Window, StartUpTintsThePanels) {
    // Start-up must give the two panels the same colours that tint gives for the third and second
    // rows of the table above.
    EXPECT_EQ(f.commands.GrayPanel.colour(), WindowActions::tint(0xF0F0F0, 90, 1));
    EXPECT_EQ(f.tests.CountersPanel.colour(), WindowActions::tint(0xF0F0F0, -20, 0));
}

TEST_F(Window, FunctionKeysPressTheButtonsTheirPagesOwn) {
    f.MainPage.setActiveIndex(1);
    ASSERT_FALSE(f.advanced.partitions.PartBox.enabled());
    app.windowActions.functionKey(6);
    // F6 does not change the page while the partition viewer is still disabled before a passport
    // read.
    EXPECT_EQ(f.MainPage.activeIndex(), 1) << "F6 waits for the partition viewer";

    f.MainPage.setActiveIndex(4);
    f.commands.PasspBtn.setEnabled(false);
    app.windowActions.functionKey(2);
    // F2 switches to page 0 even when the passport button is disabled, but it only reads the drive
    // once the button is enabled again.
    EXPECT_EQ(f.MainPage.activeIndex(), 0);
    EXPECT_EQ(app.session.maxLba, 0u) << "a disabled Passp reads nothing";
    f.commands.PasspBtn.setEnabled(true);
    app.windowActions.functionKey(2);
    EXPECT_EQ(app.session.maxLba, 40031712u) << f.HdPanel.pane(0);
    // Reading the passport also enables the partition viewer.
    EXPECT_TRUE(f.advanced.partitions.PartBox.enabled());

    f.header.APIRg.setItemIndex(0, form::Origin::User);
    // The command count of the secondary master before and after F3 shows that F3 sent nothing in
    // API mode.
    size_t before = t.drive(0x170).commandsReceived().size();
    app.windowActions.functionKey(3);
    EXPECT_EQ(t.drive(0x170).commandsReceived().size(), before) << "F3 does nothing in API mode";

    app.windowActions.functionKey(8);
    EXPECT_TRUE(f.viewBuffer.visible());
    EXPECT_EQ(f.viewBuffer.caption(), "View buffer");
    app.windowActions.functionKey(1);
    EXPECT_TRUE(f.help.visible());
}

TEST_F(Window, TestsPageTakesTheFocusToTheJumpControl) {
    f.MainPage.setActiveIndex(2);
    EXPECT_TRUE(f.tests.Qn.focused());
}

TEST_F(Window, ReadWriteIndicatorsAndTheBusyPicture) {
    app.session.readActive = true;
    // Each tick sets the lamps from the session flags: lime for reading, red for writing, grey
    // when idle.
    app.windowActions.readWriteTick();
    EXPECT_EQ(f.commands.RdLed.colour(), Lime);
    EXPECT_EQ(f.commands.WrtLed.colour(), Grey);
    app.session.readActive = false;
    app.session.writeActive = true;
    app.windowActions.readWriteTick();
    EXPECT_EQ(f.commands.RdLed.colour(), Grey);
    EXPECT_EQ(f.commands.WrtLed.colour(), Red);
    EXPECT_EQ(f.AppIcon.picture(), "") << "the task-bar picture changes only while minimized";
    app.startUp.onMinimize();
    // After onMinimize the tick updates the task-bar picture as well.
    app.windowActions.readWriteTick();
    EXPECT_EQ(f.AppIcon.picture(), "normal");
}

TEST(DisconnectWatch, AnEmptyChannelIsReportedOnce) {
    TestApp t("empty");
    t.dir.write(shell::AppPaths::kIniName, "[ATA Port]\nChannel=1\n");
    t.lab->channelAt(0x170)->emptyBusValue = 0x7F; // BUSY pulled low: every other bit reads as one
    auto& app = *t.app;
    // The channel is set up before startUp, so start-up already sees the empty bus.
    app.startUp.startUp();
    app.pio.lightStatusPanel();
    app.pio.updateStatusPanel();
    app.windowActions.disconnectWatch();
    app.pio.updateStatusPanel(); // the same value again: the panel does not repaint
    app.windowActions.disconnectWatch();
    auto m = t.messages();
    // The watch runs twice, but the disconnect is logged exactly once.
    EXPECT_EQ(std::count(m.begin(), m.end(), "Port 0170h - drive disconnected!"), 1) << t.lastMessage();
    // Every status lamp shows black with white text for the empty channel.
    for (auto& lamp : app.form.registers.status) {
        EXPECT_EQ(lamp.shape.colour(), Black);
        EXPECT_EQ(lamp.label.fontColour(), form::colours::White);
    }
}

} // namespace

namespace {

TEST_F(Window, RegisterPanelClickTogglesTheMonitorWithItsColours) {
    auto& monitor = f.registryMonitor;
    ASSERT_FALSE(monitor.visible());
    EXPECT_EQ(monitor.R[0].fontColour(), Lime);
    // A click on a status lamp's label opens the monitor, and a click on the error register label
    // closes it again.
    f.registers.status[1].label.click();
    EXPECT_TRUE(monitor.visible());
    EXPECT_EQ(monitor.R[6].caption(), "50") << "the status register of the ready secondary master";
    // Colour choice 1 repaints the monitor's values in yellow instead of the default lime.
    monitor.FontColourGrp.setItemIndex(1, form::Origin::User);
    EXPECT_EQ(monitor.R[3].fontColour(), form::colours::Yellow);
    f.registers.ErrorRegLabel.click();
    EXPECT_FALSE(monitor.visible());
    f.header.APIRg.setItemIndex(0, form::Origin::User);
    f.registers.status[0].shape.click();
    EXPECT_FALSE(monitor.visible()) << "in API mode there are no registers to show";
}

} // namespace

namespace {

// The clock pane ticks in both modes; only PIO watches the port for a disconnected drive.
TEST_F(Window, TheStatusBarClockRunsInApiModeToo) {
    f.header.APIRg.setItemIndex(0, form::Origin::User);
    ASSERT_EQ(app.session.accessMode, access::AccessMode::Api);
    // Each step moves the test clock by one second and processes events, so the clock pane must
    // show the newly set time.
    for (const char* time : {"10:00:01", "10:00:02"}) {
        t.facts.time = time;
        t.clock.advanceMs(1000);
        t.ui.processEvents();
        EXPECT_EQ(f.HdPanel.pane(4), time);
    }
}

} // namespace

namespace {

// After a switch to API mode the drive read in PIO mode is no longer the one selected: the status
// bar and the pages forget its facts and measurements until a passport is read.
TEST_F(Window, ASwitchOfModeLeavesNoFactsOfTheDriveSelectedBefore) {
    app.windowActions.functionKey(2);
    // Before the switch, F2 has filled the status bar and the passport list from the PIO drive.
    ASSERT_EQ(f.HdPanel.pane(0), app.passport.Model);
    ASSERT_NE(f.HdPanel.pane(1), "");
    ASSERT_GT(f.standard.passport.Psp.rowCount(), 5u);
    // These three values are set by hand to stand for earlier measurements, so the test can check
    // that the switch resets them.
    f.advanced.rpm.RpmLED.setCaption("7200"); // measured on the PIO drive
    f.advanced.rpm.RpmLED.setFontColour(Lime);
    f.standard.hpa.L1.setText("100 Mb");
    f.header.APIRg.setItemIndex(0, form::Origin::User);
    EXPECT_EQ(f.HdPanel.pane(0), "Press 'Passport' to init drive");
    for (size_t pane : {1u, 2u, 3u}) EXPECT_EQ(f.HdPanel.pane(pane), "") << pane;
    EXPECT_EQ(f.standard.passport.Psp.rowCount(), 0u);
    EXPECT_EQ(f.advanced.rpm.RpmLED.caption(), "0");
    EXPECT_NE(f.advanced.rpm.RpmLED.fontColour(), Lime);
    // The HPA field goes back to 1 rather than to an empty text.
    EXPECT_EQ(f.standard.hpa.L1.text(), "1");
    // The device the list selects has its own facts once read.
    app.windowActions.functionKey(2);
    EXPECT_EQ(f.HdPanel.pane(0), app.passport.Model);
    EXPECT_NE(f.HdPanel.pane(0), "");
}

} // namespace
