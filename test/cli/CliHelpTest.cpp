/*
 * Checks that the command-line help, the manual page and the bash completion stay in step with the
 * commands the program knows. Every name in kCommands must be a known command whose --help, given
 * before or after it, prints a usage line and an exit status section without writing to standard
 * error. The manual's EXIT STATUS section must name each command, and the completion script must
 * list each command and offer every option commandOptionNames reports for it. sourceFile reads
 * those files relative to KORVANE_SOURCE_DIR.
 */
#include "app/cli/CliCommands.h"
#include "app/cli/CliOptions.h"
#include "app/cli/CliRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace korvane::cli;

namespace {

// The one list both tests walk; a command missing here is checked by neither.
const char* const kCommands[] = {"clock", "lab",  "devices", "passport", "reset", "status", "pci",
                                 "smart", "scan", "scan-compare", "seek", "aam", "hpa", "security",
                                 "cache", "sleep", "recall", "rpm", "mbr", "partitions", "sector", "power", "demo"};

std::string sourceFile(const std::string& name) {
    // A file that cannot be opened yields an empty string, which then fails the searches below
    // instead of throwing.
    std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// "korvane-cli COMMAND --help" (or --help before it) tells how to call it and what each exit
// status means, without touching a drive.
TEST(CliHelp, EachCommandListsItsExitStatuses) {
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(isKnownCommand(command));
        // Both orders are tried: the command then --help, and --help then the command.
        for (const auto& args : {std::vector<std::string>{command, "--help"}, std::vector<std::string>{"--help", command}}) {
            std::ostringstream out, err;
            EXPECT_EQ(runCommandLine(args, out, err), 0) << err.str();
            const std::string help = out.str();
            // A starts-with test: the usage line must open the output and name this very command.
            EXPECT_EQ(help.rfind(std::string("Usage: korvane-cli [GLOBAL OPTIONS] ") + command, 0), 0u) << help;
            EXPECT_NE(help.find("Exit status:\n  0 "), std::string::npos) << help;
            EXPECT_NE(help.find("\n  2 usage error"), std::string::npos) << help;
            EXPECT_TRUE(err.str().empty());
        }
    }
    // For scan the order of the statuses is checked as well: 1 must come directly before 2, and 3
    // must be present.
    std::ostringstream out, err;
    runCommandLine({"scan", "--help"}, out, err);
    EXPECT_NE(out.str().find("  1 failed, refused or broken off (Ctrl-C)\n  2 usage error"), std::string::npos)
        << "in order: " << out.str();
    EXPECT_NE(out.str().find("\n  3 done, bad blocks found"), std::string::npos);
}

// The manual page and the shell completion follow the program: every command's exit statuses
// are in the manual, and the completion offers every option a command takes.
TEST(CliHelp, TheManualAndTheCompletionFollowTheCommands) {
    const std::string manual = sourceFile("docs/man/korvane-cli.1");
    // Command names are looked up only after this offset, so a mention elsewhere in the manual
    // does not count.
    const size_t exitSection = manual.find(".SH EXIT STATUS");
    ASSERT_NE(exitSection, std::string::npos);
    const std::string completion = sourceFile("resources/korvane-cli.bash-completion");
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        // Roff writes a hyphen as backslash-hyphen, so a name such as scan-compare is searched in
        // that form.
        const std::string roffName = std::regex_replace(std::string(command), std::regex("-"), "\\-");
        EXPECT_NE(manual.find(".B " + roffName + "\n", exitSection), std::string::npos)
            << "the exit statuses of " << command << " in the manual";
        // Only the text from "local commands=" to the first quote followed by a newline is
        // searched, so words elsewhere in the script cannot satisfy the check.
        const std::string commandWords = completion.substr(completion.find("local commands="));
        EXPECT_TRUE(std::regex_search(commandWords.substr(0, commandWords.find("\"\n")),
                                      std::regex(std::string("\\b") + command + "\\b")));
        const auto options = commandOptionNames(command);
        if (options.empty()) continue;
        std::smatch line;
        // Matches a case label such as "a|scan|b) sub=\"...\"" and captures the quoted option list
        // for this command.
        ASSERT_TRUE(std::regex_search(completion, line, std::regex(std::string("\\n\\s*(?:[a-z-]+\\|)*") + command + "(?:\\|[a-z-]+)*\\) sub=\"([^\"]*)\"")))
            << "a completion for " << command;
        // Whitespace is collapsed and the list padded with spaces so that each option is found as
        // a whole word, not as part of a longer one.
        const std::string offered = " " + std::regex_replace(line[1].str(), std::regex("\\s+"), " ") + " ";
        for (const auto& option : options)
            EXPECT_NE(offered.find(" " + option + " "), std::string::npos) << option;
    }
}
