#include "app/gui/GuiProgram.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

int endSignalPipe[2] = {-1, -1};

void onEndSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(endSignalPipe[1], &c, 1);
}

// Ctrl-C, a closed terminal or the system's shutdown close the window as its close button does:
// Break stops what runs, the settings are saved and every line of the log reaches its file. The
// signals are caught from the first moment; one that comes during start-up closes the window as
// soon as it is shown.
bool catchEndSignals() {
    if (pipe2(endSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    return true;
}

void closeOnEndSignals(QWidget& window) {
    if (endSignalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(endSignalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        notifier->setEnabled(false);
        window.close();
        QApplication::quit();
    });
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = korvane::app::parseGuiOptions(args, error);
    if (!options) {
        std::cerr << "korvane: " << error << "\n" << korvane::app::guiUsage();
        return 2;
    }
    if (options->help) {
        std::cout << korvane::app::guiUsage();
        return 0;
    }
    catchEndSignals();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Korvane");
    QApplication::setDesktopFileName("korvane");
    korvane::app::GuiProgram program(*options);
    if (options->screenshotDir) {
        bool ok = program.writeScreenshots(*options->screenshotDir);
        program.app().startUp.onClose();
        if (!ok) std::cerr << "korvane: the pictures could not all be written to " << *options->screenshotDir << "\n";
        return ok ? 0 : 1;
    }
    program.window().show();
    closeOnEndSignals(program.window());
    if (options->host && !options->exitAfterStart)
        QTimer::singleShot(0, &qapp, [&program, args] { program.offerRootRestart(args); });
    if (options->exitAfterStart) {
        // The window has been shown and the start-up has run: once it has drawn, it is usable.
        // Nothing runs yet, so it ends without Break and its pause for workers: the time taken
        // is the start's alone.
        QTimer::singleShot(0, &qapp, [&program] {
            program.app().startUp.endQuietly();
            QApplication::quit();
        });
    }
    return QApplication::exec();
}
