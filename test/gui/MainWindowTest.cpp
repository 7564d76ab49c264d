/*
 * Tests the GUI program's main window on a simulated lab, mostly through the Gui fixture. The
 * fixture builds a GuiProgram from a temporary ini file, shows its window and pumps events. Tests
 * then either drive widgets with QTest and read the form models under app().form, or set a model
 * and read the widget, since the two are kept in step both ways. Tests that depend on the window's
 * timers or on background jobs spin the event loop with waitFor, and clippedCaptions and
 * crowdedWidgets check every page's layout. Free tests cover QtUiThread, option parsing, dialog
 * filter conversion and a real process ended with SIGINT, and main sets the offscreen platform
 * before the QApplication exists.
 */
#include "app/gui/GuiProgram.h"
#include "qt/BlockMapWidget.h"
#include "qt/MapPainter.h"
#include "qt/LampWidget.h"
#include "qt/ListViewWidget.h"
#include "support/TestApp.h"

#include "form/Timer.h"
#include "qt/QtUiThread.h"

#include <QApplication>
#include <atomic>
#include <thread>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The window on the default lab, with its settings in a temporary folder.
struct Gui : ::testing::Test {
    // Declared before program, so the members are destroyed in reverse order: the program goes
    // first and its ini file still exists while it shuts down.
    testsupport::TempDir dir;
    std::unique_ptr<app::GuiProgram> program;
    // The ini is written before the GuiProgram is built, so the program starts from these
    // settings. The processEvents after show lets the first layout and paint happen before any
    // test reads geometry.
    Gui() {
        app::GuiOptions o;
        // Only the path is taken here; the next line fills the file at that path.
        o.iniFile = dir.file("krv40.ini");
        dir.write("krv40.ini", "[ATA Port]\nChannel=1\n");
        program = std::make_unique<app::GuiProgram>(o);
        window().show();
        QApplication::processEvents();
    }
    shell::App& app() { return program->app(); }
    qt::MainWindow& window() { return program->window(); }
    // Looks the widget up by objectName anywhere below the window. On a miss it records a
    // non-fatal failure and returns nullptr, so the test goes on and can report more failures;
    // callers that dereference at once rely on the name existing.
    template <class W> W* find(const std::string& name) {
        auto* w = window().findChild<W*>(QString::fromStdString(name));
        if (!w) ADD_FAILURE() << "no widget " << name;
        return w;
    }
    // Runs the event loop until cond holds (the window's timers keep running meanwhile).
    bool waitFor(const std::function<bool()>& cond) { return QTest::qWaitFor(cond, 5000); }
    // Counts the commands that device 0 on the simulated channel at this base port has received.
    // Tests compare the count before and after a key to see whether anything reached the drive.
    size_t commandsAt(uint16_t base) { return program->lab()->channelAt(base)->device(0)->commandsReceived().size(); }
};

// Checks the five tab titles in order, the presence of every named group, the lab name in the
// title, and that the device list stays hidden while the default PIO mode is active.
TEST_F(Gui, WindowHasFivePagesAndEveryGroup) {
    QTabWidget* pages = window().pages();
    ASSERT_EQ(pages->count(), 5);
    const char* titles[] = {"Standard", "SMART", "Tests", "Advanced", "Setup"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pages->tabText(i).toStdString(), titles[i]);
    for (const char* name : {"PortGrp", "HpaGrp", "SeekGrp", "SecurityBox", "ApiList", "Psp", "SmartMonitorGrp",
                             "SmartList", "SmartTestList", "Grid", "GF", "Qn", "HexE", "CacheGrp", "RpmGrp",
                             "PartBox", "LogGrp", "ScanOptGrp", "TimersGrp", "PresetsGrp", "AtaGrp", "ExtGrp",
                             "SoundGrp", "StringLog", "GrayPanel", "IndPanel", "IndRegPanel", "Panel4"})
        EXPECT_NE(window().widget(name), nullptr) << name;
    EXPECT_NE(window().windowTitle().toStdString().find("Korvane 4.61b-SSD"), std::string::npos);
    EXPECT_NE(window().windowTitle().toStdString().find("[simulated lab: default]"), std::string::npos);
    EXPECT_FALSE(window().widget("ApiList")->isVisibleTo(&window())) << "hidden in PIO mode";
}

