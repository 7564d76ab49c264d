/*
 * Runs the command-line program on the lab's NVMe drive and checks that it is listed, that
 * passport and SMART report it in text and JSON, and that ATA security commands are refused on it.
 * onNvme adds the shared options (a settings file that does not exist, a log directory, --api 9)
 * before the given words and runs the program in process, capturing the exit status and both
 * streams.
 */
#include "app/cli/CliRunner.h"

#include <gtest/gtest.h>

#include "support/TestApp.h"

#include <sstream>

using namespace korvane::cli;

namespace {
// Exit status and both captured streams of one run.
struct CliRun {
    int status;
    std::string out, err;
};

// A command on the lab's NVMe drive (API device 9).
CliRun onNvme(const korvane::testsupport::TempDir& logs, std::vector<std::string> words) {
    // The settings path does not exist, so each run starts from defaults.
    std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "--api", "9"};
    args.insert(args.end(), words.begin(), words.end());
    std::ostringstream out, err;
    const int status = runCommandLine(args, out, err);
    return {status, out.str(), err.str()};
}
} // namespace

TEST(CliNvme, LabPassportAndSmartShowTheNvmeDrive) {
    korvane::testsupport::TempDir logs;
    std::ostringstream out, err;
    // The lab listing is read without --api, so it shows every drive, the NVMe one included.
    ASSERT_EQ(runCommandLine({"--ini", "/nonexistent/krv40.ini", "--logs", logs.path(), "lab"}, out, err), 0);
    EXPECT_NE(out.str().find("9: Korvane NV500 NVMe SSD, 500.1 GB, NVMe"), std::string::npos) << out.str();

    CliRun passport = onNvme(logs, {"passport"});
    EXPECT_EQ(passport.status, 0) << passport.err;
    for (const char* line : {"Korvane NV500 NVMe SSD", "KNV500-0001", "Sanitize:", "crypto erase, block erase", "1.4"})
        EXPECT_NE(passport.out.find(line), std::string::npos) << line << "\n" << passport.out;

    CliRun smart = onNvme(logs, {"smart"});
    EXPECT_EQ(smart.status, 0) << smart.err;
    EXPECT_NE(smart.out.find("SMART status: GOOD; temperature: 36"), std::string::npos) << smart.out;
    EXPECT_NE(smart.out.find("Available spare:"), std::string::npos) << smart.out;
    EXPECT_NE(smart.out.find("100% (threshold 10%)"), std::string::npos) << smart.out;
    // No fallback message about ATA SMART may appear: the drive's health comes from its own data.
    EXPECT_EQ(smart.err.find("no ATA SMART"), std::string::npos) << smart.err;

    CliRun json = onNvme(logs, {"smart", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    // The JSON is compact, so the fields are matched with no spaces between them.
    EXPECT_NE(json.out.find("\"status\":\"GOOD\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("{\"name\":\"Power cycles\",\"value\":\"42\",\"bad\":false}"), std::string::npos) << json.out;
}

TEST(CliNvme, AtaSecurityIsRefusedOnNvmeAndNothingIsWritten) {
    korvane::testsupport::TempDir logs;
    // Both an erase and a lock are tried with --yes, so confirmation cannot be what stops them.
    for (const char* what : {"erase", "lock"}) {
        SCOPED_TRACE(what);
        CliRun r = onNvme(logs, {"--yes", "security", what, "--user", "--password", "x"});
        // Status 1, not 0: a refused command must not report success.
        EXPECT_EQ(r.status, 1) << "never exit 0 having done nothing";
        EXPECT_NE(r.err.find("does not apply to an NVMe drive"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
    }
}
