/*
 * Drives the simulated NVMe drive of the default SmartLab through the same buttons a user presses,
 * then checks the device list, passport page, status bar and SMART page. The passport is always
 * read first by selecting API device "9", and the SMART tests depend on that read having happened.
 * The row lookups scan a list's label column. When a label is missing they return a "(no row ...)"
 * text instead of failing, so the assertion message shows which row is absent.
 */
#include "info/SmartLab.h"

#include <gtest/gtest.h>

using namespace korvane;
using testsupport::SmartLab;

namespace {

// The default lab's NVMe drive (row "9" of the device list), reached as a user does.
struct NvmeDrive : ::testing::Test {
    SmartLab lab;
    shell::App& app = lab.app;
    // This is the simulated controller behind device 9. Tests change its health fields between
    // reads to steer the verdict.
    sim::NvmeController& controller() { return *lab.t.lab->disks()[9].nvme; }

    // Selects device 9 through the API, then presses the passport button, in the same order a user
    // follows.
    void passport() {
        lab.useApi("9");
        app.form.commands.PasspBtn.click();
    }
    // Column 2 holds the value and column 3 the comment beside it. An absent label gives a
    // readable sentinel rather than an empty string.
    std::string row(const std::string& label, size_t column = 2) const {
        const auto& psp = app.form.standard.passport.Psp;
        for (size_t r = 0; r < psp.rowCount(); ++r)
            if (psp.cell(r, 1) == label) return psp.cell(r, column);
        return "(no row " + label + ")";
    }
    // Same lookup on the SMART list: the field name is in column 1 and its value in column 2.
    std::string health(const std::string& name) const {
        const auto& list = lab.page.SmartList;
        for (size_t r = 0; r < list.rowCount(); ++r)
            if (list.cell(r, 1) == name) return list.cell(r, 2);
        return "(no row " + name + ")";
    }
};

TEST_F(NvmeDrive, TheDeviceListTypesItAsNvmeWithItsModel) {
    lab.useApi("9");
    const auto& list = app.form.standard.api.ApiList;
    ASSERT_GE(list.rowCount(), 10u);
    ASSERT_EQ(list.cell(9, 1), "9");
    EXPECT_EQ(list.cell(9, 3), "Korvane NV500 NVMe SSD");
    EXPECT_EQ(list.cell(9, 4), "NVMe");
    // Row 8 keeps its plain virtual-drive model, so the NVMe entry stays confined to row 9.
    EXPECT_EQ(list.cell(8, 3), "Virtual drive") << "the drive before it is unchanged";
}

TEST_F(NvmeDrive, PassportShowsIdentityFeaturesAndTheStatusBar) {
    passport();
    EXPECT_EQ(app.form.standard.passport.Psp.columns()[2].caption, "    NVMe  Drive passport:");
    EXPECT_EQ(row("Model:"), "Korvane NV500 NVMe SSD");
    EXPECT_EQ(row("Serial:"), "KNV500-0001");
    EXPECT_EQ(row("Firmware:"), "2.1.0");
    EXPECT_EQ(row("Disk size:"), "976773168 LBAs");
    EXPECT_EQ(row("LBA size:"), "512 Bytes");
    EXPECT_EQ(row("LBA size:", 3), "format 0 of 2");
    EXPECT_EQ(row("Namespace:"), "1");
    EXPECT_EQ(row("NVMe:"), "1.4");
    EXPECT_EQ(row("Cache:"), "volatile write cache");
    EXPECT_EQ(row("Format:"), "Format NVM");
    EXPECT_EQ(row("Format:", 3), "crypto erase");
    EXPECT_EQ(row("Sanitize:"), "crypto erase, block erase");
    EXPECT_EQ(row("Self-test:"), "yes");
    EXPECT_EQ(row("Temp max:"), "80 C warning, 85 C critical");
    EXPECT_EQ(row("Features:"), "Non ATA, NVMe, SSD");
    EXPECT_EQ(app.form.HdPanel.pane(0), "Korvane NV500 NVMe SSD");
    EXPECT_EQ(app.form.HdPanel.pane(1), "SN: KNV500-0001");
    EXPECT_EQ(app.form.HdPanel.pane(2), "Fw: 2.1.0");
    EXPECT_EQ(app.passport.driveKind, platform::DriveKind::Nvme);
    const std::string all = app.passportReport.copyAllText();
    EXPECT_NE(all.find("Sanitize:"), std::string::npos) << all;
    EXPECT_NE(all.find("KNV500-0001"), std::string::npos) << all;

    // Another drive after it gets its own passport, not the NVMe rows.
    lab.useApi("8");
    app.form.commands.PasspBtn.click();
    EXPECT_EQ(row("NVMe:"), "(no row NVMe:)");
}

TEST_F(NvmeDrive, SmartPageShowsTheHealthLogWithAVerdict) {
    passport();
    lab.getSmart();
    EXPECT_EQ(lab.status(), "GOOD");
    EXPECT_TRUE(lab.logged("Get NVMe health log... OK"));
    EXPECT_TRUE(lab.logged("NVMe health = GOOD"));
    EXPECT_EQ(health("Critical warning"), "none");
    EXPECT_EQ(health("Composite temperature"), "36 C");
    EXPECT_EQ(health("Available spare"), "100% (threshold 10%)");
    EXPECT_EQ(health("Power cycles"), "42");
    EXPECT_EQ(health("Power-on hours"), "1310 h");
    EXPECT_EQ(lab.temperature(), "36 \xC2\xB0" "C");
    EXPECT_EQ(app.smartReader.lastStatus(), 1);

    // Setting this critical-warning bit alone turns the verdict from GOOD to BAD!, and lastStatus
    // goes from 1 to 0. The log names the bit as reliability degraded.
    controller().health.criticalWarning = 0x04;
    lab.getSmart();
    EXPECT_EQ(lab.status(), "BAD!");
    EXPECT_EQ(app.smartReader.lastStatus(), 0);
    EXPECT_TRUE(lab.logged("NVMe health = BAD: Critical warning reliability degraded"));
    // Only the critical-warning cell in row 0 turns red. The row after it keeps navy.
    EXPECT_EQ(lab.page.SmartList.colourOf(0, 2), form::colours::Red);
    EXPECT_EQ(lab.page.SmartList.colourOf(1, 2), form::colours::Navy);
}

} // namespace
