#include "app/cli/CliOutput.h"

namespace korvane::cli {

std::string cliLogLine(const std::string& line, const std::string& mark) {
    return (mark.empty() || mark == " ") ? line : mark + " " + line;
}

void CliOutput::logLine(const std::string& line, const std::string& mark) {
    clearProgress();
    const std::string text = cliLogLine(line, mark) + "\n";
    const bool failure = mark == "4";
    // Line by line, so a script or a terminal follows a long command as it goes.
    if (!quiet_ && !json_ && !(failure && streams_.meet)) out_ << text << std::flush;
    if (failure || (!quiet_ && json_)) {
        out_.flush(); // where the streams meet, the line keeps its place after the results before it
        err_ << text << std::flush;
    }
}

void CliOutput::progress(const std::string& text) {
    err_ << "\r" << text << "\x1b[K" << std::flush;
    progressShown_ = true;
}

void CliOutput::clearProgress() {
    if (!progressShown_) return;
    err_ << "\r\x1b[K" << std::flush;
    progressShown_ = false;
}

} // namespace korvane::cli
