#pragma once
#include <ostream>
#include <string>

namespace korvane::cli {

// How the two streams reach the user: whether they end in the same place (one terminal, or a
// script's `2>&1`), and whether standard error is a terminal that can show a progress line.
struct CliStreams {
    bool meet = false;
    bool errTerminal = false;
};

// Where the command line's lines go. Results go to standard output; the event log's lines go
// beside them, or to standard error when standard output carries one JSON document; a level-4
// line always reaches standard error, so a script that splits the streams still finds why a
// command failed, and it is not repeated on standard output where both streams meet. The
// one-line progress display lives on standard error and is cleared before any line prints.
class CliOutput {
public:
    CliOutput(std::ostream& out, std::ostream& err, CliStreams streams) : out_(out), err_(err), streams_(streams) {}

    void setQuiet(bool quiet) { quiet_ = quiet; }
    void setJson(bool json) { json_ = json; }
    bool json() const { return json_; }
    bool progressShown() const { return progressShown_; }
    // A progress line is worth drawing only on a terminal, and not when the user asked for quiet.
    bool showsProgress() const { return streams_.errTerminal && !quiet_; }

    void logLine(const std::string& line, const std::string& mark);
    // The progress line drawn over the last one.
    void progress(const std::string& text);
    void clearProgress();

private:
    std::ostream& out_;
    std::ostream& err_;
    CliStreams streams_;
    bool quiet_ = false;
    bool json_ = false;
    bool progressShown_ = false;
};

// The event-log line as the command line prints it: the mark and a space unless the mark is blank.
std::string cliLogLine(const std::string& line, const std::string& mark);

} // namespace korvane::cli