// Each half sets one side and reads the other: the widget-to-model checks use QTest input, and the
// model-to-widget checks call setters on app().form.
TEST_F(Gui, WidgetsAndModelsFollowEachOther) {
    auto& f = app().form;
    // Widget to model.
    QTest::mouseClick(find<QCheckBox>("HintsChk"), Qt::LeftButton);
    EXPECT_TRUE(f.header.HintsChk.checked());
    // Origin::User makes the change count as a user's choice so the logic reacts to it; the assert
    // below confirms that item 2 enables the base port edit.
    f.standard.port.PortBox.setItemIndex(2, form::Origin::User);
    QLineEdit* base = find<QLineEdit>("BasePortEdit");
    ASSERT_TRUE(base->isEnabled());
    // Selecting all first makes the typed text replace the old value. Each key is an edit that the
    // model parses as hex, so "E800" ends as 0xE800 and the indicator reads "Port E800h".
    base->selectAll();
    QTest::keyClicks(base, "E800");
    EXPECT_EQ(app().session.pioBasePort, 0xE800);
    EXPECT_EQ(find<QLabel>("PortInd")->text().toStdString(), "Port E800h");
    // Model to widget.
    f.commands.ResetBtn.setEnabled(false);
    EXPECT_FALSE(find<QPushButton>("ResetBtn")->isEnabled());
    f.standard.hpa.L1.setText("100 Mb");
    EXPECT_EQ(find<QLineEdit>("L1")->text().toStdString(), "100 Mb");
    // The API/PIO selector: a click on "API" switches the mode and shows the device list.
    QTest::mouseClick(find<QRadioButton>("APIRg.0"), Qt::LeftButton);
    EXPECT_EQ(app().session.accessMode, access::AccessMode::Api);
    auto* list = find<qt::ListViewWidget>("ApiList");
    EXPECT_TRUE(list->isVisibleTo(&window()));
    // The view's row count must match the model list it mirrors, not just be non-empty.
    EXPECT_EQ(size_t(list->model()->rowCount()), f.standard.api.ApiList.rowCount());
    EXPECT_GT(list->model()->rowCount(), 5);
    EXPECT_EQ(list->model()->index(0, 3).data().toString().toStdString(), "Hitachi HDS721050CLA362");
}

// Starts on the Setup page (index 4) to show that F2 both switches back to page 0 and reads the
// passport into the Psp list and the first HdPanel label.
TEST_F(Gui, F2ShowsStandardAndReadsThePassport) {
    window().pages()->setCurrentIndex(4);
    // The model's active page follows a tab change made on the widget side.
    EXPECT_EQ(app().form.MainPage.activeIndex(), 4);
    QTest::keyClick(&window(), Qt::Key_F2);
    EXPECT_EQ(window().pages()->currentIndex(), 0);
    auto* psp = find<qt::ListViewWidget>("Psp");
    ASSERT_GT(psp->model()->rowCount(), 5);
    EXPECT_EQ(psp->model()->index(0, 2).data().toString().toStdString(), "FUJITSU MPG3204AT E");
    EXPECT_EQ(window().findChild<QLabel*>("HdPanel.0")->text().toStdString(), "FUJITSU MPG3204AT E");
}

