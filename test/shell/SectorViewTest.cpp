/*
 * Drives the sector editor of the advanced page and the buffer view window through the test
 * application, with simulated drives on the PIO ports. The fixture starts the secondary channel
 * and clicks PasspBtn, and gives direct access to the simulated drive's store and the message log.
 * In these tests a number typed into the field reads that sector, an edit changes the editor's
 * bytes, and a save asks a question, checks the write guard and the drive the bytes came from, and
 * writes one sector.
 */
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace korvane;

namespace {

// The sector view and the "View buffer" window on the secondary master (the FUJITSU, with an
// unreadable sector at 31000).
struct Sectors : ::testing::Test {
    testsupport::TestApp t;
    shell::App& app = *t.app;
    form::SectorGroup& g = app.form.advanced.sector;
    // The simulated device at base port 0x170, the one the fixture starts.
    sim::AtaDevice& drive() { return t.drive(0x170); }

    Sectors() {
        // Secondary base and control ports; the sector tests read from this channel unless a test
        // switches it.
        t.startPio(0x170, 0x376);
        app.form.commands.PasspBtn.click();
    }
    // True when the exact line appears anywhere in the message log, not only as the last line.
    bool logged(const std::string& line) const {
        auto m = t.messages();
        return std::find(m.begin(), m.end(), line) != m.end();
    }
    // Reads one 512-byte sector straight from the simulated store, past the program, so a test can
    // compare what the editor shows with what the drive holds.
    std::vector<uint8_t> onDisk(uint64_t lba) {
        std::vector<uint8_t> s(512);
        drive().store().read(lba, 1, s.data());
        return s;
    }
};

} // namespace

// Typing a number reads that sector at once. A number beyond the drive is clamped and written back
// into the field; sector 31000 is shown in red with zeroed bytes; "1 Mb" is 1048576 bytes, that is
// 2048 sectors of 512; and text that is no number logs a line and leaves the previous sector
// shown.
TEST_F(Sectors, ReadClampedUnreadableAndNotANumber) {
    ASSERT_TRUE(g.HexeditIn.enabled());
    EXPECT_EQ(g.Label6.caption(), "Press 'Open'");
    g.HexEOppenBtn.click();
    EXPECT_EQ(g.HexeditIn.text(), "00");
    EXPECT_EQ(g.Label6.caption(), "Sec 0");
    EXPECT_EQ(g.Label6.fontColour(), form::colours::Blue);
    EXPECT_TRUE(g.HexESaveBtn.enabled());
    EXPECT_EQ(g.HexE.data(), onDisk(0));

    g.HexeditIn.setText("99999999999", form::Origin::User);
    // maxLba counts sectors, so the last one has number maxLba - 1.
    const std::string last = std::to_string(app.session.maxLba - 1);
    EXPECT_EQ(g.HexeditIn.text(), last) << "the last sector, written back";
    EXPECT_EQ(g.Label6.caption(), "Sec " + last);

    g.HexeditIn.setText("31000", form::Origin::User);
    EXPECT_EQ(g.Label6.caption(), "Sec 31000 Err");
    EXPECT_EQ(g.Label6.fontColour(), form::colours::Red);
    EXPECT_EQ(g.HexE.data(), std::vector<uint8_t>(512, 0));

    g.HexeditIn.setText("1 Mb", form::Origin::User);
    EXPECT_EQ(g.Label6.caption(), "Sec 2048") << "the field takes sizes too";
    const size_t lines = t.messages().size();
    g.HexeditIn.setText("zz", form::Origin::User);
    EXPECT_GT(t.messages().size(), lines) << "a clear line for a number that is not one";
    EXPECT_EQ(g.Label6.caption(), "Sec 2048");
}

