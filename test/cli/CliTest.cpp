/*
 * End-to-end tests of the command-line program: global option parsing, the exit statuses (0 done,
 * 1 failed or refused, 2 usage error, 3 findings such as bad blocks or a BAD SMART status), and
 * each command on the simulated lab. Most tests call runCommandLine in process through run(), with
 * a settings path that does not exist and a temporary log directory. Tests that need a real
 * Ctrl-C, a FIFO, memory limits or a mount namespace start the built program from a shell.
 * JournalRun uses CliHooks to collect every write the lab's drives recorded, so the safety tests
 * can prove nothing landed outside the drive and range asked for. With --sim-state, a lab keeps
 * its drives' state between runs.
 */
#include "app/cli/CliOptions.h"
#include "app/cli/CliRunner.h"
#include "app/cli/CliSmart.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TestApp.h"
#include "drivetests/BlockCsv.h"
#include "platform/sim/VirtualClock.h"
#include "shell/App.h"
#include "sim/Lab.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace korvane::cli;

namespace {
struct CliRun {
    int status;
    std::string out, err;
};
// Runs the program in process with the arguments as given and captures its exit status and both
// streams.
CliRun run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = runCommandLine(args, out, err);
    return {status, out.str(), err.str()};
}

// The program run in the background with `args` (its output in $out), sent Ctrl-C once the shell
// condition `ready` holds (or after 30 s): "exit=N", a line break, then what it printed.
std::string interruptedRun(const korvane::testsupport::TempDir& dir, const std::string& args, const std::string& ready,
                           const std::string& errorsTo = "2>&1") {
    // The shell polls the ready condition every 0.01 s up to 3000 times, about 30 s, then sends
    // SIGINT, waits, and echoes "exit=N" before the captured output. The default redirection
    // merges standard error into the file; "2>/dev/null" keeps standard output alone.
    return korvane::testsupport::runShell("out=" + dir.file("out") + "; '" KORVANE_CLI "' --ini /nonexistent/krv40.ini --logs " +
                                          dir.path() + " " + args + " >$out " + errorsTo + " & p=$!; " +
                                          "for i in $(seq 3000); do " + ready + " && break; sleep 0.01; done; " +
                                          "kill -INT $p; wait $p; echo exit=$?; cat $out");
}
} // namespace