// F9 switches to the SMART page, and the list fills asynchronously, hence the waitFor before any
// row is read.
TEST_F(Gui, F9ReadsSmartIntoTheColouredListAndTheTestPanelFollowsItsHeight) {
    QTest::keyClick(&window(), Qt::Key_F9);
    EXPECT_EQ(window().pages()->currentIndex(), 1);
    auto* list = find<qt::ListViewWidget>("SmartList");
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() > 5; }));
    // Finds the row whose column 1 holds the attribute id and returns -1 if none does, which the
    // ASSERT_GE below catches.
    auto row = [&](const std::string& id) {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 1).data().toString().toStdString() == id) return r;
        return -1;
    };
    const int temperature = row("194");
    ASSERT_GE(temperature, 0);
    // Column 2 of the temperature row is drawn in the list's foreground role, here pure blue.
    EXPECT_EQ(list->model()->index(temperature, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_EQ(list->model()->index(temperature, 6).data().toString().toStdString(), "35\xC2\xB0" "C/95\xC2\xB0" "F");
    EXPECT_EQ(find<QLabel>("SmrtStLabel")->text().toStdString(), "GOOD");
    auto* panel = find<QWidget>("SmartTestPanel");
    // Each double-click on the SMART list toggles the test panel between collapsed (0 px) and its
    // full 110 px, and the resize happens through the event loop.
    app().form.smart.SmartList.doubleClick();
    ASSERT_TRUE(waitFor([&] { return panel->height() == 0; }));
    app().form.smart.SmartList.doubleClick();
    ASSERT_TRUE(waitFor([&] { return panel->height() == 110; }));
}

TEST_F(Gui, F3ResetsOnlyInPio) {
    size_t before = commandsAt(0x170);
    QTest::mouseClick(find<QRadioButton>("APIRg.0"), Qt::LeftButton);
    before = commandsAt(0x170);
    // After the switch to API mode, F3 must send nothing to the channel at 0x170, so the command
    // count stays where it was.
    QTest::keyClick(&window(), Qt::Key_F3);
    EXPECT_EQ(commandsAt(0x170), before) << "F3 does nothing in API mode";
    QTest::mouseClick(find<QRadioButton>("APIRg.1"), Qt::LeftButton);
    ASSERT_EQ(app().session.accessMode, access::AccessMode::Pio);
    // Back in PIO mode, F3 resets the drive, and the result lands in column 3 of the newest event
    // log row.
    QTest::keyClick(&window(), Qt::Key_F3);
    auto& log = app().form.log.StringLog;
    EXPECT_EQ(log.cell(log.rowCount() - 1, 3), "Reset OK");
}

TEST_F(Gui, RegisterLampsFollowTheDrive) {
    auto* drdy = find<qt::LampWidget>("LampDRDY");
    auto* busy = find<qt::LampWidget>("LampBUSY");
    // The model's status lamps: index 1 is the DRDY lamp and index 0 the BUSY lamp, as the
    // comparisons below pair them with the widgets.
    auto& status = app().form.registers.status;
    // the 20 ms panel timer runs
    ASSERT_TRUE(waitFor([&] { return status[1].shape.colour() == form::colours::Blue; }));
    // form::Colour packs red in bits 16–23, green in 8–15 and blue in 0–7. For example, 0x0000FF
    // unpacks to QColor(0, 0, 255).
    auto modelColour = [](const form::RegisterLamp& lamp) {
        form::Colour c = lamp.shape.colour();
        return QColor(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
    };
    EXPECT_EQ(drdy->brush(), modelColour(status[1]));
    EXPECT_NE(status[1].shape.colour(), form::colours::Black) << "a ready drive lights DRDY";
    EXPECT_NE(status[1].shape.colour(), form::colours::Grey);
    QColor idle = busy->brush();
    // A command the drive never finishes: BUSY lights.
    program->lab()->channelAt(0x170)->device(0)->faults.stuckBusy = true;
    app().env.ports.outb(0x177, 0xE7);
    ASSERT_TRUE(waitFor([&] { return status[0].shape.colour() == form::colours::Lime; }));
    EXPECT_NE(busy->brush(), idle);
    EXPECT_EQ(busy->brush(), modelColour(status[0]));
    // The status label widget shows exactly the model's caption.
    EXPECT_EQ(find<QLabel>("StatusRegLabel")->text().toStdString(), app().form.registers.StatusRegLabel.caption());
    EXPECT_EQ(app().form.registers.StatusRegLabel.caption().substr(0, 1), "D") << "BSY and DRDY: D0h";
}

// A click on the DRDY label toggles a separate top-level window. It is found by objectName among
// all top-level widgets, and the last match wins.
TEST_F(Gui, ClickOnTheRegisterPanelShowsTheRegistryMonitor) {
    QTest::mouseClick(find<QLabel>("LabDRDY"), Qt::LeftButton);
    QWidget* monitor = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "RegistryMonitor") monitor = top;
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_EQ(monitor->findChild<QLabel*>("R7")->text().toStdString(), "50");
    // The second click on the same label hides the monitor again.
    QTest::mouseClick(find<QLabel>("LabDRDY"), Qt::LeftButton);
    EXPECT_FALSE(monitor->isVisible());
}

// Round 0 enters the Tests page directly; round 1 goes through page 0. Between rounds focus is
// moved to StartLbaEdit, so the check shows the jump control gets focus on each entry, not just
// the first. The active-window wait's result is ignored, because under the offscreen platform
// activation may not be reported.
TEST_F(Gui, TestsPageGivesTheJumpControlTheFocusEveryTime) {
    window().activateWindow();
    (void)QTest::qWaitForWindowActive(&window());
    for (int round = 0; round < 2; ++round) {
        window().pages()->setCurrentIndex(round == 0 ? 2 : 0);
        window().pages()->setCurrentIndex(2);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), window().widget("Qn")) << round;
        find<QLineEdit>("StartLbaEdit")->setFocus();
        QApplication::processEvents();
    }
}

TEST_F(Gui, HintsShowOnlyWhileTheBoxIsChecked) {
    auto* box = find<QCheckBox>("PCIAllDevChk");
    // Sends a synthetic ToolTip help event two pixels inside the box, as a hovering mouse would.
    // It returns the tooltip's text if one is shown, or an empty string.
    auto ask = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(box, &help);
        QApplication::processEvents();
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_EQ(ask(), "");
    // Origin::User makes the checkbox change go through the same path as a click.
    app().form.header.HintsChk.setChecked(true, form::Origin::User);
    EXPECT_EQ(ask(), "Search all PCI/AGP devices");
    // Hides the tooltip so it does not stay visible into later tests.
    QToolTip::hideText();
}

TEST_F(Gui, BlockMapPaintsOnlyTheRowsInView) {
    auto& grid = app().form.tests.Grid;
    window().pages()->setCurrentIndex(2);
    // 30 columns by 200000 rows gives 6,000,000 cells, so the last index is 5,999,999.
    grid.resize(30, 200000, '1'); // six million blocks
    grid.setCell(5'999'999, '6');
    auto* map = find<qt::BlockMapWidget>("Grid");
    map->viewport()->repaint();
    // Rows fully or partly visible: the viewport height divided by the row pitch, plus 2 for a
    // partial row at the top and bottom. For example, a 400 px viewport with a 20 px pitch allows
    // 22 rows.
    int inView = map->viewport()->height() / map->rowPitch() + 2;
    EXPECT_GT(map->lastPaintedRows(), 0);
    EXPECT_LE(map->lastPaintedRows(), inView);
    // A changed cell repaints its own square only.
    map->verticalScrollBar()->setValue(map->verticalScrollBar()->maximum());
    QApplication::processEvents(); // the scrolled view is painted whole
    // The last row starts at 199,999 × 30 = 5,999,970.
    grid.setCell(5'999'970, 'R'); // the first cell of the last row
    QApplication::processEvents();
    // After the scroll's full repaint has been processed, a single cell change must repaint at
    // most one row.
    EXPECT_LE(map->lastPaintedRows(), 1);
}

