/*
 * Parses the window's command line and builds the GUI program. It sets up the machine (a simulated
 * lab, or this host's drives), the system facts that match it, an App over Qt's UI thread, dialogs
 * and clipboard, and the main window, then runs start-up. A lab state folder, when given, is
 * locked and loaded at construction and saved in the destructor only if both succeeded. Screenshot
 * mode drives the form's own controls to read the passport, save each page and, on the lab, run a
 * short scan for the map and graph. On the host, a restart through pkexec can be offered.
 */
#include "app/gui/GuiProgram.h"

#include "platform/host/HostProcess.h"
#include "shell/RootRestart.h"
#include "sim/LabFolderLock.h"
#include "sim/LabStateStore.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace korvane::app {

std::string guiUsage() {
    return "Usage: korvane [--sim[=PROFILE]] [--host] [--device PATH]... [--ini FILE] [--screenshot DIR]\n"
           "  --sim[=PROFILE]   the simulated lab (the default); korvane-cli lab lists the profiles\n"
           "  --host            this machine's drives and ports (needs root)\n"
           "  --device PATH     an image file or block device as the next physical drive (implies --host)\n"
           "  --ini FILE        the settings file (default: krv40.ini beside the program)\n"
           "  --logs DIR        the log file and dumps go to DIR (default: LOGS beside the settings)\n"
           "  --sim-state DIR   keep the lab's drives (media and state) in DIR between runs\n"
           "  --screenshot DIR  start up, read the passport, write each page to DIR/page-N.png and, on the lab,\n"
           "                    the map and graph of a short scan to DIR/scan-map.png and scan-graph.png, exit\n"
           "  --geometry WxH    the window's size in pixels (at least the smallest size the window allows)\n"
           "  --exit-after-start  start up, show the window, let it draw once and exit (for timing)\n";
}

// Flags apply left to right, so a later --sim clears the host mode that an earlier --device set,
// although the device stays listed.
std::optional<GuiOptions> parseGuiOptions(const std::vector<std::string>& args, std::string& error) {
    GuiOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by advancing the loop index; at the end of the list it sets
        // `error` instead.
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 < args.size()) return args[++i];
            error = std::string(what) + " needs a value";
            return std::nullopt;
        };
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--sim") o.host = false;
        else if (a.rfind("--sim=", 0) == 0) o.simProfile = a.substr(6);
        else if (a == "--host") o.host = true;
        else if (a == "--device") {
            auto v = value("--device");
            if (!v) return std::nullopt;
            o.devices.push_back(*v);
            o.host = true;
        } else if (a == "--ini") {
            auto v = value("--ini");
            if (!v) return std::nullopt;
            o.iniFile = *v;
        } else if (a == "--logs") {
            auto v = value("--logs");
            if (!v) return std::nullopt;
            o.logsDir = *v;
        } else if (a == "--sim-state") {
            auto v = value("--sim-state");
            if (!v) return std::nullopt;
            o.simStateDir = *v;
        } else if (a == "--geometry") {
            auto v = value("--geometry");
            if (!v) return std::nullopt;
            char x = 0, rest = 0;
            // Exactly three conversions with an 'x' between them are required: "800x600" passes,
            // "800x600px" converts four and fails, "800*600" fails on the separator, and zero or
            // negative sizes fail.
            if (std::sscanf(v->c_str(), "%d%c%d%c", &o.width, &x, &o.height, &rest) != 3 || x != 'x' || o.width <= 0 ||
                o.height <= 0) {
                error = "--geometry needs WIDTHxHEIGHT in pixels, not '" + *v + "'";
                return std::nullopt;
            }
        } else if (a == "--exit-after-start") {
            o.exitAfterStart = true;
        } else if (a == "--screenshot") {
            auto v = value("--screenshot");
            if (!v) return std::nullopt;
            o.screenshotDir = *v;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    auto profiles = sim::labProfiles();
    // A profile is known if it is listed or starts with "real:"; it is checked only when the run
    // is on the lab.
    bool known = std::any_of(profiles.begin(), profiles.end(), [&](const auto& p) { return p.name == o.simProfile; }) ||
                 o.simProfile.rfind("real:", 0) == 0;
    // This combination is rejected before the profile check, so it reports the clash rather than
    // an unknown profile.
    if (o.host && o.simStateDir) {
        error = "--sim-state keeps a simulated lab: it does not go with --host or --device";
        return std::nullopt;
    }
    if (!o.host && !known) {
        error = "unknown lab profile '" + o.simProfile + "'";
        return std::nullopt;
    }
    return o;
}

