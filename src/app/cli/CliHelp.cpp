/*
 * Builds the help text for one command from a fixed table keyed by command name, holding its
 * usage, a one-line description and its exit statuses. commandHelp looks the name up and, for a
 * known command, joins a "Usage:" line, the description and an "Exit status:" block. exitLines
 * turns the entry's status lines into that block: it adds the shared usage-error line for status
 * 2, orders all lines by status and indents each. A name missing from the table gives no text at
 * all.
 */
#include "app/cli/CliHelp.h"

#include <algorithm>
#include <map>
#include <vector>

namespace korvane::cli {

namespace {

// The three fields point at the string literals in helpTable, so they stay valid for the whole
// run.
struct HelpEntry {
    const char* usage;
    const char* what;
    // Only text ended by '\n' becomes a status line, because exitLines splits on newlines and
    // drops any tail after the last one.
    const char* exits; // the statuses beyond 0, 2; each line "N meaning"
};

// 1 always means the operation failed or was broken off, and the log (standard error with
// --json or --quiet) says why; each command says what "done" and "failed" are for it.
const std::map<std::string, HelpEntry>& helpTable() {
    // Built once on the first call as a function-local static and returned by reference, so each
    // lookup reuses the same map without copying it.
    static const std::map<std::string, HelpEntry> table = {
        {"clock", {"clock", "Calibrates the processor clock against a 500 ms sleep and prints the figure.", "0 done\n"}},
        {"lab", {"lab [--json]", "The simulated lab: its profiles, PIO channels and API drives.",
                 "0 done\n1 not on the lab (--host or --device)\n"}},
        {"devices", {"devices [--json]", "The API device list, as the window shows it.",
                     "0 done\n1 API mode is not available here\n"}},
        {"passport", {"passport [--reset] [--ext] [--open-bin FILE] [--json]",
                      "The drive's passport; --ext the extended one (PIO mode); --open-bin from a saved block.",
                      "0 the passport was read\n1 the drive gave none\n"}},
        {"reset", {"reset", "Resets the drive on the PIO channel.", "0 the drive answered\n1 it did not\n"}},
        {"status", {"status", "The status and error registers of the PIO channel and their lamps.",
                    "0 done\n1 port access is not available\n"}},
        {"pci", {"pci [--all] [--mf] [--json]", "The PCI scan: storage controllers and their ports.",
                 "0 listed\n1 no scan was possible\n"}},
        {"smart", {"smart [--json] [--open-bin FILE] [--watch S] | smart on|off | smart autosave on|off |\n"
                   "       smart test KIND | smart abort",
                   "SMART status, attributes and self-test capabilities; the SMART switches and self-tests.",
                   "0 status GOOD (a switch or test: the drive took it)\n1 no SMART data, or the drive refused\n"
                   "3 status BAD\n"}},
        {"scan", {"scan [--mode verify|read|write] [--start N] [--end N] [--block N] [--order ...]\n"
                  "       [--defects ignore|remap|erase|restore] [--csv F] [--map-png F] [--graph-png F] [--json] ...",
                  "The surface scan; a write scan or a treatment of bad blocks needs --yes.",
                  "0 done, no bad block\n1 failed, refused or broken off (Ctrl-C)\n3 done, bad blocks found\n"}},
        {"scan-compare", {"scan-compare A.csv B.csv", "Two block files of one drive, block by block.",
                          "0 nothing got worse\n1 a file cannot be read\n3 blocks got slower or bad\n"}},
        {"seek", {"seek [--mode seek|verify|read] [--start N] [--end N] [--limit MS] [--count N | --time S] [--json]",
                  "The seek test: random accesses and their average time.",
                  "0 done\n1 an access timed out or failed, or the test did not start\n"}},
        {"aam", {"aam LEVEL|min|off", "Acoustic management: 128 to 254, min or off.",
                 "0 the drive took the level\n1 it did not\n"}},
        {"hpa", {"hpa native [--json] | hpa set SIZE [--temp] --yes",
                 "The host protected area (PIO mode): the native size, or a new reported size.",
                 "0 done\n1 the drive refused, or --yes was not given\n"}},
        {"security", {"security lock|unlock|erase [--master|--user] [--high|--max] [--password P|--password-file F]\n"
                      "       [--enhanced] --yes",
                      "The ATA security manager.", "0 the drive took it\n1 it refused, or --yes was not given\n"}},
        {"cache", {"cache write|read on|off", "The drive's write or read cache.", "0 the drive took it\n1 it did not\n"}},
        {"sleep", {"sleep", "Stops the spindle.", "0 the drive took it\n1 it did not\n"}},
        {"recall", {"recall", "Recalibrates the drive.", "0 the drive took it\n1 it did not\n"}},
        {"rpm", {"rpm", "Measures the spindle speed.", "0 measured\n1 no figure\n"}},
        {"mbr", {"mbr on|off --yes", "Switches the boot signature of sector 0.",
                 "0 written\n1 not written, or --yes was not given\n"}},
        {"partitions", {"partitions [--json]", "The partition list: MBR, extended chain, GPT.",
                        "0 listed\n1 no partitions, or an error reading them\n"}},
        {"sector", {"sector read N [--out FILE] [--json] | sector write N --in FILE --yes",
                    "Reads or writes one sector.", "0 done\n1 the drive or the file failed, or --yes was not given\n"}},
        {"power", {"power", "Switches the drive's power (a power adaptor on the PIO channel).",
                   "0 switched\n1 not switched\n"}},
        {"demo", {"demo", "A short run on the lab: the device list and every drive's passport.",
                  "0 done\n1 not on the lab\n"}},
    };
    return table;
}

// The exit statuses in order, 2 (a usage error) among them, each on its own indented line.
std::string exitLines(const std::string& lines) {
    // Status 2 goes in first for every command, since a usage error means the same everywhere and
    // no entry lists it.
    std::vector<std::string> list = {"2 usage error (nothing was sent to a drive)\n"};
    size_t from = 0;
    // Each piece keeps its own '\n' (end - from + 1): for "0 done\n1 it did not\n" the loop takes
    // "0 done\n", then "1 it did not\n", then stops when find returns npos.
    for (size_t end = lines.find('\n'); end != std::string::npos; from = end + 1, end = lines.find('\n', from))
        list.push_back(lines.substr(from, end - from + 1));
    // Ordering compares only the first character, so it holds for the single-digit statuses in the
    // table; stable_sort keeps lines with the same digit in their given order. For scan the list
    // 2, 0, 1, 3 comes out as 0, 1, 2, 3. a[0] always exists because every piece ends in '\n'.
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
    std::string out;
    // Two spaces indent each line under the "Exit status:" heading; the lines already end in
    // newlines, so the block ends with one too.
    for (const auto& line : list) out += "  " + line;
    return out;
}

} // namespace

std::optional<std::string> commandHelp(const std::string& command) {
    auto it = helpTable().find(command);
    // A name not in the table, including a command without help, gives nullopt and leaves the
    // reply to the caller.
    if (it == helpTable().end()) return std::nullopt;
    const HelpEntry& e = it->second;
    // For "reset" this gives "Usage: korvane-cli [GLOBAL OPTIONS] reset", a blank line, the
    // description, a blank line, then the status block listing 0, 1 and 2.
    return std::string("Usage: korvane-cli [GLOBAL OPTIONS] ") + e.usage + "\n\n" + e.what +
           "\n\nExit status:\n" + exitLines(e.exits);
}

} // namespace korvane::cli