TEST_F(Gui, F4ScansFromTheWindowAndTheStartButtonActsAsStopMeanwhile) {
    auto& t = app().form.tests;
    // Origin::User makes the LBA range count as typed input before F4 reads it.
    t.StartLbaEdit.setText("0", form::Origin::User);
    t.EndLbaEdit.setText("3000000", form::Origin::User);
    QTest::keyClick(&window(), Qt::Key_F4);
    EXPECT_EQ(window().pages()->currentIndex(), 2);
    auto* start = find<QPushButton>("ScanStartBtn");
    ASSERT_TRUE(waitFor([&] { return start->text() == "Stop"; }));
    // The first two class counters together passing 10 shows the scan has made progress, not just
    // started.
    ASSERT_TRUE(waitFor([&] { return app().scan.classCounts[0] + app().scan.classCounts[1] > 10; }));
    auto* bar = find<QProgressBar>("ScanProgress");
    EXPECT_TRUE(waitFor([&] { return bar->value() > 0; }))
        << "the long bar under the counters moves; at " << t.ScanPercentLed.caption() << " %, model "
        << t.ScanProgress.position() << ", bar " << bar->value() << " of " << bar->maximum();
    // The two timer labels joined read "00" only when both show 0, so any other value means a
    // timer has moved.
    EXPECT_NE(find<QLabel>("Tim1Lab")->text().toStdString() + find<QLabel>("Tim2Lab")->text().toStdString(), "00");
    QTest::mouseClick(start, Qt::LeftButton); // "Stop"
    // Waits until both the button caption and the job state show the scan has ended, since they
    // change separately.
    ASSERT_TRUE(waitFor([&] { return start->text() == "Start" && !app().jobs.running(access::WorkerGate::Worker::Scan); }));
    const auto& log = app().form.log.StringLog;
    bool results = false;
    for (size_t r = 0; r < log.rowCount(); ++r)
        results = results || log.cell(r, shell::EventLog::MessageColumn).rfind("***** Scan results", 0) == 0;
    EXPECT_TRUE(results);
    EXPECT_GT(app().form.tests.Grid.cellCount(), 0u);
}

// writeScreenshots writes one PNG per page plus a scan map and a speed graph, and each page image
// has the window's own size.
TEST_F(Gui, ScreenshotWritesEveryPage) {
    ASSERT_TRUE(program->writeScreenshots(dir.path() + "shots"));
    for (int i = 0; i < 5; ++i) {
        QImage page(QString::fromStdString(dir.path() + "shots/page-" + std::to_string(i) + ".png"));
        ASSERT_FALSE(page.isNull()) << i;
        EXPECT_EQ(page.width(), window().width());
        EXPECT_EQ(page.height(), window().height());
    }
    EXPECT_GT(find<qt::ListViewWidget>("Psp")->model()->rowCount(), 5) << "the pictures show a read passport";

    // The short scan: 625 blocks of 32 sectors, as many a row as the map's width holds, the two
    // planted sectors in blue cells.
    QImage map(QString::fromStdString(dir.path() + "shots/scan-map.png"));
    ASSERT_FALSE(map.isNull());
    // The cell count per row follows from the map image's width. The height then rounds the 625
    // blocks up to whole rows: with 70 columns, (625 + 69) / 70 = 9 rows of kCellHeight.
    const int columns = map.width() / qt::MapPainter::kCellWidth;
    ASSERT_GE(columns, 32);
    EXPECT_EQ(map.height(), (625 + columns - 1) / columns * qt::MapPainter::kCellHeight);
    // Reads the pixel one in from the top-left corner of a block's cell and masks off the alpha
    // byte.
    auto cellCorner = [&](size_t block) {
        return map.pixel(int(block % size_t(columns)) * 10 + 1, int(block / size_t(columns)) * 19 + 1) & 0xFFFFFF;
    };
    // Sector 6000 lies in block 6000 / 32 = 187 and sector 14100 in block 440; block 188, next to
    // the first, is a plain fast block.
    EXPECT_EQ(cellCorner(6000 / 32), 0x0000FFu);
    EXPECT_EQ(cellCorner(14100 / 32), 0x0000FFu);
    EXPECT_EQ(cellCorner(6000 / 32 + 1), 0xD6D6D6u) << "a fast block";
    QImage graph(QString::fromStdString(dir.path() + "shots/scan-graph.png"));
    ASSERT_EQ(graph.size(), QSize(377, 373));
    int red = 0;
    // Counts pure red pixels over the whole graph image, alpha masked off.
    for (int y = 0; y < graph.height(); ++y)
        for (int x = 0; x < graph.width(); ++x) red += (graph.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
    EXPECT_GT(red, 10) << "the bad blocks' red lines";
}

// `--screenshot DIR --geometry WxH`: every page at that size, the map and the log grown with it.
TEST(GuiScreenshot, EveryPageAtTheGivenSize) {
    // Uses no fixture, so the window is not shown first; the width and height options alone decide
    // the screenshot size.
    testsupport::TempDir dir;
    app::GuiOptions o;
    o.iniFile = dir.file("krv40.ini");
    o.width = 1280;
    o.height = 1024;
    app::GuiProgram program(o);
    ASSERT_TRUE(program.writeScreenshots(dir.path() + "shots"));
    for (int i = 0; i < 5; ++i) {
        QImage page(QString::fromStdString(dir.path() + "shots/page-" + std::to_string(i) + ".png"));
        EXPECT_EQ(page.size(), QSize(1280, 1024)) << i;
    }
    // At 1280x1024 the log and the block map must have grown past these sizes.
    EXPECT_GT(program.window().widget("StringLog")->height(), 200);
    EXPECT_GT(program.window().widget("Grid")->width(), 700);
}

// The captions on the page in view that their widgets cut, as "name "text" needs N px, has M".
std::vector<std::string> clippedCaptions(QWidget& window) {
    std::vector<std::string> clipped;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !w->isVisible()) continue;
        int need = 0, have = 0;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty()) continue;
            text = label->text();
            need = label->fontMetrics().horizontalAdvance(text);
            have = label->contentsRect().width();
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            if (push->text().isEmpty()) continue;
            text = push->text();
            // The '&' mnemonic markers are not drawn, so they are removed before measuring; 8 px
            // covers text and frame.
            need = push->fontMetrics().horizontalAdvance(QString(text).remove('&')) + 8; // text and frame
            have = push->width();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty()) continue;
            text = button->text();
            // For other buttons, such as check boxes and radio buttons, the size hint already
            // includes the indicator.
            need = button->sizeHint().width();
            have = button->width();
        } else {
            continue;
        }
        // A caption is reported only when it needs more pixels than the widget has.
        if (need > have)
            clipped.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " +
                              std::to_string(need) + " px, has " + std::to_string(have));
    }
    return clipped;
}

