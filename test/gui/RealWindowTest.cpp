// The window in a real X server with a window manager, driven by synthetic keyboard and mouse
// input (xdotool) as a technician would drive it, checked from inside the program. Run by
// under_x_server.sh, which starts the server and the window manager.
#include "app/gui/GuiProgram.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace korvane;

namespace {

struct RealWindow : ::testing::Test {
    testsupport::TempDir dir;
    std::unique_ptr<app::GuiProgram> program;

    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server (run through under_x_server.sh)";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool (make test-deps)";
        app::GuiOptions o;
        o.iniFile = dir.file("krv40.ini");
        o.logsDir = dir.path();
        dir.write("krv40.ini", "[ATA Port]\nChannel=1\n");
        program = std::make_unique<app::GuiProgram>(o);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), 10000));
    }
    qt::MainWindow& window() { return program->window(); }
    shell::App& app() { return program->app(); }
    std::string winId() { return std::to_string(window().winId()); }
    bool waitFor(const std::function<bool()>& cond, int ms = 15000) { return QTest::qWaitFor(cond, ms); }
    // Runs xdotool with these arguments; the program's events are handled meanwhile.
    void xdotool(const std::string& args) {
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
        QApplication::processEvents();
    }
    void key(const std::string& keys) {
        xdotool("windowactivate --sync " + winId());
        xdotool("key --clearmodifiers " + keys);
    }
    // A click in the middle of a widget, through the X server.
    void click(const std::string& name) {
        QWidget* w = window().widget(name);
        if (!w) w = window().findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(w, nullptr) << name;
        const QPoint p = w->mapTo(&window(), w->rect().center());
        xdotool("mousemove --window " + winId() + " " + std::to_string(p.x()) + " " + std::to_string(p.y()));
        xdotool("click 1");
    }
    std::string pane(int i) {
        return window().findChild<QLabel*>(QString("HdPanel.%1").arg(i))->text().toStdString();
    }
    std::string lastFileLine() {
        std::ifstream in(dir.file("eventlog.txt"));
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        return last;
    }
};

TEST_F(RealWindow, ATechniciansSession) {
    auto& f = app().form;
    // F2 reads the PIO drive into the status bar.
    key("F2");
    ASSERT_TRUE(waitFor([&] { return pane(0) == app().passport.Model && !pane(0).empty(); })) << pane(0);
    const std::string pioDrive = pane(0);
    ASSERT_NE(pane(1), "");

    // API: nothing of the PIO drive stays; F2 reads the device the list selected.
    click("APIRg.0");
    ASSERT_TRUE(waitFor([&] { return app().session.accessMode == access::AccessMode::Api; }));
    EXPECT_EQ(pane(0), "Press 'Passport' to init drive");
    EXPECT_EQ(pane(1), "");
    const std::string clock = pane(4);
    EXPECT_TRUE(waitFor([&] { return pane(4) != clock; }, 5000)) << "the clock runs in API mode";
    key("F2");
    ASSERT_TRUE(waitFor([&] { return pane(0) == app().passport.Model && !pane(0).empty(); })) << pane(0);
    EXPECT_NE(pane(0), pioDrive) << "device 0 of the API list is another drive";

    // F4 scans; Pause holds it, Continue lets it go on; the long bar moves.
    f.tests.EndLbaEdit.setText("4000000", form::Origin::User);
    key("F4");
    auto* start = window().findChild<QPushButton*>("ScanStartBtn");
    auto* bar = window().findChild<QProgressBar*>("ScanProgress");
    ASSERT_TRUE(waitFor([&] { return start->text() == "Stop"; }));
    ASSERT_TRUE(waitFor([&] { return bar->value() > 0; })) << "the bar under the counters moves";
    click("PauseBtn");
    ASSERT_TRUE(waitFor([&] { return window().findChild<QPushButton*>("PauseBtn")->text() == "Continue"; }));
    const int paused = bar->value();
    click("PauseBtn");
    ASSERT_TRUE(waitFor([&] { return window().findChild<QPushButton*>("PauseBtn")->text() == "Pause"; }));
    EXPECT_TRUE(waitFor([&] { return bar->value() > paused; })) << "the scan went on";

    // A resize gives the map the room.
    const int mapWidth = window().widget("Grid")->width();
    xdotool("windowsize --sync " + winId() + " 1200 950");
    EXPECT_TRUE(waitFor([&] { return window().widget("Grid")->width() > mapWidth + 300; }));
    click("ScanStartBtn"); // "Stop"
    ASSERT_TRUE(waitFor([&] { return start->text() == "Start" && !app().jobs.running(access::WorkerGate::Worker::Scan); }));

    // F7's viewer opens whole on the screen, frame included; Escape closes it.
    key("F7");
    QWidget* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "EventlogWindow") viewer = top;
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitFor([&] { return viewer->isVisible() && viewer->isActiveWindow(); }));
    QTest::qWait(300); // the window manager has framed it
    const QRect screen = window().screen()->geometry();
    EXPECT_TRUE(screen.contains(viewer->frameGeometry()))
        << viewer->frameGeometry().x() << "," << viewer->frameGeometry().y();
    xdotool("key --clearmodifiers Escape");
    EXPECT_TRUE(waitFor([&] { return !viewer->isVisible(); })) << "Escape closes the viewer";

    // The window manager closes the window: the file ends with the panel's last line.
    const auto& log = f.log.StringLog;
    key("alt+F4");
    ASSERT_TRUE(waitFor([&] { return !window().isVisible(); }));
    const std::string lastShown = log.cell(log.rowCount() - 1, shell::EventLog::MessageColumn);
    const std::string lastLine = lastFileLine();
    EXPECT_GE(lastLine.size(), lastShown.size());
    EXPECT_EQ(lastLine.substr(lastLine.size() - std::min(lastLine.size(), lastShown.size())), lastShown)
        << "file: " << lastLine << "\npanel: " << lastShown;
}

} // namespace

int main(int argc, char** argv) {
    // Without a display the test is skipped rather than the program stopped.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