TEST_F(Sectors, SaveWritesExactlyTheConfirmedSector) {
    g.HexeditIn.setText("5", form::Origin::User);
    const auto before = onDisk(5);
    g.HexE.edit(17, 0xAB);
    drive().store().clearWriteLog();
    // Refused: nothing reaches the drive.
    EXPECT_FALSE(app.sectorView.saveClick());
    EXPECT_TRUE(logged("Sector 5 not written"));
    EXPECT_TRUE(drive().store().writes().empty());
    EXPECT_EQ(t.dialogs.shown.back().text,
              "Write sector 5 to the drive?\r\nFUJITSU MPG3204AT E, SN VH05T3A27BNK, 40031712 LBA, PIO 170h master")
        << "the question names the drive";

    // A queued Yes confirms the next question: the log must then hold a single one-sector write at
    // LBA 5, and the editor is read back from the drive so no byte stays marked as changed.
    t.dialogs.answers.push_back(form::Answer::Yes);
    g.HexESaveBtn.click();
    ASSERT_EQ(drive().store().writes().size(), 1u);
    EXPECT_EQ(drive().store().writes()[0].lba, 5u);
    EXPECT_EQ(drive().store().writes()[0].count, 1u);
    auto expected = before;
    expected[17] = 0xAB;
    EXPECT_EQ(onDisk(5), expected);
    EXPECT_EQ(g.HexE.data(), expected) << "the view shows the sector read back";
    EXPECT_FALSE(g.HexE.anyChanged());
    EXPECT_EQ(g.Label6.fontColour(), form::colours::Blue);

    // A drive that refuses the write: said so, and the view shows what it still holds.
    drive().store().clearWriteLog();
    // With abortCommand set the drive refuses the write; afterwards the editor shows what the
    // drive still holds, so byte 17 is 0xAB again, not the edited 0xCD.
    t.drive(0x170).faults.abortCommand = 0x30;
    g.HexE.edit(17, 0xCD);
    t.dialogs.answers.push_back(form::Answer::Yes);
    EXPECT_FALSE(app.sectorView.saveClick());
    EXPECT_TRUE(logged("Sector 5: the drive refused the write"));
    EXPECT_EQ(g.HexE.data()[17], 0xAB);

    // Only non-destructive functions: no question, no write.
    app.form.setup.presets.NonDestrChk.setChecked(true, form::Origin::User);
    const size_t asked = t.dialogs.shown.size();
    EXPECT_FALSE(app.sectorView.saveClick());
    EXPECT_EQ(t.dialogs.shown.size(), asked);
    EXPECT_TRUE(logged("Only non-destructive functions are allowed (Setup): sector 5 is not written"));
}

// The editor remembers which drive and sector its bytes came from. With the primary master
// selected the save is refused, and back on the secondary drive only sector 8, the one read last,
// is written although 7 was read and edited before. The permit granted for the save must be gone
// afterwards.
TEST_F(Sectors, SaveWritesOnlyToTheDriveAndSectorTheEditorHolds) {
    // Read on the secondary master; then the primary master is selected, the field left as it was.
    g.HexeditIn.setText("7", form::Origin::User);
    g.HexE.edit(3, 0xEE);
    auto& other = t.drive(0x1F0);
    // The field is left as it was, so only the selected drive differs from the one the editor
    // read.
    t.usePio(0x1F0, 0x3F6);
    other.store().clearWriteLog();
    drive().store().clearWriteLog();
    t.dialogs.answers.push_back(form::Answer::Yes);
    EXPECT_FALSE(app.sectorView.saveClick());
    EXPECT_TRUE(other.store().writes().empty()) << "the other drive's sector 7 is untouched";
    EXPECT_TRUE(logged("Sector 7 in the editor was read from another drive (PIO 170h master): it is not written to "
                       "this one"));

    // Back on the drive it came from, a field that names another sector saves nothing either.
    t.usePio(0x170, 0x376);
    g.HexeditIn.setText("7", form::Origin::User);
    g.HexE.edit(3, 0xEE);
    app.sectorView.readSector();
    g.HexeditIn.setText("8", form::Origin::User);
    app.sectorView.readSector();
    g.HexE.edit(3, 0xEE);
    // Leftover answers are cleared so the next question meets exactly one Yes.
    t.dialogs.answers.clear();
    t.dialogs.answers.push_back(form::Answer::Yes);
    EXPECT_TRUE(app.sectorView.saveClick()) << "the sector read last is the one saved";
    ASSERT_EQ(drive().store().writes().size(), 1u);
    EXPECT_EQ(drive().store().writes()[0].lba, 8u);
    EXPECT_TRUE(app.writeGuard.activePermits().empty()) << "the permit ends with the save";
}