// Named widgets in view that overlap a visible sibling, or are squeezed below their minimum
// height (a group shrunk to a sliver).
std::vector<std::string> crowdedWidgets(QWidget& window) {
    std::vector<std::string> crowded;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !w->isVisible() || w->isWindow()) continue;
        if (w->objectName().startsWith("qt_")) continue; // parts of a widget, laid out by it
        // The needed height is the larger of the minimum size hint and the minimum height, capped
        // by the maximum height. With a hint of 40, a minimum of 0 and a maximum of 30, a widget
        // 30 px high passes.
        const int needed = std::min(std::max(w->minimumSizeHint().height(), w->minimumHeight()), w->maximumHeight());
        if (w->height() < needed)
            crowded.push_back(w->objectName().toStdString() + " is " + std::to_string(w->height()) +
                              " px high, needs " + std::to_string(needed));
        // Compares the widget with its siblings under the same parent, since geometries are in the
        // parent's coordinates.
        for (QObject* o : w->parent()->children()) {
            auto* other = qobject_cast<QWidget*>(o);
            // The pointer order (other <= w) skips the widget itself and checks each pair once. An
            // unnamed sibling is reported by its class name.
            if (!other || other <= w || !other->isVisible() || other->isWindow()) continue;
            if (w->geometry().intersects(other->geometry()))
                crowded.push_back(w->objectName().toStdString() + " overlaps " +
                                  (other->objectName().isEmpty() ? std::string(other->metaObject()->className())
                                                                 : other->objectName().toStdString()));
        }
    }
    return crowded;
}

// Joins the report lines, each ending in a newline, so a failure message lists one problem per
// line.
std::string lines(const std::vector<std::string>& all) {
    std::string out;
    for (auto& line : all) out += line + "\n";
    return out;
}

// Every caption the window shows is whole at its widget's size, on every page.
TEST_F(Gui, NoCaptionIsClipped) {
    QTabWidget* pages = window().pages();
    // Each page is made current and events are processed so its widgets are laid out and visible
    // before measuring.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        auto clipped = clippedCaptions(window());
        EXPECT_TRUE(clipped.empty()) << "page " << page << ", " << clipped.size() << " clipped:\n" << lines(clipped);
    }
}

// The window opens at its designed size (or the smallest that lays out, if that is larger), grows
// without a limit and, at its smallest size, still lays out every page: whole captions, nothing on
// top of anything else.
TEST_F(Gui, AtTheSmallestSizeEveryPageLaysOut) {
    // expandedTo takes each dimension's larger value. With a minimum of 800x600 the expected
    // opening size is 800x690.
    EXPECT_EQ(window().size(), QSize(757, 690).expandedTo(window().minimumSize()));
    EXPECT_EQ(window().maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // After shrinking to the minimum, each page is checked both for clipped captions and for
    // overlapping or squeezed widgets.
    window().resize(window().minimumSize());
    QApplication::processEvents();
    ASSERT_EQ(window().size(), window().minimumSize());
    QTabWidget* pages = window().pages();
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        auto clipped = clippedCaptions(window());
        auto crowded = crowdedWidgets(window());
        EXPECT_TRUE(clipped.empty()) << "page " << page << " at " << window().width() << "x" << window().height()
                                     << ":\n" << lines(clipped);
        EXPECT_TRUE(crowded.empty()) << "page " << page << " at " << window().width() << "x" << window().height()
                                     << ":\n" << lines(crowded);
    }
}