TEST(CliOptions, ParsesGlobalOptionsBeforeTheCommand) {
    // Everything after the command word is passed to the command untouched, as the arguments check
    // below shows.
    auto r = parseCommandLine({"--sim=quiet-lab", "--pio", "custom:D400:D802", "--slave", "--lba48", "--yes",
                               "--ini", "my.ini", "scan", "--mode", "verify"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->simProfile, "quiet-lab");
    EXPECT_EQ(r.options->pio, "custom:D400:D802");
    EXPECT_TRUE(r.options->slave);
    EXPECT_TRUE(r.options->lba48);
    EXPECT_EQ(r.options->answer, true);
    EXPECT_EQ(r.options->iniFile, "my.ini");
    EXPECT_EQ(r.options->command, "scan");
    EXPECT_EQ(r.options->arguments, (std::vector<std::string>{"--mode", "verify"}));

    // Giving --device makes the machine the host, and each --device adds one device.
    auto host = parseCommandLine({"--device", "disk.img", "--device", "b.img", "--api", "C:", "devices"});
    ASSERT_TRUE(host.options) << host.error;
    EXPECT_EQ(host.options->machine, CliOptions::Machine::Host);
    EXPECT_EQ(host.options->devices.size(), 2u);
}

TEST(CliOptions, UsageErrors) {
    // Each entry breaks one rule: no arguments, an unknown command or option, an out-of-range or
    // malformed device or port, options that exclude each other, or --ini without its value.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"--api", "25", "passport"},
        {"--api", "CC", "passport"},
        {"--pio", "tertiary", "reset"},
        {"--pio", "custom:G000:376", "reset"},
        {"--pio", "custom:FFFA:376", "reset"},
        {"--pio", "custom:1E8:12345", "reset"},
        {"--yes", "--no", "scan"},
        {"--sim", "--host", "lab"},
        {"--api", "0", "--pio", "primary", "passport"},
        {"--ini"},
        {"--bogus", "clock"},
    };
    // Every failure must leave no options and give a message to print.
    for (const auto& args : bad) {
        auto r = parseCommandLine(args);
        EXPECT_FALSE(r.options) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(CliRunner, ExitStatusesAndMessages) {
    korvane::testsupport::TempDir logs;
    // An unknown command is a usage error, status 2, that names the word.
    CliRun unknown = run({"wibble"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown command wibble"), std::string::npos);

    CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: korvane-cli"), std::string::npos);

    // Every command of the table is built now: none says it is missing.
    for (const char* command : {"pci", "partitions", "smart"}) {
        CliRun r = run({"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), command});
        EXPECT_EQ(r.err.find("is not available yet"), std::string::npos) << command;
    }
}

TEST(CliRunner, ClockPrintsTheCalibrationLine) {
    korvane::testsupport::TempDir logs;
    CliRun r = run({"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "clock"});
    EXPECT_EQ(r.status, 0);
    size_t at = r.out.find(" : CPU clock... ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" MHz\n", at), std::string::npos);
    // The settings file does not exist, so a warning is logged, and its level mark "4 " must reach
    // the output.
    EXPECT_NE(r.out.find("4 "), std::string::npos) << "the missing-settings warning carries its mark";
    EXPECT_NE(logs.read("eventlog.txt").find(" : CPU clock... "), std::string::npos) << "the log file has it too";
    // Level " " leaves the line as it is; any other level is put in front with one space.
    EXPECT_EQ(cliLogLine("09:12:30 : x", " "), "09:12:30 : x");
    EXPECT_EQ(cliLogLine("09:12:30 : x", "4"), "4 09:12:30 : x");
}

TEST(CliRunner, ResetAndStatusOnTheLab) {
    korvane::testsupport::TempDir logs;
    CliRun ok = run({"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--pio", "secondary", "reset"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find(" : Reset OK\n"), std::string::npos) << ok.out;
    // A line that is later completed in place is printed only in its final form, never its
    // unfinished one.
    EXPECT_EQ(ok.out.find("Drive reset...\n"), std::string::npos) << "the line is printed in its final form";

    CliRun status = run({"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--pio",
                         "custom:D400:D802", "status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_NE(status.out.find("Status: 50h"), std::string::npos) << status.out;
    // The lamp names must follow from the status and error bytes actually read.
    EXPECT_NE(status.out.find("Status: 50h  Error: 01h\nLamps: DRDY DRSC AMNF\n"), std::string::npos)
        << "the lamps named from the bytes read: " << status.out;

    // Reset works only on a PIO channel; asked for by API it fails with status 1 and says why.
    CliRun api = run({"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--api", "0", "reset"});
    EXPECT_EQ(api.status, 1);
    EXPECT_NE(api.err.find("PIO mode only"), std::string::npos);
}

TEST(CliRunner, ResetOnAnEmptyChannelTimesOut) {
    korvane::testsupport::TempDir dir;
    dir.write("fast.ini", "[Setup]\nBUSY Timeout=1\n"); // keep the real-time wait short
    // The empty lab has no drive on the channel, so the reset waits out the short BUSY timeout and
    // fails.
    CliRun r = run({"--ini", dir.file("fast.ini"), "--logs", dir.path(), "--sim=empty", "--pio", "secondary", "reset"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("4 "), std::string::npos);
    EXPECT_NE(r.out.find(" : Drive reset... timeout\n"), std::string::npos) << r.out;
}

TEST(CliRunner, LabListsProfilesChannelsAndDrives) {
    korvane::testsupport::TempDir logs;
    CliRun r = run({"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "lab"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("* default"), std::string::npos);
    EXPECT_NE(r.out.find("secondary 0170h/0376h"), std::string::npos);
    EXPECT_NE(r.out.find("USB bridge"), std::string::npos);
    // An unknown lab profile is a usage error.
    CliRun bad = run({"--sim=nowhere", "lab"});
    EXPECT_EQ(bad.status, 2);
}

TEST(CliRunner, PassportOnEveryRouteAndFromAFile) {
    korvane::testsupport::TempDir logs;
    auto passport = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", logs.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("passport");
        return run(args);
    };
    CliRun pio = passport({"--pio", "secondary"});
    EXPECT_EQ(pio.status, 0) << pio.err;
    EXPECT_NE(pio.out.find(" : Model: FUJITSU MPG3204AT E; Capacity: 40031712 LBAs;"), std::string::npos) << pio.out;
    EXPECT_NE(pio.out.find("Disk size: 40031712 LBAs"), std::string::npos);
    // The identify dump is written to the log directory under a name built from the model and
    // serial.
    EXPECT_TRUE(logs.exists("Passp_FUJITSU MPG3204AT E_VH05T3A27BNK.bin")) << "the dump goes to the log directory";

    CliRun api = passport({"--api", "0"});
    EXPECT_EQ(api.status, 0);
    EXPECT_NE(api.out.find("    Model: Hitachi HDS721050CLA362"), std::string::npos) << api.out;
    // API device 6 is a non-ATA disk, which the features line reports.
    CliRun scsi = passport({"--api", "6"});
    EXPECT_NE(scsi.out.find(" Features: Non ATA, HDD"), std::string::npos) << scsi.out;

    // On the empty lab no passport can be read: status 1 and the drive error line.
    CliRun empty = passport({"--sim=empty", "--pio", "secondary"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("Get drive passport: Drive error!"), std::string::npos);

    // --open-bin takes the passport from a saved identify block instead of a drive.
    std::vector<std::string> args = {"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "passport",
                                     "--open-bin",
                                     std::string(KORVANE_TEST_DATA) + "/real-drives/Maxtor_6Y120P0.identify.bin"};
    CliRun bin = run(args);
    EXPECT_EQ(bin.status, 0);
    EXPECT_NE(bin.out.find("Model: Maxtor 6Y120P0"), std::string::npos) << bin.out;
    CliRun bad = run({"passport", "--frob"});
    EXPECT_EQ(bad.status, 2);
}

TEST(CliRunner, StartsUpThenListsTheDevices) {
    korvane::testsupport::TempDir logs;
    CliRun r = run({"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "devices"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" : Starting Korvane 4.61b-SSD, https://korvane.example/. "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" : API access enabled, device #0\n"), std::string::npos) << r.out;
    // The header line begins with the numero sign, U+2116.
    EXPECT_NE(r.out.find("\u2116\t   Size\t Note - click to refresh\tType\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n0\t500 Gb\tHitachi HDS721050CLA362\t1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nE:\t16 Gb\tRemovable drive\t2\n"), std::string::npos) << r.out;
    // Listing devices must not read any passport.
    EXPECT_EQ(r.out.find("Get drive passport"), std::string::npos) << "listing reads no passport";

    // On the empty lab device 0 is still listed, as a disconnected drive, and the run succeeds.
    CliRun empty = run({"--quiet", "--sim=empty", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "devices"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.out.find("\n0\t  -\tDisconnected drive\tx\n"), std::string::npos) << empty.out;

    // A device number missing from the list is a run failure (1), not a usage error.
    CliRun missing = run({"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--api", "20", "passport"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no device 20 in the device list"), std::string::npos) << missing.err;
}

TEST(CliRunner, CustomPortsAreNamedAsGiven) {
    korvane::testsupport::TempDir logs;
    CliRun r = run({"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--pio", "custom:1E8:3EE", "status"});
    EXPECT_NE(r.out.find(" : Select EXTERNAL port: base=01E8h, alternative=03EEh\n"), std::string::npos) << r.out;
    // Only the ports given are named; the saved ports do not show.
    EXPECT_EQ(r.out.find("D400"), std::string::npos) << "the saved ports are not named: " << r.out;
}

TEST(CliRunner, SelectionIsMadeWithTheControlsAndSavedOnlyWhenAsked) {
    korvane::testsupport::TempDir dir;
    dir.write("k.ini", "[ATA Port]\nChannel=1\n");
    CliRun r = run({"--ini", dir.file("k.ini"), "--logs", dir.path(), "--pio", "custom:D400:D802", "--slave", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" : Set SLAVE port (base=D400, alternative=D802)\n"), std::string::npos) << r.out;
    // The selection's lines are printed before the command's own output.
    EXPECT_LT(r.out.find("Set SLAVE port"), r.out.find("Status: ")) << "the selection's lines come first";
    // Without --save-settings the settings file is left byte for byte as it was.
    EXPECT_EQ(dir.read("k.ini"), "[ATA Port]\nChannel=1\n");
    CliRun saved = run({"--quiet", "--save-settings", "--ini", dir.file("k.ini"), "--logs", dir.path(), "--pio",
                        "custom:D400:D802", "status"});
    EXPECT_EQ(saved.status, 0);
    // With --save-settings the new selection replaces Channel=1 in the file.
    EXPECT_NE(dir.read("k.ini").find("Channel=2"), std::string::npos) << dir.read("k.ini");
}

TEST(CliRunner, DemoListsTheDevicesAndReadsEachPassport) {
    korvane::testsupport::TempDir logs;
    CliRun r = run({"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "demo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n2\t20 Gb\tFUJITSU MPG3204AT E\t1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--- 2 FUJITSU MPG3204AT E ---\n    Model: FUJITSU MPG3204AT E"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--- 6 SEAGATE"), std::string::npos);
    // The demo reads the passport of every listed device, logical drives included.
    EXPECT_NE(r.out.find("--- E: Removable drive ---"), std::string::npos) << "logical drives too";
    // With --host there is no lab, and the demo fails.
    CliRun host = run({"--quiet", "--host", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "demo"});
    EXPECT_EQ(host.status, 1);
}

TEST(CliRunner, ASavedApiDeviceIsNamedAndNotReadUnlessTheCommandAsks) {
    korvane::testsupport::TempDir dir;
    // API is disabled in the settings, but the saved device 3 is still named at start-up, and it
    // must be neither read nor dumped.
    dir.write("k.ini", "[Setup]\nAPI Enable=0\n[API]\nLast API device=3\n");
    CliRun r = run({"--ini", dir.file("k.ini"), "--logs", dir.path(), "lab"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Get passport"), std::string::npos) << r.out;
    for (auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().rfind("Passp_", 0), 0u) << "a dump was written: " << entry.path();
    EXPECT_NE(r.out.find(" : API access enabled, device #3\n"), std::string::npos) << r.out;
    // An explicit --api 5 replaces the default selection, so device 0 is never named.
    CliRun chosen = run({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--sim=default", "--api", "5",
                         "passport"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out.find("device #0"), std::string::npos) << chosen.out;
}

// A run that ended by itself was not interrupted: no Break line, and its own last line is the file's.
TEST(CliRunner, TheLogFileEndsWithTheRunsLastLine) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
        {{"clock"}, " : CPU clock... "},
        {{"--pio", "secondary", "scan", "--end", "2000"}, " : ***** Scan results: no warnings, no errors *****"},
    };
    for (const auto& [command, last] : runs) {
        korvane::testsupport::TempDir logs;
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", logs.path()};
        args.insert(args.end(), command.begin(), command.end());
        CliRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string file = logs.read("eventlog.txt");
        ASSERT_FALSE(file.empty());
        // Searching back from size()-2 skips the file's final newline and finds the one before the
        // last line; for "a\nb\n" it returns the position after "a", so lastLine is "b\n".
        std::string lastLine = file.substr(file.rfind('\n', file.size() - 2) + 1);
        EXPECT_NE(lastLine.find(last), std::string::npos) << file;
        EXPECT_EQ(file.find("Command interrupted by user!"), std::string::npos) << file;
    }
}

TEST(CliRunner, RefusesWhatACommandDoesNotTakeAndSaysWhyWhenQuiet) {
    korvane::testsupport::TempDir logs;
    // Each of these gives the command an option or word it does not take, so nothing may start and
    // standard output stays empty.
    const std::vector<std::vector<std::string>> usage = {
        {"status", "--pio", "primary"}, {"lab", "--all"}, {"devices", "x"}, {"clock", "--fast"},
        {"passport", "--open-bin"},     {"status", "--yes"}};
    for (const auto& args : usage) {
        CliRun r = run(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(r.err.find("korvane-cli: " + args[0] + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "nothing started";
    }
    // A global option given after the command gets a hint that global options go first.
    EXPECT_NE(run({"status", "--pio", "primary"}).err.find("global options go before the command"), std::string::npos);
    CliRun failed = run({"--quiet", "--sim=empty", "--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--pio",
                         "secondary", "passport"});
    EXPECT_EQ(failed.status, 1);
    // Even with --quiet, the level-4 reason for a failure is written to standard error.
    EXPECT_NE(failed.err.find("4 "), std::string::npos) << "the level-4 reason reaches standard error: " << failed.err;
    // A log directory that cannot be written is reported by name.
    CliRun unwritable = run({"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", "/proc/korvane-nowhere", "clock"});
    EXPECT_NE(unwritable.err.find("the log directory /proc/korvane-nowhere cannot be written"), std::string::npos)
        << unwritable.err;
}

// The size of an image is its file's size: neither a geometry's whole cylinders nor what fits
// in READ CAPACITY (10) (a 3 TiB image read as 6442450560 LBAs, 384 short).
TEST(CliRunner, AnAddedImageIsTheDriveWorkedOnWithItsWholeSize) {
    korvane::testsupport::TempDir dir;
    // 64 MiB is 67108864 bytes, 131072 sectors of 512; 3 TiB is 3298534883328 bytes, 6442450944
    // sectors.
    const std::pair<uint64_t, const char*> sizes[] = {{64ull << 20, "Capacity: 131072 LBAs"},
                                                      {3ull << 40, "Capacity: 6442450944 LBAs"}};
    for (const auto& [bytes, capacity] : sizes) {
        std::string image = dir.file("disk" + std::to_string(bytes) + ".img");
        std::ofstream(image, std::ios::binary).close();
        // The image file is created empty and then grown to the size under test.
        std::filesystem::resize_file(image, bytes);
        CliRun r = run({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--device", image, "passport"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Model: Unknown non ATA drive"), std::string::npos) << "the image, read in API mode: " << r.out;
        EXPECT_NE(r.out.find(capacity), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Features: Non ATA, HDD, Virtual"), std::string::npos) << "an image is a virtual disk: " << r.out;
        std::filesystem::remove(image);
    }
}

// A drive that goes away during a scan (deleted, unplugged) ends it with one line: none of its
// blocks is counted bad for it, and the command fails.
TEST(CliScan, ADriveThatGoesAwayEndsTheScanWithOneLine) {
    korvane::testsupport::TempDir logs;
    CliHooks hooks;
    // The hook makes the lab's disk at index 2 vanish once it has served 20 transfers.
    hooks.labBuilt = [](korvane::sim::Lab& lab) { lab.disks()[2].unplugAfterTransfers = 20; };
    std::ostringstream out, err;
    const int status = runCommandLine({"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--api", "2", "scan",
                                       "--mode", "read", "--end", "2000000"},
                                      out, err, hooks);
    EXPECT_EQ(status, 1) << err.str();
    const std::string text = out.str();
    // The 19 blocks before it read (one transfer went before the scan), the 20th finds it gone.
    EXPECT_NE(text.find(" : Block 4864: the drive is gone (the system no longer has the device), scan terminated\n"),
              std::string::npos)
        << text;
    // 19 blocks of 256 sectors of 512 bytes are 2490368 bytes, printed as 2.5 MB.
    EXPECT_NE(text.find("; Err: 0\nScanned 2.5 MB in "), std::string::npos) << "19 blocks of 256 sectors: " << text;
    EXPECT_NE(text.find("***** Scan results: no warnings, no errors *****"), std::string::npos) << text;
    // The lost drive must not be reported as a bad block, so no "Error" appears anywhere in the
    // output.
    EXPECT_EQ(text.find("Error"), std::string::npos) << "no block counted bad: " << text;
    size_t lines = 0;
    // Every occurrence of "gone" is counted, so exactly one line may report it.
    for (size_t at = text.find("gone"); at != std::string::npos; at = text.find("gone", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << text;
}

// A missing settings file is named as given on the command line.
TEST(CliRunner, AMissingSettingsFileIsNamedAsGiven) {
    korvane::testsupport::TempDir dir;
    CliRun r = run({"--ini", dir.file("other.ini"), "--logs", dir.path(), "lab"});
    EXPECT_NE(r.out.find("Warning! Main INI-file '" + dir.file("other.ini") + "' not found, and writen default sets!"),
              std::string::npos)
        << r.out;
    // The default file name must not stand in for the path given.
    EXPECT_EQ(r.out.find("'krv40.ini'"), std::string::npos) << r.out;
}

TEST(CliRunner, DriveControlCommandsAndTheWriteThatNeedsYes) {
    korvane::testsupport::TempDir logs;
    auto cmd = [&](std::vector<std::string> words, bool yes = false) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--pio", "secondary"};
        if (yes) args.push_back("--yes");
        args.insert(args.end(), words.begin(), words.end());
        return run(args);
    };
    // Each control command on the secondary master and the line it must print; none of them writes
    // data, so none needs --yes.
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{"sleep"}, " : Stopping ATA drive... HD Spindle is stopped\n"},
        {{"recall"}, " : Recallibration... OK\n"},
        {{"cache", "write", "off"}, " : Write cache OFF command... OK\n"},
        {{"cache", "read", "on"}, " : Look ahead ON command... OK\n"},
        {{"power"}, " : Adaptor Power OFF\n"},
    };
    for (const auto& [words, line] : table) {
        CliRun r = cmd(words);
        EXPECT_EQ(r.status, 0) << words[0] << ": " << r.err;
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
    // Switching the MBR off writes, so without --yes it fails with status 1, asks for --yes and
    // starts nothing.
    CliRun refused = cmd({"mbr", "off"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("add --yes"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("Switch MBR OFF command"), std::string::npos) << "nothing was started";
    CliRun done = cmd({"mbr", "off"}, true);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("h found... Complete\n"), std::string::npos) << done.out;
    CliRun native = cmd({"hpa", "native"});
    EXPECT_EQ(native.status, 0);
    EXPECT_NE(native.out.find("40031712 LBAs native\n"), std::string::npos) << native.out;
    // 50% of 40031712 sectors is 20015856; the permanent size change is announced before it is
    // refused for want of --yes.
    CliRun unsure = cmd({"hpa", "set", "50%"});
    EXPECT_EQ(unsure.status, 1);
    EXPECT_NE(unsure.err.find("setting the size the drive reports to 20015856 sectors, permanently"), std::string::npos)
        << "said before anything happens: " << unsure.err;
    EXPECT_EQ(unsure.out.find("Set HPA Command"), std::string::npos);
    CliRun set = cmd({"hpa", "set", "50%", "--temp"}, true);
    EXPECT_EQ(set.status, 0) << set.err;
    // 20015856 sectors of 512 bytes are about 9773 MiB, and --temp makes the change temporary.
    EXPECT_NE(set.out.find(" : Set HPA Command, Max LBA=20015856 (9773 Mb), temporarily\n"), std::string::npos) << set.out;
    // A number that overflows, a cache command without on or off, and an unknown MBR word are all
    // usage errors.
    EXPECT_EQ(cmd({"hpa", "set", "99999999999999999999"}).status, 2);
    EXPECT_EQ(cmd({"cache", "write"}).status, 2);
    EXPECT_EQ(cmd({"mbr", "sideways"}).status, 2);
}

TEST(CliRunner, SecurityCommandsNeedYesAndNeverPrintThePassword) {
    korvane::testsupport::TempDir logs;
    auto cmd = [&](std::vector<std::string> words, bool yes, bool slave = false) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--pio", "custom:D400:D802"};
        if (slave) args.push_back("--slave");
        if (yes) args.push_back("--yes");
        args.insert(args.end(), words.begin(), words.end());
        return run(args);
    };
    // Without --yes the lock is refused before any password is sent.
    CliRun refused = cmd({"security", "lock", "--user", "--password", "hunter2"}, false);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out.find("Password sended"), std::string::npos);
    CliRun locked = cmd({"security", "lock", "--user", "--password", "hunter2"}, true);
    EXPECT_EQ(locked.status, 0) << locked.err;
    // The lock's lines carry level mark "3 ".
    EXPECT_NE(locked.out.find("3 "), std::string::npos);
    EXPECT_NE(locked.out.find(" : Password sended to drive.\n"), std::string::npos) << locked.out;
    // The password given must appear in neither output stream nor the event log.
    EXPECT_EQ((locked.out + locked.err + logs.read("eventlog.txt")).find("hunter2"), std::string::npos);
    // The slave on these custom ports is the lab drive that is already locked, and this password
    // opens it.
    CliRun unlocked = cmd({"security", "unlock", "--password", "user123"}, true, true); // the locked drive
    EXPECT_EQ(unlocked.status, 0) << unlocked.err;
    EXPECT_NE(unlocked.out.find(" : PWD removing complete.\n"), std::string::npos) << unlocked.out;
    // A wrong password fails with status 1.
    CliRun wrong = cmd({"security", "unlock", "--password", "nope"}, true, true);
    EXPECT_EQ(wrong.status, 1);
    // The erase warns on standard error that every sector will be erased, then starts.
    CliRun erase = cmd({"security", "erase"}, true);
    EXPECT_NE(erase.err.find("every sector of the drive will be erased"), std::string::npos) << erase.err;
    EXPECT_NE(erase.out.find(" : Starting security ERASE"), std::string::npos) << erase.out;
    // --master and --user together are a usage error.
    EXPECT_EQ(cmd({"security", "lock", "--master", "--user"}, true).status, 2);
}

TEST(CliRunner, SecurityExitStatusComesFromTheDriveAndOnlyEraseErases) {
    korvane::testsupport::TempDir dir;
    auto cmd = [&](std::vector<std::string> words, const std::string& route = "custom:D400:D802") {
        // Every run keeps its lab at the temporary path with "lab" appended, so the erase and lock
        // below carry over to later runs.
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--sim-state",
                                         dir.path() + "lab"};
        // A route of the form "api:N" selects API device N; any other route is passed to --pio.
        if (route.rfind("api:", 0) == 0) {
            args.push_back("--api");
            args.push_back(route.substr(4));
        } else {
            args.push_back("--pio");
            args.push_back(route);
        }
        args.push_back("--yes");
        args.insert(args.end(), words.begin(), words.end());
        return run(args);
    };
    // An erase the drive completes succeeds; one it refuses (USB mode) fails.
    CliRun erase = cmd({"security", "erase"});
    EXPECT_EQ(erase.status, 0) << erase.out << erase.err;
    EXPECT_NE(erase.out.find(" : Security ERASE done"), std::string::npos) << erase.out;
    // API device 5 is reached through a USB bridge, which refuses the erase: status 1.
    CliRun usb = cmd({"security", "erase"}, "api:5");
    EXPECT_EQ(usb.status, 1);
    EXPECT_NE(usb.err.find("Sorry... Security Erase disabled on USB-mode!"), std::string::npos) << usb.err;

    // A drive locked at Maximum level: an unlock with the Master password needs an erase, and says so.
    ASSERT_EQ(cmd({"security", "lock", "--user", "--max", "--password", "x"}).status, 0);
    // After a lock at Maximum level, a Master unlock is refused before anything is sent, and no
    // erase is started in its place.
    CliRun unlock = cmd({"security", "unlock", "--master", "--password", "anything"});
    EXPECT_EQ(unlock.status, 1);
    EXPECT_NE(unlock.err.find("the drive unlocks only by a security erase; nothing was sent"), std::string::npos)
        << unlock.err;
    EXPECT_EQ(unlock.out.find("Starting security ERASE"), std::string::npos) << "an unlock never erases";
    // The kept lab shows the drive still locked, so nothing was erased.
    EXPECT_NE(cmd({"passport"}).out.find("Locked"), std::string::npos) << "still locked, nothing erased";
}

TEST(CliRunner, AKeptLabRemembersWhatTheLastRunDidToItsDrives) {
    korvane::testsupport::TempDir dir;
    auto cmd = [&](std::vector<std::string> words, const std::string& channel = "secondary") {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--sim-state",
                                         dir.path() + "lab", "--pio", channel};
        args.insert(args.end(), words.begin(), words.end());
        return run(args);
    };
    // --yes is accepted after the command name as well as before it.
    ASSERT_EQ(cmd({"hpa", "set", "50%", "--yes"}).status, 0) << "a writing command takes --yes after its name too";
    CliRun after = cmd({"passport"});
    // The permanent size change from the earlier run is still in the kept lab.
    EXPECT_NE(after.out.find("Disk size: 20015856 LBAs"), std::string::npos) << after.out;
    ASSERT_EQ(cmd({"security", "lock", "--user", "--password", "x", "--yes"}, "custom:D400:D802").status, 0);
    EXPECT_NE(cmd({"passport"}, "custom:D400:D802").out.find("Locked"), std::string::npos);
    ASSERT_EQ(cmd({"--yes", "security", "unlock", "--password", "x"}, "custom:D400:D802").status, 0);
    EXPECT_EQ(cmd({"passport"}, "custom:D400:D802").out.find("Locked"), std::string::npos);
    // Without the folder each run starts from the profile.
    CliRun fresh = run({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--pio", "secondary", "passport"});
    EXPECT_NE(fresh.out.find("Disk size: 40031712 LBAs"), std::string::npos);
    // A state file with an unknown version is refused (status 1) instead of being read.
    dir.write("lab/lab-state.txt", "korvane lab state 99\n");
    CliRun refused = cmd({"passport"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("another version or damaged"), std::string::npos) << refused.err;
    // --sim-state has no meaning on the host, so it is a usage error there.
    EXPECT_EQ(run({"--host", "--sim-state", dir.path(), "devices"}).status, 2);
}

TEST(CliScan, PrintsItsLinesAndCountsAndExitsByWhatItFound) {
    korvane::testsupport::TempDir logs;
    auto scan = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", logs.path()};
        args.insert(args.end(), rest.begin(), rest.end());
        return run(args);
    };
    CliRun clean = scan({"--pio", "secondary", "scan", "--end", "20000"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.out.find("Starting surface scan, LBA=0..20000, sequential access, timeout 10000ms"), std::string::npos);
    EXPECT_NE(clean.out.find("***** Scan results: no warnings, no errors *****"), std::string::npos);
    EXPECT_NE(clean.out.find("Classes: <5 ms: "), std::string::npos);

    // The range 30000..40000 of API drive 2 holds a bad block: status 3, and its level-4 line
    // reaches standard error.
    CliRun bad = scan({"--api", "2", "scan", "--mode", "read", "--start", "30000", "--end", "40000"});
    EXPECT_EQ(bad.status, 3) << "bad blocks found";
    EXPECT_NE(bad.err.find("Block 30768 Error: UNCR"), std::string::npos) << "level-4 lines on standard error too";
    EXPECT_NE(bad.out.find("; Err: 1"), std::string::npos);

    // A write scan without --yes is refused, status 1, before it starts.
    CliRun unconfirmed = scan({"--api", "2", "scan", "--mode", "write", "--end", "10000"});
    EXPECT_EQ(unconfirmed.status, 1);
    EXPECT_NE(unconfirmed.err.find("add --yes"), std::string::npos);
    EXPECT_EQ(unconfirmed.out.find("Starting ERASING"), std::string::npos);

    CliRun write = scan({"--api", "2", "scan", "--mode", "write", "--start", "0", "--end", "10000", "--yes"});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_NE(write.out.find("Starting ERASING, LBA=0..10000"), std::string::npos);

    // With three loops, "Try 3" appears and "Try 4" does not, and the last pass still prints its
    // results.
    CliRun loops = scan({"--pio", "secondary", "scan", "--end", "3000", "--end-action", "loop", "--loops", "3"});
    EXPECT_EQ(loops.status, 0) << loops.err;
    EXPECT_NE(loops.out.find(". Try 3"), std::string::npos);
    EXPECT_EQ(loops.out.find(". Try 4"), std::string::npos) << "three passes";
    EXPECT_NE(loops.out.find("***** Scan results"), std::string::npos) << "the last pass ends with its results";

    // An unknown mode, an unreadable timeout, a zero duration, a negative block size, a bad log
    // list and an unknown option are all usage errors.
    for (auto usage : std::vector<std::vector<std::string>>{{"scan", "--mode", "erase"},
                                                           {"scan", "--timeout", "soon"},
                                                           {"scan", "--duration", "0:00"},
                                                           {"scan", "--block", "-5"},
                                                           {"scan", "--log", "50,slow"},
                                                           {"scan", "--frob"}})
        EXPECT_EQ(scan(usage).status, 2) << usage[1];
}

TEST(CliScan, CtrlCIsBreakTheResultsArePrintedAndTheExitSaysBrokenOff) {
    korvane::testsupport::TempDir dir;
    // The whole lab drive, so the scan is still running when the signal comes.
    const std::string out = interruptedRun(dir, "--pio secondary scan", "grep -q 'Starting surface scan' $out");
    // Ctrl-C ends the run with status 1, yet the results and the classes are still printed.
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
    EXPECT_NE(out.find("Command interrupted by user!"), std::string::npos);
    EXPECT_NE(out.find("***** Scan results: "), std::string::npos);
    EXPECT_NE(out.find("Classes: "), std::string::npos);
}

TEST(CliScan, BlockFilesJsonAndTheComparisonOfTwoScans) {
    korvane::testsupport::TempDir dir;
    auto cli = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", dir.path()};
        args.insert(args.end(), rest.begin(), rest.end());
        return run(args);
    };
    // One run writes both the block CSV and the JSON document; the bad block makes the status 3.
    CliRun now = cli({"--pio", "secondary", "scan", "--end", "40000", "--csv", dir.file("now.csv"), "--json"});
    EXPECT_EQ(now.status, 3);
    const auto results = nlohmann::json::parse(now.out);
    EXPECT_EQ(results["start_lba"], 0);
    EXPECT_EQ(results["end_lba"], 40000);
    EXPECT_EQ(results["mode"], "verify");
    EXPECT_EQ(results["bad_blocks"], nlohmann::json::parse(R"([{"lba":30976,"code":64}])"));

    std::string error;
    auto file = korvane::tests::readBlockCsv(dir.file("now.csv"), error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->drive.blockSize, 256u);
    EXPECT_FALSE(file->drive.model.empty());
    auto* rows = &file->rows;
    // Blocks of 256 start at 0, 256 ... 39936: 157 rows, the last covering 39936..40000 inclusive,
    // 65 sectors.
    ASSERT_EQ(rows->size(), 157u) << "0, 256 ... 39680, then 39936..40000 (65 sectors) in one";
    // Time class 0 marks the block that failed.
    const auto bad = std::find_if(rows->begin(), rows->end(), [](auto& r) { return r.timeClass == 0; });
    ASSERT_NE(bad, rows->end());
    EXPECT_EQ(bad->lba, 30976u);
    EXPECT_EQ(bad->errorCode, 64u);
    EXPECT_EQ(bad->mapCode, 'x');

    // The same drive earlier, when that block was still good and another one was faster.
    {
        std::istringstream in(dir.read("now.csv"));
        std::ostringstream out;
        for (std::string line; std::getline(in, line);) {
            // Rows start with their LBA, so these tests match only the rows of blocks 30976 and 0;
            // the columns follow the header "lba,sectors,time_ms,class,error_code,map_code".
            if (line.rfind("30976,", 0) == 0) line = "30976,256,3.0,1,0,1";
            if (line.rfind("0,", 0) == 0) line = "0,256,1.0,1,0,1"; // now in class 2, after the seek home
            out << line << "\n";
        }
        dir.write("before.csv", out.str());
    }
    // Against the doctored earlier file, block 30976 became bad and block 0 got slower (class 1 to
    // 2), so the comparison reports status 3.
    CliRun worse = cli({"scan-compare", dir.file("before.csv"), dir.file("now.csv")});
    EXPECT_EQ(worse.status, 3);
    EXPECT_NE(worse.out.find("Block 30976: bad now (code 64, 'x')"), std::string::npos) << worse.out;
    EXPECT_NE(worse.out.find("Block 0: class 1 -> 2"), std::string::npos);
    EXPECT_NE(worse.out.find("157 blocks compared: 1 slower, 1 became bad"), std::string::npos);
    // A file compared with itself finds no change: status 0.
    CliRun same = cli({"scan-compare", dir.file("now.csv"), dir.file("now.csv")});
    EXPECT_EQ(same.status, 0);
    EXPECT_NE(same.out.find("157 blocks compared: 0 slower, 0 became bad"), std::string::npos);

    // A time field that is not a number is a run failure naming the line.
    dir.write("junk.csv", "lba,sectors,time_ms,class,error_code,map_code\n1,2,three,1,0,1\n");
    CliRun junk = cli({"scan-compare", dir.file("now.csv"), dir.file("junk.csv")});
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.err.find("line 2: not a block row"), std::string::npos);
    // Only one file is a usage error.
    EXPECT_EQ(cli({"scan-compare", dir.file("now.csv")}).status, 2);

    // Another drive's file, or another block size: nothing to compare.
    std::string text = dir.read("now.csv");
    // Adding 9, the length of ` serial "`, puts the X at the start of the serial, making the file
    // another drive's.
    const size_t serial = text.find(" serial \"") + 9;
    dir.write("other.csv", text.substr(0, serial) + "X" + text.substr(serial));
    CliRun other = cli({"scan-compare", dir.file("other.csv"), dir.file("now.csv")});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("different drives"), std::string::npos) << other.err;
    // A scan with 32-sector blocks cannot be compared with one of 256.
    CliRun small = cli({"--pio", "secondary", "scan", "--end", "4000", "--block", "32", "--csv", dir.file("small.csv")});
    CliRun sizes = cli({"scan-compare", dir.file("small.csv"), dir.file("now.csv")});
    EXPECT_EQ(sizes.status, 2);
    EXPECT_NE(sizes.err.find("different block sizes (32 and 256 sectors)"), std::string::npos) << sizes.err;
}

TEST(CliScan, TheComparisonOfTwoScansFindsADefectPlantedBetweenThem) {
    korvane::testsupport::TempDir dir;
    auto cli = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", dir.path(),
                                         "--sim-state", dir.file("lab")};
        args.insert(args.end(), rest.begin(), rest.end());
        return run(args);
    };
    ASSERT_EQ(cli({"--pio", "secondary", "scan", "--end", "40000", "--csv", dir.file("a.csv")}).status, 3);
    // A sector of that drive goes bad: the state section that lists its known bad sector.
    std::string state;
    // The lab folder holds drive images and a state file; the entry that is not an image is taken
    // as the state.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("lab")))
        if (entry.path().extension() != ".img") state = "lab/" + entry.path().filename().string();
    ASSERT_FALSE(state.empty());
    std::string text = dir.read(state);
    // The 16 characters "unreadable=31000" are replaced with a list that also plants sector 20000.
    const size_t at = text.find("unreadable=31000");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 16, "unreadable=20000,31000");
    dir.write(state, text);

    ASSERT_EQ(cli({"--pio", "secondary", "scan", "--end", "40000", "--csv", dir.file("b.csv")}).status, 3);
    CliRun cmp = cli({"scan-compare", dir.file("a.csv"), dir.file("b.csv")});
    EXPECT_EQ(cmp.status, 3) << cmp.out << cmp.err;
    // Block 19968, 78 times 256, spans 19968..20223 and so holds the new bad sector 20000.
    EXPECT_NE(cmp.out.find("Block 19968: bad now (code 64, 'x')"), std::string::npos) << cmp.out;
    EXPECT_NE(cmp.out.find("1 became bad"), std::string::npos);
    // Block 30976 holds sector 31000, bad in both scans, so it is not reported as a change.
    EXPECT_EQ(cmp.out.find("Block 30976"), std::string::npos) << "bad in both scans";
}

#ifdef KORVANE_PICTURES
// Width and height from a PNG's header, or (0, 0) when the file is not one.
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
    // A PNG begins with an 8-byte signature followed by the IHDR chunk, whose width and height are
    // big-endian at offsets 16 and 20.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    return {be(16), be(20)};
}

TEST(CliScan, TheMapAndTheGraphAsPictures) {
    korvane::testsupport::TempDir dir;
    CliRun r = run({"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--pio", "secondary", "scan",
                    "--end", "40000", "--block", "32", "--map-png", dir.file("m.png"), "--graph-png",
                    dir.file("g.png"), "--json"});
    EXPECT_EQ(r.status, 3) << r.err;
    // 1252 blocks, 32 a row: 40 rows of 19 pixels, 32 cells of 10.
    EXPECT_EQ(pngSize(dir.read("m.png")), (std::pair<uint32_t, uint32_t>{320, 760}));
    EXPECT_EQ(pngSize(dir.read("g.png")), (std::pair<uint32_t, uint32_t>{377, 373}));
    // A picture that cannot be saved is reported but does not fail the scan.
    CliRun bad = run({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--pio", "secondary", "scan", "--end",
                      "4000", "--map-png", dir.file("none/m.png")});
    EXPECT_EQ(bad.status, 0);
    EXPECT_NE(bad.out.find("Block map could not be saved to " + dir.file("none/m.png")), std::string::npos) << bad.out;
}
#endif

TEST(CliScan, ABlockFileThatCannotBeWrittenLeavesTheScanRunning) {
    korvane::testsupport::TempDir dir;
    CliRun r = run({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--pio", "secondary", "scan", "--end",
                    "4000", "--csv", dir.file("no-such-folder/a.csv")});
    // A CSV that cannot be written is reported and the scan still runs to its end.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Block times cannot be written to " + dir.file("no-such-folder/a.csv")), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Scanned"), std::string::npos);
}

TEST(CliScan, DefectTreatmentsNeedYesAndRemapReallocatesThePlantedSector) {
    korvane::testsupport::TempDir dir;
    auto cli = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--sim-state",
                                         dir.file("lab")};
        args.insert(args.end(), rest.begin(), rest.end());
        return run(args);
    };
    const std::vector<std::string> scan = {"--pio", "secondary", "scan", "--start", "30000", "--end", "40000"};
    auto with = [&](std::vector<std::string> more) {
        auto a = scan;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Each treatment that writes is refused without --yes.
    for (const char* action : {"remap", "erase", "restore"}) {
        CliRun refused = cli(with({"--defects", action}));
        EXPECT_EQ(refused.status, 1) << action;
        EXPECT_NE(refused.err.find("add --yes"), std::string::npos) << action;
    }
    // An unknown treatment and a read-long count of 0 are usage errors.
    EXPECT_EQ(cli(with({"--defects", "mend"})).status, 2);
    EXPECT_EQ(cli(with({"--defects", "ignore", "--read-long-count", "0"})).status, 2);

    CliRun remap = cli(with({"--defects", "remap", "--yes"}));
    // The scan still finds the bad block, so the status is 3 even though the remap succeeds.
    EXPECT_EQ(remap.status, 3) << remap.err;
    EXPECT_NE(remap.out.find("LBA 31000 try REMAP... complete"), std::string::npos) << remap.out;
    std::string state;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("lab")))
        if (entry.path().extension() != ".img") state = dir.read("lab/" + entry.path().filename().string());
    // The kept state records one reallocated sector and no unreadable one left, so the next scan
    // is clean.
    EXPECT_NE(state.find("reallocated=1\nunreadable=\n"), std::string::npos) << state;
    // The sector reads now: a second scan finds nothing.
    EXPECT_EQ(cli(scan).status, 0);
}

TEST(CliSeek, CountsItsAccessesReportsTheAverageAndExitsByHowItEnded) {
    korvane::testsupport::TempDir dir;
    auto cli = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--pio", "secondary"};
        args.insert(args.end(), rest.begin(), rest.end());
        return run(args);
    };
    CliRun ok = cli({"seek", "--count", "2000"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find("Starting mechanical test: 0...40031711 LBA, Timeout = 200ms"), std::string::npos) << ok.out;
    const size_t at = ok.out.find("Accesses: 2000, average access time ");
    ASSERT_NE(at, std::string::npos) << ok.out;
    // The lab drive's seeks: 0.06 ms overhead, 1.5 ms track to track, 21 ms full stroke, by the
    // square root of the distance (8/15 of the stroke on average for random positions).
    const double ms = std::stod(ok.out.substr(at + 36));
    // 0.06 + 1.5 + 19.5 × 8/15 = 11.96 ms, allowed 1 ms either way.
    EXPECT_NEAR(ms, 0.06 + 1.5 + 19.5 * 8.0 / 15.0, 1.0);

    // A 1 ms limit is below any seek of the lab drive: a timeout error and status 1.
    CliRun slow = cli({"seek", "--limit", "1", "--count", "100"});
    EXPECT_EQ(slow.status, 1);
    EXPECT_NE(slow.err.find("Seek timeout error: "), std::string::npos) << slow.err;
    // --count and --time together, and an unknown mode, are usage errors.
    EXPECT_EQ(cli({"seek", "--count", "5", "--time", "5"}).status, 2);
    EXPECT_EQ(cli({"seek", "--mode", "jump"}).status, 2);
}

TEST(CliSeek, AamSetsTheLevelThePassportThenShows) {
    korvane::testsupport::TempDir dir;
    auto cli = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--pio", "secondary"};
        args.insert(args.end(), rest.begin(), rest.end());
        return run(args);
    };
    CliRun level = cli({"aam", "200"});
    EXPECT_EQ(level.status, 0) << level.err;
    EXPECT_NE(level.out.find("AAM: 200 (drive value 200)"), std::string::npos) << level.out;
    CliRun min = cli({"aam", "min"});
    EXPECT_EQ(min.status, 0);
    // The minimum level is 128, the value the line reports.
    EXPECT_NE(min.out.find("AAM minimum set (val=128)"), std::string::npos) << min.out;
    EXPECT_EQ(cli({"aam", "off"}).status, 0);
    // 127 is below the lowest accepted level, and a missing level is also a usage error.
    EXPECT_EQ(cli({"aam", "127"}).status, 2);
    EXPECT_EQ(cli({"aam"}).status, 2);
    // In API mode too the level shown and compared is the one the drive reports after the command.
    CliRun api = run({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--api", "2", "aam", "200"});
    EXPECT_EQ(api.status, 0) << api.out << api.err;
    EXPECT_NE(api.out.find("AAM: 200 (drive value 200)"), std::string::npos) << api.out;
}

namespace {
struct CliSmartRun {
    korvane::testsupport::TempDir dir;
    // Global options are put before the command words, and every run is quiet and starts from
    // default settings.
    CliRun operator()(std::vector<std::string> rest, std::vector<std::string> globals = {}) {
        std::vector<std::string> args = {"--quiet", "--ini", "/nonexistent/krv40.ini", "--logs", dir.path()};
        args.insert(args.end(), globals.begin(), globals.end());
        args.insert(args.end(), rest.begin(), rest.end());
        return run(args);
    }
};
// A real drive's files are named by this path plus a suffix such as ".identify.bin" or
// ".smart.bin".
std::string realDrive(const std::string& name) { return std::string(KORVANE_TEST_DATA) + "/real-drives/" + name; }
} // namespace

TEST(CliSmart, ListsAndExitStatuses) {
    CliSmartRun smart;
    struct Case {
        std::vector<std::string> globals;
        int status;
        const char* line;
    };
    // Status 0 for GOOD, 3 for BAD, 1 when the drive has no SMART data.
    const Case cases[] = {
        {{"--pio", "secondary"}, 0, "SMART status: GOOD; temperature: 35 \xC2\xB0" "C"},
        {{"--api", "5"}, 0, "SMART status: GOOD"},
        {{"--sim=real:" + realDrive("Maxtor_96147H8--BAC51KJ0--2"), "--api", "0"}, 3, "SMART status: BAD"},
        {{"--api", "6"}, 1, "SMART status: no SMART data"},
    };
    for (const auto& c : cases) {
        CliRun r = smart({"smart"}, c.globals);
        SCOPED_TRACE(c.globals.back());
        EXPECT_EQ(r.status, c.status) << r.err;
        // A starts-with test: the status line must be the first line of the output.
        EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
        // The attribute table and the self-test polling time are checked only where there is SMART
        // data.
        if (c.status != 1) {
            EXPECT_NE(r.out.find("  ID      Name                   Value  Worst  Tresh       Raw    Health\n"),
                      std::string::npos);
            EXPECT_NE(r.out.find("Extended self-test routine recommended polling time (in minutes): "), std::string::npos);
        }
    }
    CliRun maxtor = smart({"smart"}, {"--sim=real:" + realDrive("Maxtor_96147H8--BAC51KJ0--2"), "--api", "0"});
    // The attribute names are those of the drive's family.
    EXPECT_NE(maxtor.out.find("\n  1 OTF Errors "), std::string::npos) << "names of the drive's family";
    EXPECT_NE(maxtor.err.find("SMART status = BAD"), std::string::npos) << "level 4 on standard error";
}

TEST(CliSmart, JsonForScripts) {
    CliSmartRun smart;
    CliRun r = smart({"smart", "--json"}, {"--api", "0"});
    EXPECT_EQ(r.status, 0);
    const auto document = nlohmann::json::parse(r.out);
    EXPECT_EQ(document["drive"]["model"], "Hitachi HDS721050CLA362");
    EXPECT_EQ(document["drive"]["serial"], "JP1570FR1ZWP7K");
    EXPECT_EQ(document["status"], "GOOD");
    EXPECT_EQ(document["temperature_c"], 36);
    EXPECT_NE(r.out.find("{\"id\":194,\"name\":\"HDA Temperature\",\"value\":"), std::string::npos);
    EXPECT_NE(r.out.find("\"raw_text\":\"36\xC2\xB0" "C/96\xC2\xB0" "F\",\"health\":\"y\",\"when_failed\":null}"), std::string::npos);
    EXPECT_EQ(document["self_test_progress_percent"], 0);
    // A single newline means the whole document was printed on one line.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one object, one line";
}

// The SSD keeps its temperature in attribute 190 only.
TEST(CliSmart, TheTemperatureOfADriveWithoutAttribute194IsItsAttribute190) {
    CliSmartRun smart;
    CliRun r = smart({"smart", "--json"}, {"--api", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("{\"id\":194,"), std::string::npos) << "no attribute 194";
    EXPECT_NE(r.out.find("\"temperature_c\":31,"), std::string::npos) << r.out;
    CliRun text = smart({"smart"}, {"--api", "1"});
    EXPECT_EQ(text.out.rfind("SMART status: GOOD; temperature: 31 \xC2\xB0" "C", 0), 0u) << text.out;
}

// A drive that refuses the autosave subcommand: the line says so and the exit status is 1.
TEST(CliSmart, AnAutosaveTheDriveRefusesExitsOne) {
    korvane::testsupport::TempDir dir;
    for (const char* route : {"pio", "api"}) {
        SCOPED_TRACE(route);
        CliHooks hooks;
        // Before either run, the hook makes the drive at 0x170, device 0, refuse SMART subcommand
        // 0xD2.
        hooks.labBuilt = [](korvane::sim::Lab& lab) { lab.channelAt(0x170)->device(0)->rejectSmart(0xD2); };
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", dir.path()};
        for (const char* a : std::string(route) == "pio" ? std::vector<const char*>{"--pio", "secondary"}
                                                         : std::vector<const char*>{"--api", "2"})
            args.push_back(a);
        for (const char* a : {"smart", "autosave", "on"}) args.push_back(a);
        std::ostringstream out, err;
        EXPECT_EQ(runCommandLine(args, out, err, hooks), 1) << out.str() << err.str();
        EXPECT_NE(err.str().find("SMART Attribute Autosave command... Error!"), std::string::npos) << err.str();
    }
    // Without the hook the same command succeeds, so the failures above come from the refusal.
    EXPECT_EQ(run({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--pio", "secondary", "smart", "autosave",
                   "on"})
                  .status,
              0)
        << "a drive that takes it";
}

TEST(CliSmart, OpenBinOfEveryRealBlockAndBadFiles) {
    CliSmartRun smart;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(KORVANE_TEST_DATA) + "/real-drives")) {
        const std::string path = e.path().string();
        // Only files ending in ".smart.bin" are taken; exactly 32 of them must open with a table.
        if (path.size() < 10 || path.substr(path.size() - 10) != ".smart.bin") continue;
        ++files;
        CliRun r = smart({"smart", "--open-bin", path});
        EXPECT_EQ(r.status, 0) << path << r.err;
        EXPECT_NE(r.out.find("  ID      Name"), std::string::npos) << path;
    }
    EXPECT_EQ(files, 32);
    // 511 bytes is not a valid SMART block length, and a directory is refused as well.
    smart.dir.write("short.bin", std::string(511, '\x01'));
    CliRun bad = smart({"smart", "--open-bin", smart.dir.file("short.bin")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Error! Incorrect length of file"), std::string::npos);
    EXPECT_EQ(smart({"smart", "--open-bin", smart.dir.path()}).status, 1) << "a directory";
}

TEST(CliSmart, ATestStartedByOneRunIsSeenDoneByALaterOne) {
    CliSmartRun smart;
    const std::vector<std::string> lab = {"--sim-state", smart.dir.file("lab"), "--api", "1"};
    std::filesystem::create_directory(smart.dir.file("lab"));
    // The short test is started in one run and seen still running in the next, through the kept
    // lab.
    CliRun begin = smart({"smart", "test", "short"}, lab);
    EXPECT_EQ(begin.status, 0) << begin.err;
    CliRun running = smart({"smart"}, lab);
    EXPECT_NE(running.out.find("Self-test routine in progress !!!: 15"), std::string::npos) << running.out;
    // Three minutes later (the state file's clock put back): the one-minute test is done.
    const std::string state = smart.dir.read("lab/lab-state.txt");
    std::string earlier;
    std::istringstream lines(state);
    for (std::string line; std::getline(lines, line);)
        earlier += (line.rfind("kept=", 0) == 0 ? "kept=" + std::to_string(std::stoull(line.substr(5)) - 180000) : line) + "\n";
    smart.dir.write("lab/lab-state.txt", earlier);
    CliRun done = smart({"smart"}, lab);
    EXPECT_NE(done.out.find("The previous self-test routine completed without error or no self-test has ever been run: 0"),
              std::string::npos)
        << done.out;

    CliRun abort = smart({"smart", "abort"}, lab);
    EXPECT_EQ(abort.status, 0) << abort.err;
    CliRun off = smart({"smart", "off"}, lab);
    EXPECT_EQ(off.status, 0) << off.err;
    // Switching SMART off is saved in the state as "smart=0,".
    EXPECT_NE(smart.dir.read("lab/lab-state.txt").find("smart=0,"), std::string::npos);
    EXPECT_EQ(smart({"smart"}, lab).status, 0) << "a read switches SMART on first";
    EXPECT_EQ(smart({"smart", "on"}, lab).status, 0);
    EXPECT_EQ(smart({"smart", "autosave", "off"}, lab).status, 0);
    EXPECT_EQ(smart({"smart", "test", "vendor", "3"}, lab).status, 0);
}

TEST(CliSmart, ATestTheDriveRefusesExitsOneOnEveryRoute) {
    CliSmartRun smart;
    // The lab's drives take the standard tests and refuse vendor subcommand 64.
    for (auto route : std::vector<std::vector<std::string>>{{"--pio", "secondary"}, {"--api", "2"}}) {
        SCOPED_TRACE(route[0]);
        CliRun taken = smart({"smart", "test", "short"}, route);
        EXPECT_EQ(taken.status, 0) << taken.out << taken.err;
        // Vendor subcommand 64 is refused by the lab's drives, so the run ends with status 1 on
        // both routes.
        CliRun refused = smart({"smart", "test", "vendor", "64"}, route);
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        EXPECT_NE((refused.out + refused.err).find("Vendor specific SMART Test (64) error!"), std::string::npos)
            << refused.out << refused.err;
    }
}

TEST(CliSmart, UsageErrors) {
    CliSmartRun smart;
    for (auto usage : std::vector<std::vector<std::string>>{{"smart", "test", "bogus"},
                                                           {"smart", "test", "vendor"},
                                                           {"smart", "test", "vendor", "256"},
                                                           {"smart", "--watch", "0"},
                                                           {"smart", "--watch", "soon"},
                                                           {"smart", "autosave", "maybe"},
                                                           {"smart", "--frob"}})
        EXPECT_EQ(smart(usage, {"--pio", "secondary"}).status, 2) << usage.back();
    // A real-drive profile whose files do not exist is a usage error that names the identify file
    // it tried.
    CliRun missing = smart({"lab"}, {"--sim=real:" + smart.dir.file("none")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot open " + smart.dir.file("none") + ".identify.bin"), std::string::npos)
        << missing.err;
}

TEST(CliSmart, WatchReadsUntilCtrlC) {
    korvane::testsupport::TempDir dir;
    const std::string out =
        interruptedRun(dir, "--quiet --pio secondary smart --watch 1", "grep -q 'Off-line data collection' $out");
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    // The first and the last occurrence of the status line are the same, so the full list was
    // printed once; later reads print only what changed.
    EXPECT_EQ(out.find("SMART status: GOOD"), out.rfind("SMART status: GOOD")) << "the full list once";
}

TEST(CliSmart, WatchAsJsonPrintsOneObjectARead) {
    korvane::testsupport::TempDir dir;
    // Ready once at least two lines begin with '{'; standard error is discarded so the output
    // holds only the documents.
    const std::string out = interruptedRun(dir, "--pio secondary smart --watch 1 --json", "[ $(grep -c '^{' $out) -ge 2 ]",
                                           "2>/dev/null");
    EXPECT_NE(out.find("exit=0\n"), std::string::npos) << out;
    // The first line is "exit=N"; every line after it must be one JSON object.
    std::istringstream lines(out.substr(out.find('\n') + 1));
    int objects = 0;
    for (std::string line; std::getline(lines, line); ++objects) {
        // Parsing without exceptions gives a discarded value on bad input, which the assertion
        // catches.
        const auto doc = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << line;
        EXPECT_EQ(doc["command"], "smart") << line;
    }
    EXPECT_GE(objects, 2) << "the first read and at least one by the timer: " << out;
}

TEST(CliSmart, ChangedRowsAreTheNewOnes) {
    // Returns the rows of the new list that are not in the old one, in order; an unchanged list
    // gives none.
    EXPECT_EQ(changedRows({"a 1", "b 2"}, {"a 1", "b 3", "c 4"}), (std::vector<std::string>{"b 3", "c 4"}));
    EXPECT_TRUE(changedRows({"a 1"}, {"a 1"}).empty());
}

// A lab kept on a full file system: its media image takes no write. A sector write and a write
// scan say that they failed, by either route.
TEST(CliAnalysis, WritesToALabOnAFullFileSystemFail) {
    CliSmartRun cli;
    std::filesystem::create_directory(cli.dir.file("lab"));
    // The image of the secondary master (physical drive 2), where a full file system puts it.
    std::filesystem::create_symlink("/dev/full", cli.dir.file("lab/drive-1.img"));
    cli.dir.write("s.bin", std::string(512, 'K'));
    for (const auto& route : {std::vector<std::string>{"--pio", "secondary"}, std::vector<std::string>{"--api", "2"}}) {
        SCOPED_TRACE(route[0]);
        std::vector<std::string> lab = {"--sim-state", cli.dir.file("lab")};
        lab.insert(lab.end(), route.begin(), route.end());
        CliRun sector = cli({"sector", "write", "7", "--in", cli.dir.file("s.bin"), "--yes"}, lab);
        EXPECT_EQ(sector.status, 1) << sector.out << sector.err;
        CliRun scan = cli({"scan", "--mode", "write", "--start", "1000", "--end", "1100", "--yes"}, lab);
        EXPECT_EQ(scan.status, 3) << scan.out << scan.err;
        // The write scan must count errors, never report "Err: 0".
        EXPECT_EQ(scan.out.find("Err: 0\n"), std::string::npos) << scan.out;
    }
}

TEST(CliAnalysis, PciPartitionsSectorAndTheExtPassport) {
    CliSmartRun cli;
    CliRun pci = cli({"pci"});
    EXPECT_EQ(pci.status, 0) << pci.err;
    EXPECT_EQ(pci.out.rfind("CMD/SiI  SiI 3114 [SATALink/SATARaid] SATA Int ATA  D400   D802  \n", 0), 0u) << pci.out;
    CliRun all = cli({"pci", "--all", "--mf"});
    EXPECT_NE(all.out.find("Realtek  ID 8168*      Network  0000   0002  \n"), std::string::npos) << all.out;

    CliRun parts = cli({"partitions"}, {"--api", "0"});
    EXPECT_EQ(parts.status, 0) << parts.err;
    EXPECT_NE(parts.out.find("\n4  Not  FAT-16 New   147011584   151205887"), std::string::npos) << parts.out;
    CliRun gpt = cli({"partitions"}, {"--api", "5"});
    EXPECT_NE(gpt.out.find("EFI System        2048      206847"), std::string::npos) << gpt.out;
    // The secondary master has no partitions, so the command fails.
    EXPECT_EQ(cli({"partitions"}, {"--pio", "secondary"}).status, 1) << "a drive without partitions";

    CliRun mbr = cli({"sector", "read", "0"}, {"--api", "0"});
    EXPECT_EQ(mbr.status, 0);
    EXPECT_EQ(mbr.out.rfind("Sec 0\n0000: 33 C0 8E D0 BC 00 7C FB 50 07 50 1F FC 00 00 00  3.....|.P.P.....\n", 0), 0u)
        << mbr.out;
    EXPECT_NE(mbr.out.find("\n01F0:"), std::string::npos);
    EXPECT_NE(mbr.out.find(" 55 AA  "), std::string::npos);
    // Sector 31000 of the secondary master is unreadable: status 1.
    EXPECT_EQ(cli({"sector", "read", "31000"}, {"--pio", "secondary"}).status, 1) << "an unreadable sector";

    // Read to a file, write it to another sector of a kept lab, read it back from there.
    const std::vector<std::string> lab = {"--sim-state", cli.dir.file("lab"), "--api", "3"};
    std::filesystem::create_directory(cli.dir.file("lab"));
    EXPECT_EQ(cli({"sector", "read", "0", "--out", cli.dir.file("s0.bin")}, {"--api", "0"}).status, 0);
    EXPECT_EQ(cli.dir.read("s0.bin").size(), 512u);
    CliRun refused = cli({"sector", "write", "7", "--in", cli.dir.file("s0.bin")}, lab);
    EXPECT_EQ(refused.status, 1);
    // A sector write without --yes is refused.
    EXPECT_NE(refused.err.find("add --yes"), std::string::npos);
    CliRun written = cli({"sector", "write", "7", "--in", cli.dir.file("s0.bin"), "--yes"}, lab);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(cli({"sector", "read", "7", "--out", cli.dir.file("s7.bin")}, lab).status, 0);
    EXPECT_EQ(cli.dir.read("s7.bin"), cli.dir.read("s0.bin"));
    cli.dir.write("short.bin", "abc");
    // An input shorter than a sector fails; a sector number that is not a number is a usage error.
    EXPECT_EQ(cli({"sector", "write", "7", "--in", cli.dir.file("short.bin"), "--yes"}, lab).status, 1);
    EXPECT_EQ(cli({"sector", "write", "zz", "--in", cli.dir.file("s0.bin"), "--yes"}, lab).status, 2)
        << "no number, no write to the MBR: a usage error";
    EXPECT_EQ(cli({"sector", "read"}, lab).status, 2);

    CliRun ext = cli({"passport", "--ext"}, {"--pio", "secondary"});
    EXPECT_EQ(ext.status, 0) << ext.err;
    EXPECT_NE(ext.out.find("   Status: Passed"), std::string::npos) << ext.out;
    EXPECT_NE(ext.out.find("  Spindle: Active"), std::string::npos);
    EXPECT_NE(ext.out.find(" Int-face: Passed"), std::string::npos);
    // The extended passport works only on a PIO channel, so asking for it by API is a usage error.
    EXPECT_EQ(cli({"passport", "--ext"}, {"--api", "0"}).status, 2) << "PIO only";
}

// Absurd values for a command's options are usage errors (2) before anything reaches a drive:
// a text without a digit would otherwise be read as sector 0.
TEST(CliRunner, AbsurdOptionValuesAreUsageErrors) {
    korvane::testsupport::TempDir dir;
    const std::vector<std::vector<std::string>> absurd = {
        {"scan", "--block", "99999999999999999999"},
        {"scan", "--block", "0"},
        {"scan", "--start", "zz"},
        {"scan", "--end", "99999999999999999999999"},
        {"seek", "--start", "zz"},
        {"seek", "--count", "99999999999999999999"},
        {"smart", "--watch", "99999999999999"},
        {"aam", "9999"},
        {"sector", "read", "zz"},
        {"sector", "read", "99999999999999999999999"},
        {"--yes", "hpa", "set", "zz"},
        {"scan", "--duration", "99:99"},
        {"smart", "test", "vendor", "999"},
    };
    for (auto args : absurd) {
        // The settings file lies inside the temporary directory and does not exist yet; --quiet
        // keeps the output short.
        args.insert(args.begin(), {"--ini", dir.file("k.ini"), "--quiet"});
        CliRun r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args) << "\n" << r.err;
        EXPECT_NE(r.err.find("korvane-cli: "), std::string::npos) << ::testing::PrintToString(args);
    }
}

// ------------------------------------------------------------------------------------------
// Writes land only on the drive and the range asked for
// ------------------------------------------------------------------------------------------

namespace {
// A command line run on the lab, with every write its drives received ("model lba+count").
struct JournalRun {
    // Stays -1 until runCommandLine has returned; each write is recorded as "model lba+count".
    int status = -1;
    std::string out, err;
    std::vector<std::string> writes;
};

// labBuilt keeps a pointer to the lab; after the command, commandDone walks every drive's recorded
// writes. Writes of the drive whose model matches are also copied into records when one is given.
JournalRun runJournal(const std::vector<std::string>& args, std::vector<korvane::sim::WriteRecord>* records = nullptr,
                      const std::string& model = {}) {
    JournalRun r;
    korvane::sim::Lab* lab = nullptr;
    CliHooks hooks;
    hooks.labBuilt = [&](korvane::sim::Lab& l) { lab = &l; };
    hooks.commandDone = [&](korvane::shell::App&, korvane::platform::VirtualClock&) {
        for (const auto& drive : lab->drives())
            for (const auto& w : drive->store().writes()) {
                r.writes.push_back(drive->profile().model + " " + std::to_string(w.lba) + "+" + std::to_string(w.count));
                if (records && drive->profile().model == model) records->push_back(w);
            }
    };
    std::ostringstream out, err;
    r.status = runCommandLine(args, out, err, hooks);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Whether a scan or the seek test started.
bool testStarted(const std::string& out) {
    for (const char* line : {" : Starting surface scan", " : Starting ERASING", " : Starting mechanical test"})
        if (out.find(line) != std::string::npos) return true;
    return false;
}

// The settings and logs of a test, and the options every run of it starts with.
struct SafetyRun {
    korvane::testsupport::TempDir dir;
    SafetyRun() { dir.write("s.bin", std::string(512, 'K')); }
    // The default settings path is kept as is; any other name is taken inside the temporary
    // directory, and "@sector" becomes the path of the 512-byte input.
    JournalRun operator()(std::vector<std::string> rest, const std::string& ini = "/nonexistent/krv40.ini") {
        std::vector<std::string> args = {"--ini", ini == "/nonexistent/krv40.ini" ? ini : dir.file(ini), "--logs",
                                         dir.path()};
        for (auto& a : rest) args.push_back(a == "@sector" ? dir.file("s.bin") : a);
        return runJournal(args);
    }
};
} // namespace

// The Fujitsu of the lab (physical drive 2, the secondary master) has 40031712 sectors: its last
// LBA is 40031711. The WDC (drive 3, the secondary slave) has 156301488.
TEST(CliSafety, ARangeThatDoesNotLieOnTheDriveIsAUsageErrorAndNothingIsWritten) {
    SafetyRun cli;
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // Each case names a range that does not lie on the drive; the message gives the last LBA,
    // 40031711 for the secondary master and 156301487 for the secondary slave.
    const Case cases[] = {
        {{"--api", "2", "--yes", "scan", "--mode", "write", "--start", "50000000", "--end", "50000100"},
         "LBA 50000000 lies past the drive's last LBA 40031711"},
        {{"--api", "2", "--yes", "scan", "--mode", "write", "--start", "40031712"},
         "LBA 40031712 lies past the drive's last LBA 40031711"},
        {{"--api", "2", "--yes", "scan", "--mode", "write", "--start", "200%"}, "past the drive's last LBA"},
        {{"--api", "2", "--yes", "scan", "--mode", "write", "--start", "2000", "--end", "1000"},
         "the end (LBA 1000) lies before the start (LBA 2000)"},
        {{"--pio", "secondary", "--yes", "scan", "--defects", "remap", "--start", "50000000"},
         "past the drive's last LBA 40031711"},
        {{"--api", "3", "--yes", "sector", "write", "156301488", "--in", "@sector"},
         "sector 156301488 lies past the drive's last LBA 156301487"},
        {{"--api", "3", "sector", "read", "200000000"}, "past the drive's last LBA 156301487"},
        {{"--pio", "secondary", "seek", "--start", "50000000", "--count", "10"}, "past the drive's last LBA 40031711"},
        {{"--pio", "secondary", "seek", "--start", "3000", "--end", "2000", "--count", "10"}, "lies before the start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        JournalRun r = cli(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_TRUE(r.writes.empty()) << ::testing::PrintToString(r.writes);
        EXPECT_FALSE(testStarted(r.out)) << r.out;
    }

    // An end past the drive is held at its last LBA, the start stays, and the line before the
    // confirmation names the range as it will be written.
    std::vector<korvane::sim::WriteRecord> fujitsu;
    // The end is held at 40031711 while the start stays, and the warning before the confirmation
    // names that range.
    JournalRun clamped = runJournal({"--ini", "/nonexistent/krv40.ini", "--logs", cli.dir.path(), "--api", "2", "--yes",
                                     "scan", "--mode", "write", "--start", "40031000", "--end", "50000000"},
                                    &fujitsu, "FUJITSU MPG3204AT E");
    EXPECT_EQ(clamped.status, 0) << clamped.err;
    EXPECT_NE(clamped.err.find("writing zeros over LBA 40031000..40031711 of "), std::string::npos) << clamped.err;
    EXPECT_NE(clamped.out.find("Starting ERASING, LBA=40031000..40031711"), std::string::npos) << clamped.out;
    ASSERT_FALSE(fujitsu.empty());
    // All writes were the secondary master's, so no other drive was touched.
    EXPECT_EQ(fujitsu.size(), clamped.writes.size()) << "no other drive written: " << ::testing::PrintToString(clamped.writes);
    // Each write must start at or after 40031000 and end before 40031712.
    for (const auto& w : fujitsu) EXPECT_TRUE(w.lba >= 40031000 && w.lba + w.count <= 40031712) << w.lba << "+" << w.count;

    // The last sector itself can be written.
    std::vector<korvane::sim::WriteRecord> wdc;
    JournalRun last = runJournal({"--ini", "/nonexistent/krv40.ini", "--logs", cli.dir.path(), "--api", "3", "--yes",
                                  "sector", "write", "156301487", "--in", cli.dir.file("s.bin")},
                                 &wdc, "WDC WD800JB-00JJC0");
    EXPECT_EQ(last.status, 0) << last.err;
    // The last LBA itself, 156301487, takes exactly one write.
    ASSERT_EQ(wdc.size(), 1u) << ::testing::PrintToString(last.writes);
    EXPECT_EQ(wdc[0].lba, 156301487u);
}

// "Refresh LBA before operation" reads the passport again at the start, which puts the drive's
// size into the end field: the range asked for and announced is still the one worked on.
TEST(CliSafety, TheRangeAskedForHoldsWhenThePassportIsReadAgainAtTheStart) {
    SafetyRun cli;
    cli.dir.write("refresh.ini", "[Setup]\nRefreshLBA=1\n");
    struct Case {
        std::vector<std::string> args;
        const char* started;
    };
    const Case cases[] = {
        {{"--api", "2", "--yes", "scan", "--mode", "write", "--start", "1000", "--end", "2000"},
         "Starting ERASING, LBA=1000..2000,"},
        {{"--pio", "secondary", "--yes", "scan", "--defects", "remap", "--start", "0", "--end", "1000"},
         "Starting surface scan, LBA=0..1000,"},
        {{"--pio", "secondary", "seek", "--start", "1000", "--end", "2000", "--count", "20"},
         "Starting mechanical test: 1000...2000 LBA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<korvane::sim::WriteRecord> fujitsu;
        std::vector<std::string> args = {"--ini", cli.dir.file("refresh.ini"), "--logs", cli.dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        JournalRun r = runJournal(args, &fujitsu, "FUJITSU MPG3204AT E");
        EXPECT_NE(r.out.find(c.started), std::string::npos) << r.out;
        EXPECT_EQ(fujitsu.size(), r.writes.size()) << ::testing::PrintToString(r.writes);
        // The range 1000..2000 is inclusive, so a write may end at most at 2001.
        for (const auto& w : fujitsu) EXPECT_TRUE(w.lba >= 1000 && w.lba + w.count <= 2001) << w.lba << "+" << w.count;
    }
}

TEST(CliSafety, ASelectionThatFailsEndsTheCommandBeforeAnythingIsSent) {
    SafetyRun cli;
    // The primary channel is blocked unless the settings enable it: the selection falls back to
    // the secondary channel, whose master is the system disk of the single lab.
    const std::vector<std::vector<std::string>> cases = {
        {"--sim=single", "--pio", "primary", "--yes", "scan", "--mode", "write", "--start", "1000", "--end", "2000"},
        {"--pio", "primary", "--yes", "scan", "--defects", "remap", "--start", "30000", "--end", "32000"},
        {"--pio", "primary", "--yes", "mbr", "off"},
        {"--pio", "primary", "--yes", "sector", "write", "5", "--in", "@sector"},
        {"--pio", "primary", "--yes", "hpa", "set", "50%"},
        {"--pio", "primary", "--yes", "security", "erase"},
        {"--pio", "primary", "passport"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        JournalRun r = cli(args);
        EXPECT_EQ(r.status, 1) << r.err;
        // The blocked channel is reported, the selection failure ends the command, nothing is read
        // and nothing is written.
        EXPECT_NE(r.err.find("Primary port is blocked"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("korvane-cli: the PIO channel primary could not be selected"), std::string::npos) << r.err;
        EXPECT_TRUE(r.writes.empty()) << ::testing::PrintToString(r.writes);
        EXPECT_EQ(r.out.find("Get passport"), std::string::npos) << "no drive was read: " << r.out;
    }
    // Enabled in the settings, the same channel is selected and works.
    cli.dir.write("pm.ini", "[ATA Port]\nEnable PM=1\n");
    // With the primary channel enabled in the settings, the same command works.
    JournalRun enabled = cli({"--pio", "primary", "passport"}, "pm.ini");
    EXPECT_EQ(enabled.status, 0) << enabled.err;
    EXPECT_NE(enabled.out.find("Model: Hitachi HDS721050CLA362"), std::string::npos) << enabled.out;
}

TEST(CliSafety, NumbersAndSizesForCommandsThatWriteMustBeExact) {
    SafetyRun cli;
    // Exponents, signs, inner junk, hex, thousands separators, trailing digits after a unit, a
    // leading percent sign, unknown units, a leading space and an empty value are all refused.
    const std::vector<std::vector<std::string>> inexact = {
        {"scan", "--mode", "write", "--start", "1e6", "--end", "1.5e6"},
        {"scan", "--mode", "write", "--end", "1.5e6"},
        {"scan", "--mode", "write", "--start", "-5G"},
        {"scan", "--mode", "write", "--start", "12abc34"},
        {"scan", "--mode", "write", "--end", "0x100"},
        {"scan", "--mode", "write", "--end", "1,000"},
        {"scan", "--mode", "write", "--end", "5G5"},
        {"scan", "--mode", "write", "--end", "%50"},
        {"scan", "--mode", "write", "--end", "100 Mbb"},
        {"scan", "--mode", "write", "--end", "100b"},
        {"scan", "--mode", "write", "--end", " 100"},
        {"scan", "--mode", "write", "--end", ""},
        {"scan", "--block", "+16"},
        {"scan", "--block", "1e2"},
        {"scan", "--defects", "restore", "--read-long-count", "1e2"},
        {"scan", "--timeout", "1e4"},
        {"scan", "--timeout", "99999999999"},
        {"scan", "--end-action", "loop", "--loops", "2.0"},
        {"sector", "write", "1e9", "--in", "@sector"},
        {"sector", "write", "-19", "--in", "@sector"},
        {"sector", "read", "1e9"},
        {"hpa", "set", "1e9"},
        {"hpa", "set", "-5G"},
        {"hpa", "set", "--", "-5G"},
        {"hpa", "set", "5G5"},
        {"seek", "--start", "1e3", "--count", "10"},
        {"seek", "--end", "-1", "--count", "10"},
        {"seek", "--count", "1e3"},
    };
    for (auto args : inexact) {
        args.insert(args.begin(), {"--pio", "secondary", "--yes"});
        SCOPED_TRACE(::testing::PrintToString(args));
        JournalRun r = cli(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("korvane-cli: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.writes.empty()) << ::testing::PrintToString(r.writes);
    }
    // The documented forms: a number, or a number and a unit (kb, Mb, Gb, Tb, %), read as the
    // window reads them; without --yes the run stops after saying what it would write.
    const std::vector<std::pair<std::string, std::string>> exact = {
        {"4096", "4096"}, {"2kb", "4"},       {"2K", "4"},        {"1 Mb", "2048"}, {"1M", "2048"},
        {"1mb", "2048"},  {"1MB", "2048"},    {"1G", "2097152"},  {"1 Gb", "2097152"}, {"50%", "20015856"},
        {"007", "7"},
    };
    for (const auto& [text, lba] : exact) {
        JournalRun r = cli({"--pio", "secondary", "scan", "--mode", "write", "--start", text, "--end", "90%"});
        // Without --yes the run stops after the announcement, with status 1 and no writes.
        EXPECT_EQ(r.status, 1) << text << ": " << r.err;
        // 90% of 40031712 is 36028540.8, and the end is 36028540.
        EXPECT_NE(r.err.find("writing zeros over LBA " + lba + "..36028540 of "), std::string::npos) << text << ": " << r.err;
        EXPECT_NE(r.err.find("add --yes"), std::string::npos) << r.err;
        EXPECT_TRUE(r.writes.empty());
    }
}

TEST(CliSafety, AChoiceTheWindowWouldNotAllowIsAUsageErrorThatSaysWhy) {
    SafetyRun cli;
    cli.dir.write("nd.ini", "[Setup]\nNonDestr=1\n");
    cli.dir.write("plain.ini", "[Setup]\nNonDestr=0\n");
    const std::vector<std::string> pio = {"--pio", "secondary", "--yes"}, api = {"--api", "2", "--yes"};
    struct Case {
        const char* ini;
        std::vector<std::string> globals, words;
        const char* why;
    };
    // The message quotes the option's label and says it is on.
    const char* nonDestructive = "\"Only non-destructive functions\" is on";
    const Case cases[] = {
        {"nd.ini", pio, {"scan", "--mode", "write"}, nonDestructive},
        {"nd.ini", api, {"scan", "--mode", "write"}, nonDestructive},
        {"nd.ini", pio, {"scan", "--defects", "erase"}, nonDestructive},
        {"nd.ini", pio, {"scan", "--defects", "remap"}, nonDestructive},
        {"nd.ini", pio, {"scan", "--defects", "restore"}, nonDestructive},
        {"nd.ini", api, {"scan", "--defects", "remap"}, nonDestructive},
        {"plain.ini", api, {"seek", "--mode", "seek", "--count", "10"}, "--mode seek: API mode has no seek command"},
        {"plain.ini", pio, {"scan", "--mode", "read", "--defectoscope"}, "--defectoscope works in verify scans on a PIO channel"},
        {"plain.ini", api, {"scan", "--mode", "verify", "--defectoscope"}, "--defectoscope works in verify scans on a PIO channel"},
        {"plain.ini", pio, {"scan", "--mode", "write", "--defects", "remap"}, "--defects: a write scan treats no bad blocks"},
        {"plain.ini", pio, {"scan", "--mode", "write", "--ddd"}, "--ddd works in API mode"},
        {"plain.ini", api, {"scan", "--mode", "verify", "--ddd"}, "--ddd works in API mode"},
        {"plain.ini", api, {"scan", "--mode", "read", "--stamps"}, "--stamps works in write scans in API mode"},
        {"plain.ini", api, {"scan", "--mode", "write", "--ddd", "--stamps"}, "--ddd and --stamps exclude each other"},
        {"plain.ini", api, {"scan", "--mode", "write", "--long-writing"}, "--long-writing works in write scans on a PIO channel"},
        {"plain.ini", pio, {"scan", "--mode", "verify", "--long-writing"}, "--long-writing works in write scans on a PIO channel"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.globals;
        args.insert(args.end(), c.words.begin(), c.words.end());
        // Every case uses the same range, so only the option under test can cause the refusal.
        args.insert(args.end(), {"--start", "30000", "--end", "32000"});
        SCOPED_TRACE(std::string(c.ini) + " " + ::testing::PrintToString(args));
        JournalRun r = cli(args, c.ini);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_TRUE(r.writes.empty()) << ::testing::PrintToString(r.writes);
        EXPECT_FALSE(testStarted(r.out)) << r.out;
    }
    // What the window offers runs: a verify scan under the option, the defectoscope of a verify
    // scan on a channel, a verify seek in API mode, stamps and long writing where they belong.
    const Case allowed[] = {
        {"nd.ini", pio, {"scan"}, "Starting surface scan, LBA=30000..32000"},
        {"plain.ini", pio, {"scan", "--defectoscope"}, "Starting surface scan, LBA=30000..32000"},
        {"plain.ini", api, {"seek", "--mode", "verify", "--count", "10"}, "Starting mechanical test: 30000...32000 LBA, verify"},
        {"plain.ini", api, {"scan", "--mode", "write", "--stamps"}, "Starting ERASING, LBA=30000..32000"},
        {"plain.ini", pio, {"scan", "--mode", "write", "--long-writing"}, "LBA=30000..32000"},
    };
    for (const auto& c : allowed) {
        std::vector<std::string> args = c.globals;
        args.insert(args.end(), c.words.begin(), c.words.end());
        args.insert(args.end(), {"--start", "30000", "--end", "32000"});
        SCOPED_TRACE(std::string(c.ini) + " " + ::testing::PrintToString(args));
        JournalRun r = cli(args, c.ini);
        // The allowed choices must not be usage errors and must reach their start line.
        EXPECT_NE(r.status, 2) << r.err;
        EXPECT_NE(r.out.find(c.why), std::string::npos) << r.out;
    }
}

TEST(CliSafety, SavedSettingsHoldNoPassword) {
    korvane::testsupport::TempDir dir;
    dir.write("k.ini", "[Security]\nPassword=oldsecret\n");
    CliRun locked = run({"--ini", dir.file("k.ini"), "--logs", dir.path(), "--save-settings", "--pio",
                         "custom:D400:D802", "--yes", "security", "lock", "--user", "--password", "hunter2"});
    EXPECT_EQ(locked.status, 0) << locked.err;
    const std::string ini = dir.read("k.ini");
    // Neither the new password nor the one already in the file may be saved.
    EXPECT_EQ(ini.find("hunter2"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("oldsecret"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Security]\n"), std::string::npos) << ini;
    // The Password key stays in the file with an empty value.
    EXPECT_NE(ini.find("\nPassword=\n"), std::string::npos) << "the key stays, empty: " << ini;
}

TEST(CliRunner, ASectorWriteTakesOneSectorFromARegularFileAndNeverAMountedDisk) {
    korvane::testsupport::TempDir dir;
    dir.write("sector.bin", std::string(512, 'M'));
    auto cmd = [&](std::vector<std::string> words) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--sim-state",
                                         dir.path() + "lab", "--yes"};
        args.insert(args.end(), words.begin(), words.end());
        return run(args);
    };
    // /dev/zero never ends, so it is refused as a sector file.
    CliRun endless = cmd({"--api", "2", "sector", "write", "5", "--in", "/dev/zero"});
    EXPECT_EQ(endless.status, 1) << "a device that never ends is no sector file: " << endless.err;
    EXPECT_NE(endless.err.find("cannot be read"), std::string::npos) << endless.err;
    // Drive 0 is the system's (mounted): it is opened as a write scan opens, and refused.
    CliRun mounted = cmd({"--api", "0", "sector", "write", "5", "--in", dir.file("sector.bin")});
    EXPECT_EQ(mounted.status, 1) << mounted.out << mounted.err;
    EXPECT_NE(mounted.err.find("The disk is in use by the system"), std::string::npos) << mounted.err;
    EXPECT_EQ(cmd({"--api", "0", "sector", "read", "5"}).out.find("MMMM"), std::string::npos);
    CliRun written = cmd({"--api", "2", "sector", "write", "5", "--in", dir.file("sector.bin")});
    EXPECT_EQ(written.status, 0) << written.err;
    // On drive 2 the write lands and a later read through the kept lab sees it.
    EXPECT_NE(cmd({"--api", "2", "sector", "read", "5"}).out.find("MMMM"), std::string::npos) << "the same read sees it";
}

// Two runs on one kept lab: the second waits for the first, named, and then works on what the
// first left, so a change made meanwhile is never undone by the earlier run's save.
TEST(CliRunner, TwoRunsOnOneKeptLabTakeTurnsAndNeitherUndoesTheOther) {
    korvane::testsupport::TempDir dir;
    const std::string cli = std::string("'") + KORVANE_CLI + "' --ini /nonexistent/krv40.ini --logs " + dir.path() +
                            " --sim-state " + dir.file("lab") + " --pio secondary";
    // A scan of the whole drive holds the lab while a permanent HPA change is asked for beside it.
    const std::string script = "a=" + dir.file("a") + "; b=" + dir.file("b") + "; " + cli + " scan >$a 2>&1 & p=$!; " +
                               "until grep -q 'Starting surface scan' $a; do sleep 0.01; done; " + cli +
                               " hpa set 50% --yes >$b 2>&1 & q=$!; "
                               "until grep -q 'waiting for it' $b || ! kill -0 $q 2>/dev/null; do sleep 0.01; done; "
                               "kill -INT $p; wait $p; echo scan=$? pid=$p; wait $q; echo hpa=$?; cat $b";
    const std::string out = korvane::testsupport::runShell(script);
    const size_t pidAt = out.find("pid=");
    ASSERT_NE(pidAt, std::string::npos) << out;
    // The scan's process id is taken from the "pid=" line so the waiting message can be checked to
    // name it.
    const std::string pid = out.substr(pidAt + 4, out.find('\n', pidAt) - pidAt - 4);
    EXPECT_NE(out.find("is in use by process " + pid + " (korvane-cli); waiting for it"), std::string::npos) << out;
    EXPECT_NE(out.find("scan=1"), std::string::npos) << out;
    EXPECT_NE(out.find("hpa=0"), std::string::npos) << out;
    CliRun after = run({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--sim-state", dir.file("lab"), "--pio",
                        "secondary", "passport"});
    // The HPA change made after the scan released the lab is not undone by the scan's own save.
    EXPECT_NE(after.out.find("Disk size: 20015856 LBAs"), std::string::npos) << "the HPA change holds: " << after.out;
    // No half-written state file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("lab/lab-state.txt.new")));
}

// A FIFO or a device that never ends where a file is read or written: the run neither hangs nor
// grows, and says what it refused.
TEST(CliRunner, AFifoOrAnEndlessDeviceInAFilesPlaceIsRefusedNotWaitedOn) {
    struct Case {
        const char* what;
        const char* place; // made a FIFO or a link to /dev/zero
        std::string (*args)(const korvane::testsupport::TempDir&);
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"lab state", "lab/lab-state.txt",
         [](const korvane::testsupport::TempDir& d) { return "--sim-state " + d.file("lab") + " --pio secondary passport"; },
         1, "is not a regular file"},
        {"event log file", "eventlog.txt", [](const korvane::testsupport::TempDir&) { return std::string("clock"); }, 0,
         "CPU clock"},
        {"scan-compare input", "a.csv",
         [](const korvane::testsupport::TempDir& d) { return "scan-compare " + d.file("a.csv") + " " + d.file("a.csv"); },
         1, "not a regular file"},
    };
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers no memory bound is set, since they reserve more address space than any
    // bound.
    const std::string memoryBound; // the sanitizers reserve more address space than any bound
#else
    // About 4 GB of address space, so a run that keeps reading into memory fails instead of
    // growing without end.
    const std::string memoryBound = "ulimit -v 4000000 && ";
#endif
    for (const auto& c : cases)
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fifo ? " as a FIFO" : " as /dev/zero"));
            korvane::testsupport::TempDir dir;
            std::filesystem::create_directories(dir.file("lab"));
            const std::string place = dir.file(c.place);
            // Each place is tried both as a FIFO and as a link to /dev/zero.
            const std::string make = fifo ? "mkfifo '" + place + "'" : "ln -s /dev/zero '" + place + "'";
            // Bounds on the run, so a program that hangs or grows fails here instead of stopping the suite.
            const std::string out = korvane::testsupport::runShell(
                make + " && " + memoryBound + "timeout 20 '" KORVANE_CLI "' --ini /nonexistent/krv40.ini --logs " +
                dir.path() + " " + c.args(dir) + " 2>&1; echo \"exit=$?;\"");
            // The event log case still succeeds: the clock line is printed even though the log
            // file is refused.
            EXPECT_NE(out.find("exit=" + std::to_string(c.status) + ";"), std::string::npos) << out;
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        }
}

// A Ctrl-C that comes once the scan has ended, at its results or while the run saves what it
// kept, is no Break: the results, the exit status and the saves stand.
TEST(CliScan, ACtrlCAfterTheScanHasEndedChangesNothing) {
    korvane::testsupport::TempDir dir;
    const std::vector<std::string> args = {"--ini", dir.file("krv40.ini"), "--logs",        dir.path(), "--sim-state",
                                           dir.file("lab"), "--save-settings", "--pio", "secondary", "scan",
                                           "--end", "2000", "--json"};
    CliHooks atResults;
    // The scan's results callback is wrapped so that SIGINT is raised right after the results are
    // printed.
    atResults.startedUp = [](korvane::shell::App& app) {
        auto results = app.surfaceScan.onResultsDone;
        app.surfaceScan.onResultsDone = [results] {
            if (results) results();
            std::raise(SIGINT);
        };
    };
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine(args, out, err, atResults), 0) << out.str() << err.str();
    // The document reports the scan as not broken off, and nothing says it was interrupted.
    EXPECT_NE(out.str().find("\"broken_off\":false"), std::string::npos) << out.str();
    EXPECT_EQ(err.str().find("interrupted"), std::string::npos) << err.str();

    // The state and settings are removed so that the existence checks below prove the second run
    // saved them again.
    std::filesystem::remove_all(dir.file("lab"));
    std::filesystem::remove(dir.file("krv40.ini"));
    auto ctrlCWhileSaving = [&args] {
        CliHooks afterTheCommand;
        // SIGINT is raised after the command, while the run saves what it kept.
        afterTheCommand.commandDone = [](korvane::shell::App&, korvane::platform::VirtualClock&) { std::raise(SIGINT); };
        std::ostringstream o, e;
        const int status = runCommandLine(args, o, e, afterTheCommand);
        // The child exits 0 only if the run succeeded and reported no break; otherwise 10 plus the
        // status, so the failure's status can be read.
        std::_Exit(status == 0 && o.str().find("\"broken_off\":false") != std::string::npos ? 0 : 10 + status);
    };
    // The run happens in a death-test child, where the raised signal cannot disturb the test
    // process.
    EXPECT_EXIT(ctrlCWhileSaving(), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(dir.exists("lab/lab-state.txt")) << "the lab was saved";
    EXPECT_TRUE(dir.exists("krv40.ini")) << "the settings were saved";
}

// An image whose file system is read-only or full: a write scan says so in one line before it
// starts and touches no block, where it used to fail every block ("Write protect", or as
// missing sectors). The file systems are made in a mount namespace of the test's own.
TEST(CliScan, AWriteScanOfAnImageThatCannotTakeItIsRefusedBeforeItStarts) {
    // Without the right to make a mount namespace the test is skipped.
    if (korvane::testsupport::runShell("unshare -m true 2>/dev/null && echo yes").find("yes") == std::string::npos)
        GTEST_SKIP() << "no mount namespace here (unshare -m needs the right to mount)";
    struct Case {
        const char* what;
        const char* prepare; // in the mounted folder M
        const char* said;
    };
    // The read-only case remounts a 4 MB tmpfs read-only over an 8 MB image; the full case fills a
    // 1 MB tmpfs with a filler file, leaving the image no room to grow.
    const Case cases[] = {
        {"read-only", "mount -t tmpfs -o size=4m tmpfs M && truncate -s 8M M/d.img && mount -o remount,ro M",
         "the device is read-only (write protected)"},
        {"full", "mount -t tmpfs -o size=1m tmpfs M && truncate -s 8M M/d.img && { cat /dev/zero >M/filler 2>/dev/null; true; }",
         "the file system holding the image has no room for the range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        korvane::testsupport::TempDir dir;
        std::filesystem::create_directories(dir.file("M"));
        dir.write("inside.sh", std::string("cd ") + dir.path() + " && " + c.prepare + " && '" KORVANE_CLI
                                   "' --ini /nonexistent/krv40.ini --logs " + dir.path() +
                                   " --device M/d.img scan --mode write --start 0 --end 4095 --yes 2>&1; echo \"exit=$?;\"\n");
        // The mounts are made inside a private mount namespace, so they vanish with it.
        const std::string out = korvane::testsupport::runShell("unshare -m sh " + dir.file("inside.sh"));
        EXPECT_NE(out.find("exit=1;"), std::string::npos) << out;
        EXPECT_NE(out.find("[API] A scan that writes cannot run: " + std::string(c.said) + "; nothing was written"),
                  std::string::npos)
            << out;
        // No block was tried: the refusal came before the scan's first block.
        EXPECT_EQ(out.find("Block "), std::string::npos) << "no block was tried: " << out;
    }
}