GuiProgram::GuiProgram(const GuiOptions& o) {
    if (!o.host) lab_ = sim::buildLab(o.simProfile, labTime_);
    std::string labStateError;
    if (lab_ && o.simStateDir) {
        // The window does not wait for a folder another run holds: it says who and keeps nothing.
        labFolder_ = sim::LabFolderLock::take(*o.simStateDir, false, {}, labStateError);
        if (labFolder_ && sim::LabStateStore::open(*lab_, *o.simStateDir, labStateError))
            keptLabDir_ = o.simStateDir;
    }
    machine_ = std::make_unique<Machine>(lab_.get(), o.devices);
    // On the lab, the lab facts wrap the host facts; the settings and log paths are resolved from
    // whichever facts apply, and then the flags override them.
    platform::SystemFacts& facts = lab_ ? static_cast<platform::SystemFacts&>(labFacts_) : hostFacts_;
    shell::AppPaths paths = shell::AppPaths::resolve(facts);
    if (o.iniFile) paths.iniPath = *o.iniFile;
    if (o.logsDir) paths.logDirectoryOverride = *o.logsDir;
    app_ = std::make_unique<shell::App>(shell::AppEnvironment{clock_, facts, ui_, dialogs_, clipboard_,
                                                              machine_->ports(), machine_->disks(), machine_->power(),
                                                              machine_->pciFiles(), paths});
    app_->scanExports.pictures = &pictures_;
    window_ = std::make_unique<qt::MainWindow>(*app_);
    if (o.width > 0) window_->resize(o.width, o.height);
    // The dialogs can have the window as parent only after the window exists.
    dialogs_.setParent(window_.get());
    app_->startUp.startUp();
    // The lab is never mistaken for a real machine.
    if (lab_) app_->form.setCaption(app_->form.caption() + " [simulated lab: " + lab_->profileName + "]");
    // When the lab folder could not be locked or loaded, the lab runs as built and nothing is
    // saved at exit.
    if (!labStateError.empty()) app_->logEvent(labStateError + "; the lab starts as built and is not kept", 0, 4);
}

GuiProgram::~GuiProgram() {
    std::string error;
    // Saved before the UI shuts down; a save error goes to a local string and is not reported.
    if (lab_ && keptLabDir_) sim::LabStateStore::save(*lab_, *keptLabDir_, error);
    ui_.shutdown();
    // The window goes before the App it was built over, and the App before the machine and other
    // members it was handed, which are then destroyed in reverse declaration order.
    window_.reset();
    app_.reset();
}

void GuiProgram::offerRootRestart(const std::vector<std::string>& args) {
    // The lab never needs root, so no restart is offered.
    if (lab_) return;
    auto line = shell::RootRestart::offer(dialogs_, hostFacts_.osFacts(), platform::findProgram("pkexec"),
                                          platform::runningProgram(), args, [](const char* n) { return std::getenv(n); });
    // An empty command line means the user declined or no restart applies.
    if (line.empty()) return;
    // Nothing runs yet and nothing was changed, so the new process takes over from here.
    std::string why = platform::replaceProcess(line);
    app_->logEvent("pkexec could not be started: " + why, 0, 4);
}

bool GuiProgram::writeScreenshots(const std::string& dir) {
    std::error_code ec;
    // A directory error is ignored here; it surfaces as a failed page write.
    std::filesystem::create_directories(dir, ec);
    window_->show();
    QApplication::processEvents();
    // F2 reads the passport first, as the header describes.
    app_->windowActions.functionKey(2);
    app_->windowActions.functionKey(9); // the SMART page with a read list
    QApplication::processEvents();
    bool ok = true;
    // Writing `&& ok` last attempts every page even after one has failed.
    for (int i = 0; i < 5; ++i)
        ok = window_->savePage(i, QString::fromStdString(dir + "/page-" + std::to_string(i) + ".png")) && ok;
    if (lab_) ok = writeScanPictures(dir) && ok;
    app_->form.MainPage.setActiveIndex(0);
    return ok;
}

// A short verify scan of the lab drive in the passport, with two bad sectors planted in its range
// (unless the lab is kept, whose drives must not change), then the map and the graph it drew.
bool GuiProgram::writeScanPictures(const std::string& dir) {
    auto& t = app_->form.tests;
    // Bad sectors are planted only on an unkept lab, on every lab drive whose model matches the
    // passport, at two LBAs inside the 0 to 20000 range scanned below.
    if (!keptLabDir_)
        for (auto& drive : lab_->drives())
            if (drive->profile().model == app_->passport.Model) {
                drive->makeUnreadable(6000);
                drive->makeUnreadable(14100);
            }
    app_->form.MainPage.setActiveIndex(2);
    // The scan is set up through the form as a user would: LBA 0 to 20000, automatic block size
    // off, block size 32.
    t.ScanRWGrp.setItemIndex(0, form::Origin::User);
    t.ImgFWD.mouseDown();
    t.StartLbaEdit.setText("0", form::Origin::User);
    t.EndLbaEdit.setText("20000", form::Origin::User);
    t.AutoSizeSC.setChecked(false, form::Origin::User);
    t.ScBlockSizeBox.setText("32", form::Origin::User);
    t.ScanStartBtn.click();
    // Waits until both the scan flag and the scan worker are finished, handling events for up to
    // 50 ms a pass so that the scan can progress and draw.
    while (app_->scan.scanStarted || app_->jobs.running(access::WorkerGate::Worker::Scan)) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const bool map = app_->scanExports.saveMap(dir + "/scan-map.png");
    // The graph is saved without its grid, and the grid is switched back on afterwards.
    t.DisGridChk.setChecked(false, form::Origin::User);
    QApplication::processEvents();
    const bool graph = app_->scanExports.saveGraph(dir + "/scan-graph.png");
    t.DisGridChk.setChecked(true, form::Origin::User);
    return map && graph;
}

} // namespace korvane::app