// Extra room goes to the block map, the speed graph and the event log.
TEST_F(Gui, ALargerWindowGivesTheRoomToTheMapTheGraphAndTheLog) {
    window().pages()->setCurrentIndex(2);
    QApplication::processEvents();
    auto sizes = [&] {
        return std::vector<QSize>{window().widget("Grid")->size(), window().widget("StringLog")->size()};
    };
    const auto before = sizes();
    // The room gained by growing to 1280x1024; the asserts require enough of it for the shares
    // below to be meaningful.
    const QSize extra = QSize(1280, 1024) - window().size();
    ASSERT_GT(extra.width(), 300);
    ASSERT_GT(extra.height(), 250);
    window().resize(1280, 1024);
    QApplication::processEvents();
    ASSERT_EQ(window().size(), QSize(1280, 1024));
    const auto after = sizes();
    // Allows 10 px of slack for margins and spacing taken from the extra width.
    EXPECT_GE(after[0].width(), before[0].width() + extra.width() - 10) << "the map takes the extra width";
    EXPECT_GT(after[0].height(), before[0].height() + extra.height() / 2) << "and most of the extra height";
    EXPECT_GE(after[1].width(), before[1].width() + extra.width() - 10) << "the log";
    EXPECT_GT(after[1].height(), before[1].height() + extra.height() / 6) << "the log";
    // Unchecking the block map box shows the speed graph GF, which must then also grow past its
    // 377x373 base.
    app().form.tests.DisGridChk.setChecked(false, form::Origin::User);
    QApplication::processEvents();
    EXPECT_GT(window().widget("GF")->width(), 377 + extra.width() / 2) << "the graph";
    EXPECT_GT(window().widget("GF")->height(), 373 + extra.height() / 3) << "the graph";
}

// F7's viewer opens over the main window with its frame on the screen; Escape closes it.
TEST_F(Gui, F7OpensTheLogViewerOnScreenAndEscapeClosesIt) {
    // Moving the main window first, with events processed, gives the viewer a known position to
    // open over.
    window().move(400, 300);
    QApplication::processEvents();
    QTest::keyClick(&window(), Qt::Key_F7);
    QWidget* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "EventlogWindow") viewer = top;
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitFor([&] { return viewer->isVisible(); }));
    // The viewer's frame, not just its client area, must lie inside the screen's available
    // geometry.
    const QRect screen = window().screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(viewer->frameGeometry())) << viewer->frameGeometry().x() << "," << viewer->frameGeometry().y();
    EXPECT_TRUE(viewer->frameGeometry().intersects(window().frameGeometry())) << "over the main window";
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
    // Escape also clears the model's visible flag, not just the widget's.
    EXPECT_FALSE(app().form.eventlog.visible());
}

// The window is saved where it was left and reopens there, at the size it had.
TEST_F(Gui, TheWindowReopensWhereAndAsLargeAsItWasLeft) {
    // Move, resize and close give the form a position to record; the check after close compares it
    // with the window's actual position.
    window().move(100, 60);
    window().resize(1000, 800);
    QApplication::processEvents();
    const QPoint left = window().pos();
    window().close();
    EXPECT_EQ(QPoint(app().form.left(), app().form.top()), left);
    // The old program is destroyed before the new one is built, so the new one reads the ini file
    // as the old one left it.
    program.reset();
    app::GuiOptions o;
    o.iniFile = dir.file("krv40.ini");
    program = std::make_unique<app::GuiProgram>(o);
    window().show();
    QApplication::processEvents();
    EXPECT_EQ(window().pos(), left);
    EXPECT_EQ(window().size(), QSize(1000, 800));
    window().resize(1100, 900);
    // The restored size must not fix the window; a later resize still takes effect.
    EXPECT_EQ(window().size(), QSize(1100, 900)) << "still free to resize";
}