TEST_F(Sectors, ADoubleClickTogglesThePartitionPanel) {
    auto& box = app.form.advanced.partitions.PartBox;
    const int height = box.height();
    // A double click opens the partition panel to a height of 113 when it is closed and closes it
    // to 0 when it is open; a second click goes back.
    g.HexE.doubleClick();
    EXPECT_EQ(box.height(), height == 0 ? 113 : 0);
    g.HexE.doubleClick();
    EXPECT_EQ(box.height(), height == 0 ? 0 : 113);
}

// Online, the window follows a live buffer on a timer; offline, it holds a snapshot. On the first
// page it shows buffer 0, of 4 sectors. A tick with unchanged buffer bytes does not reload the
// view, so a local edit survives it, and it is lost once byte 1 of the buffer changes.
TEST_F(Sectors, TheBufferWindowWatchesFreezesAndPages) {
    auto& w = app.form.viewBuffer;
    app.form.MainPage.setActiveIndex(0);
    w.show();
    EXPECT_EQ(w.HexBufSw.itemIndex(), 0) << "HDD in PIO mode off the Tests page";
    EXPECT_EQ(w.HVBl.caption(), " 4");
    EXPECT_TRUE(w.HeVTimer.enabled());
    uint8_t* sector = app.session.buffers.sectorBytes();
    std::memset(sector, 0x5A, 512);
    w.HeVTimer.fire();
    EXPECT_EQ(w.HexV.data(), std::vector<uint8_t>(512, 0x5A));
    // An unchanged buffer is not reloaded: what the view holds stays as it is.
    w.HexV.setReadOnly(false);
    w.HexV.edit(0, 0x11);
    w.HeVTimer.fire();
    EXPECT_TRUE(w.HexV.isChanged(0));
    sector[1] = 0x01;
    w.HeVTimer.fire();
    EXPECT_FALSE(w.HexV.isChanged(0));

    // Offline: a snapshot of the four sectors, paged by the offset.
    for (int s = 0; s < 4; ++s) std::memset(sector + 512 * s, 0x10 + s, 512);
    // Pausing snapshots all four sectors, stops the timer and locks the buffer switch; the offset
    // field then pages within the snapshot and is clamped to 3, the last of sectors 0 to 3.
    w.HVPauseBtn.click();
    EXPECT_EQ(w.HVPauseBtn.caption(), "Online");
    EXPECT_EQ(w.HVPLed.colour(), form::colours::Red);
    EXPECT_FALSE(w.HeVTimer.enabled());
    EXPECT_FALSE(w.HexBufSw.enabled());
    std::memset(sector, 0, 2048); // the buffer moves on; the snapshot does not
    w.HexeditIn.setValue(3, form::Origin::User);
    EXPECT_EQ(w.HexV.data(), std::vector<uint8_t>(512, 0x13));
    w.HexeditIn.setValue(9, form::Origin::User);
    EXPECT_EQ(w.HexeditIn.value(), 3) << "clamped to the buffer";
    // Deactivating the window returns it to online mode and disables the offset field again.
    w.deactivate();
    EXPECT_EQ(w.HVPauseBtn.caption(), "Offline");
    EXPECT_EQ(w.HVPLed.colour(), form::colours::Lime);
    EXPECT_TRUE(w.HeVTimer.enabled());
    EXPECT_FALSE(w.HexeditIn.enabled());

    // The other buffers and their sizes.
    w.close();
    EXPECT_FALSE(w.HeVTimer.enabled());
    // On page 2 the window opens on the one-sector PIO transfer buffer; buffer 1 holds 65535
    // sectors, so the highest offset is 65534.
    app.form.MainPage.setActiveIndex(2);
    w.show();
    EXPECT_EQ(w.HexBufSw.itemIndex(), 2) << "the PIO transfer buffer on the Tests page";
    EXPECT_EQ(w.HVBl.caption(), " 1");
    w.HexBufSw.setItemIndex(1, form::Origin::User);
    EXPECT_EQ(w.HVBl.caption(), " 65535");
    EXPECT_EQ(w.HexeditIn.max(), 65534);
}