// The Tests page's displays read on their own: a rate scale down the graph's side, units beside
// the bare numbers, a colour key for the counters, and counts of a whole disk at full size.
TEST_F(Gui, TheTestsPageDisplaysCarryTheirScalesUnitsAndColours) {
    auto& t = app().form.tests;
    window().pages()->setCurrentIndex(2);
    t.DisGridChk.setChecked(false, form::Origin::User);
    QApplication::processEvents();
    EXPECT_EQ(find<QCheckBox>("DisGridChk")->text().toStdString(), "Block map");
    QWidget* graph = window().widget("GF");
    auto at = [&](const char* name) { return find<QWidget>(name)->mapTo(&window(), QPoint(0, 0)); };
    // Gl0 and Gl6 are the lowest and highest scale labels, and plot is the graph's top-left corner
    // in window coordinates.
    const QPoint low = at("Gl0"), high = at("Gl6"), plot = graph->mapTo(&window(), QPoint(0, 0));
    EXPECT_EQ(low.x(), high.x()) << "one column";
    EXPECT_LT(high.y() + 100, low.y()) << "the highest rate at the top";
    EXPECT_LE(low.x() + find<QWidget>("Gl6")->width(), plot.x()) << "beside the graph";
    EXPECT_GE(low.y(), plot.y() + graph->height() * 3 / 4);
    EXPECT_LT(at("gfs0").x() + 100, at("gfs7").x()) << "the positions spread under the graph";

    // Each number display has a sibling label named after it plus ".unit" that shows its unit.
    for (auto [led, unit] : {std::pair<const char*, const char*>{"ScanMbLed", "MB"}, {"ScanPercentLed", "%"},
                             {"SpeedLed", "kB/s"}, {"SeekCntOut", "Seeks"}, {"SeekLbaOut", "LBA"}}) {
        auto* label = find<QLabel>(std::string(led) + ".unit");
        ASSERT_NE(label, nullptr) << led;
        EXPECT_EQ(label->text().toStdString(), unit);
    }
    EXPECT_GT(at("ScanMbLed.unit").x(), at("ScanMbLed").x()) << "after the number";

    // The legend squares, named after their class plus ".legend", must use the same colour that
    // MapPainter gives each cell code.
    const char codes[] = {'1', '2', '3', '4', '5', '6', 'E'};
    const char* classes[] = {"scTim5", "scTim20", "scTim50", "scTim200", "scTim600", "scTimBig", "scTimErr"};
    for (int i = 0; i < 7; ++i) {
        auto* square = find<QLabel>(std::string(classes[i]) + ".legend");
        ASSERT_NE(square, nullptr);
        EXPECT_EQ(square->palette().color(QPalette::Window), qt::MapPainter::cellColour(uint8_t(codes[i]))) << classes[i];
    }
    auto* count = find<QLabel>("Tim1Lab");
    // The pixel size is read before the seven-digit caption is set, so the check shows the font
    // did not shrink to fit.
    const int fullSize = count->font().pixelSize();
    t.Tim1Lab.setCaption("1234567");
    QApplication::processEvents();
    EXPECT_EQ(count->font().pixelSize(), fullSize) << "seven digits at the page's size";
    EXPECT_LE(count->fontMetrics().horizontalAdvance(count->text()), count->contentsRect().width());
}

// The panel tints reach every control that carries one.
TEST_F(Gui, TintsReachEveryControlThatCarriesOne) {
    auto& f = app().form;
    for (form::Control* c : std::initializer_list<form::Control*>{&f.standard.seek.LimitLabel, &f.tests.ScRemapGroup,
                                                                  &f.tests.ScanClrListBtn, &f.standard.security.FilePwdBtn}) {
        QWidget* w = window().widget(c->name());
        ASSERT_NE(w, nullptr) << c->name();
        // Push buttons paint their fill with the Button role and other widgets with Window. The
        // model's colour is read as a packed 0xRRGGBB value.
        const auto role = qobject_cast<QPushButton*>(w) ? QPalette::Button : QPalette::Window;
        EXPECT_EQ(w->palette().color(role), QColor(QRgb(c->colour()))) << c->name();
        EXPECT_NE(c->colour(), form::kDefaultColour) << c->name();
    }
    EXPECT_EQ(window().widget("LimitLabel")->palette().color(QPalette::Window), QColor(0xBD, 0xBC, 0xBA));
}

TEST_F(Gui, SizesColoursAndWeightsTheLogicSetsReachTheScreen) {
    auto* panel = find<QWidget>("Passpanel");
    // Each toggleWidth call switches the passport panel between the model's own width and 370 px;
    // the panel resizes through the event loop.
    app().passportReport.toggleWidth(); // "Maximize"
    ASSERT_TRUE(waitFor([&] { return panel->width() == app().form.standard.passport.Passpanel.width(); }));
    int wide = panel->width();
    app().passportReport.toggleWidth(); // "Show ALL"
    ASSERT_TRUE(waitFor([&] { return panel->width() == 370; }));
    EXPECT_NE(wide, 370);

    // The route's tint fills the passport list (the USB route's E0E9FEh, say).
    app().form.standard.passport.Psp.setColour(0xE0E9FE);
    auto* psp = find<qt::ListViewWidget>("Psp");
    // A list tint goes to the Base role, the background of the list's items.
    EXPECT_EQ(psp->palette().color(QPalette::Base), QColor(0xE0, 0xE9, 0xFE));

    // The size pane shows the whole size.
    auto* size = find<QLabel>("HdPanel.3");
    // The size pane's text must fit inside its contents width.
    EXPECT_LE(size->fontMetrics().horizontalAdvance(size->text()), size->contentsRect().width()) << size->text().toStdString();

    auto& ssd = app().form.standard.passport.SSDLabel;
    // Font weight set on the model appears as the label font's bold flag, checked in both
    // directions.
    ssd.setFontWeight(form::FontWeight::Normal);
    EXPECT_FALSE(find<QLabel>("SSDLabel")->font().bold());
    ssd.setFontWeight(form::FontWeight::Bold);
    EXPECT_TRUE(find<QLabel>("SSDLabel")->font().bold());
}

TEST(QtUiThreadTest, WorkerStepsRunOnTheUiThreadAndShutdownReleasesWaiters) {
    // invoke blocks the calling thread until its step has run on the UI thread, which here is the
    // test's main thread. The qWaitFor below turns the event loop so the step can run.
    qt::QtUiThread ui;
    std::atomic<bool> ranOnUi{false}, workerDone{false};
    std::thread worker([&] {
        ui.invoke([&] { ranOnUi = ui.isUiThread(); });
        workerDone = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return workerDone.load(); }, 5000));
    worker.join();
    EXPECT_TRUE(ranOnUi);
    // A worker waiting on a step that has not started (the loop is not turning) is let go at
    // shutdown, and its step, which references the worker's frame, never runs afterwards.
    auto ranLate = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> queued{false}, released{false};
    std::thread late([&, ranLate] {
        int local = 0;
        queued = true;
        ui.invoke([&local, ranLate] {
            local = 1;
            *ranLate = true;
        });
        released = true;
    });
    while (!queued) std::this_thread::yield();
    EXPECT_FALSE(released);
    ui.shutdown();
    late.join();
    EXPECT_TRUE(released);
    // Processing and sending all posted events after shutdown shows the abandoned step was
    // dropped, not just delayed.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(*ranLate) << "an abandoned step ran after its worker had returned";
    // Timers follow their models.
    form::Timer timer("T", 10, false);
    int ticks = 0;
    timer.onTimer = [&] { ++ticks; };
    qt::QtUiThread ui2;
    ui2.addTimer(timer);
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 0) << "a disabled timer stays quiet";
    // Enabling the model starts ticks without another call to ui2.
    timer.setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 5000));
    // The timer is removed before it and ui2 go out of scope.
    ui2.removeTimer(timer);
}

TEST(GuiOptions, LabByDefaultHostForDevicesAndUsageErrors) {
    std::string error;
    // With no arguments, parsing succeeds with the "default" simulation profile and host mode off.
    auto plain = app::parseGuiOptions({}, error);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->host);
    EXPECT_EQ(plain->simProfile, "default");
    // A --device option may repeat; the paths are collected in order and turn on host mode.
    auto devices = app::parseGuiOptions({"--device", "a.img", "--device", "b.img", "--screenshot", "out"}, error);
    ASSERT_TRUE(devices);
    EXPECT_TRUE(devices->host);
    EXPECT_EQ(devices->devices, (std::vector<std::string>{"a.img", "b.img"}));
    EXPECT_EQ(devices->screenshotDir, "out");
    EXPECT_EQ(app::parseGuiOptions({"--sim=single"}, error)->simProfile, "single");
    EXPECT_EQ(app::parseGuiOptions({"--logs", "dir"}, error)->logsDir, "dir");
    auto sized = app::parseGuiOptions({"--geometry", "1280x1024"}, error);
    ASSERT_TRUE(sized);
    EXPECT_EQ(std::make_pair(sized->width, sized->height), std::make_pair(1280, 1024));
    // Each list is rejected: an unknown profile, an option missing its value, an unknown option,
    // or a malformed or zero geometry. The error is cleared first, so each check applies to that
    // call alone.
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--sim=nowhere"}, {"--device"}, {"--frob"}, {"--ini"}, {"--logs"}, {"--geometry"},
          {"--geometry", "1280"}, {"--geometry", "1280x"}, {"--geometry", "0x600"}, {"--geometry", "800x600x"}}) {
        error.clear();
        EXPECT_FALSE(app::parseGuiOptions(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

// qtFilter turns "label|pattern" pairs into Qt filters joined by ";;", with ';' between patterns
// becoming a space. The 1-based index picks the filter returned through picked; empty input gives
// an empty result.
TEST(QtDialogsFilter, PairsBecomeQtFiltersAndTheIndexPicksOne) {
    QString picked;
    EXPECT_EQ(qt::QtDialogs::qtFilter("Binary files|*.bin|All files|*.*", 2, &picked).toStdString(),
              "Binary files (*.bin);;All files (*.*)");
    EXPECT_EQ(picked.toStdString(), "All files (*.*)");
    EXPECT_EQ(qt::QtDialogs::qtFilter("Logs|*.txt;*.log", 1, &picked).toStdString(), "Logs (*.txt *.log)");
    EXPECT_EQ(qt::QtDialogs::qtFilter("", 0, nullptr).toStdString(), "");
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen is the default, but a QT_QPA_PLATFORM already set in the environment is kept. The
    // QApplication must exist before any test builds widgets.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Ctrl-C closes the window as its close button does: Break, the settings saved and the log file
// complete, and a normal exit status.
TEST(GuiProgramEnd, CtrlCClosesTheWindowAsItsCloseButtonDoes) {
    korvane::testsupport::TempDir dir;
    const std::string log = dir.file("eventlog.txt"), ini = dir.file("krv40.ini");
    // KORVANE_GUI is placed next to string literals, so it joins them as one literal. The single
    // quotes keep a path with spaces in one argument.
    const std::string script = "QT_QPA_PLATFORM=offscreen '" KORVANE_GUI "' --ini " + ini + " --logs " + dir.path() +
                               " >/dev/null 2>&1 & p=$!; " +
                               "timeout 60 sh -c \"until grep -q ' : Starting ' " + log + " 2>/dev/null; do sleep 0.01; done\"; " +
                               "kill -INT $p; wait $p; echo exit=$?; tail -1 " + log;
    const std::string out = korvane::testsupport::runShell(script);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    // Finding " : Select " in the newest log line shows the log file was complete when the process
    // exited.
    EXPECT_NE(out.find(" : Select "), std::string::npos) << "the newest line is in the file\n" << out;
    EXPECT_NE(dir.read("krv40.ini").find("[Setup]"), std::string::npos) << "the close saved the settings";
}
