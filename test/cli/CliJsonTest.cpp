#include "app/cli/CliOutput.h"
#include "app/cli/CliRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TestApp.h"

#include <fstream>
#include <set>
#include <sstream>

using namespace korvane::cli;
using nlohmann::json;

namespace {

struct RunResult {
    int status;
    std::string out, err;
};

// A run on the lab as a script makes it: the event log not asked to be quiet, so any log line
// that reached standard output would spoil the document there.
struct LabRun {
    korvane::testsupport::TempDir dir;
    RunResult operator()(const std::vector<std::string>& rest, CliStreams streams = {}, bool quiet = false) {
        std::vector<std::string> args = {"--ini", "/nonexistent/krv40.ini", "--logs", dir.path()};
        if (quiet) args.insert(args.begin(), "--quiet");
        args.insert(args.end(), rest.begin(), rest.end());
        std::ostringstream out, err;
        const int status = runCommandLine(args, out, err, {}, streams);
        return {status, out.str(), err.str()};
    }
};

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string w; in >> w;) list.push_back(w);
    return list;
}

// Every key path of a document ("drive.model", "classes[].limit_ms"), whatever the array lengths.
void collectKeys(const json& value, const std::string& path, std::set<std::string>& keys) {
    if (value.is_object())
        for (const auto& [key, item] : value.items()) {
            const std::string at = path.empty() ? key : path + "." + key;
            keys.insert(at);
            collectKeys(item, at, keys);
        }
    if (value.is_array())
        for (const auto& item : value) collectKeys(item, path + "[]", keys);
}

std::set<std::string> keysOf(const json& value) {
    std::set<std::string> keys;
    collectKeys(value, "", keys);
    return keys;
}

const char* const kDriveKeys[] = {"model", "serial", "firmware", "capacity_sectors", "sector_bytes", "capacity_bytes"};

} // namespace

// Each reporting command with --json: standard output holds one document and nothing else (the
// log's lines go to standard error), numbers are numbers, and the drive is named by the same keys
// in every document.
TEST(CliJson, EveryReportingCommandPrintsOneDocumentOnStandardOutput) {
    LabRun cli;
    struct Case {
        const char* args;
        int status;
        const char* command;
        std::vector<std::pair<const char*, json>> facts; // JSON pointer and the value there
    };
    const Case cases[] = {
        {"devices --json", 0, "devices", {{"/devices/0/number", 0}, {"/devices/0/kind", "ata"}}},
        {"--api 0 passport --json", 0, "passport",
         {{"/drive/model", "Hitachi HDS721050CLA362"}, {"/drive/serial", "JP1570FR1ZWP7K"}, {"/rows/0/field", "Model"}}},
        {"--pio secondary passport --ext --json", 0, "passport", {{"/extended", true}, {"/ok", true}}},
        {"--api 0 smart --json", 0, "smart",
         {{"/drive/serial", "JP1570FR1ZWP7K"}, {"/status", "GOOD"}, {"/temperature_c", 36}, {"/smart_data", true}}},
        {"--pio secondary scan --end 40000 --json", 3, "scan",
         {{"/start_lba", 0}, {"/end_lba", 40000}, {"/classes/5/limit_ms", nullptr}, {"/bad_blocks/0/lba", 30976},
          {"/bad_blocks/0/code", 64}}},
        {"--pio secondary seek --count 200 --json", 0, "seek", {{"/accesses", 200}, {"/failure", nullptr}}},
        {"--api 0 partitions --json", 0, "partitions", {{"/partitions/3/start_lba", 147011584}, {"/ok", true}}},
        {"pci --json", 0, "pci", {{"/controllers/0/base_port", 0xD400}, {"/controllers/0/alt_port", 0xD802}}},
        {"--pio secondary hpa native --json", 0, "hpa", {}},
        {"--api 0 sector read 0 --json", 0, "sector", {{"/lba", 0}, {"/ok", true}, {"/file", nullptr}}},
        {"lab --json", 0, "lab", {{"/physical_drives/0/number", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = cli(words(c.args));
        EXPECT_EQ(r.status, c.status) << r.err;
        json document;
        ASSERT_NO_THROW(document = json::parse(r.out)) << r.out;
        EXPECT_EQ(document.value("schema_version", 0), 1);
        EXPECT_EQ(document.value("command", ""), c.command);
        for (const auto& [pointer, value] : c.facts) {
            const json::json_pointer at(pointer);
            ASSERT_TRUE(document.contains(at)) << pointer << " in " << r.out;
            EXPECT_EQ(document.at(at), value) << pointer;
        }
        if (document.contains("drive") && !document["drive"].is_null()) {
            for (const char* key : kDriveKeys) EXPECT_TRUE(document["drive"].contains(key)) << key;
        }
        EXPECT_FALSE(r.err.empty()) << "the log's lines are on standard error";
    }
}

TEST(CliJson, ScanClassLimitsAreMillisecondsAndTheSmartAttributesNumbers) {
    LabRun cli;
    json scan = json::parse(cli({"--pio", "secondary", "scan", "--end", "4000", "--json"}).out);
    ASSERT_EQ(scan["classes"].size(), 6u);
    double previous = 0;
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(scan["classes"][i]["limit_ms"].is_number()) << scan["classes"][i];
        EXPECT_GT(scan["classes"][i]["limit_ms"].get<double>(), previous);
        previous = scan["classes"][i]["limit_ms"];
    }
    EXPECT_TRUE(scan["average_mb_s"].is_number());
    json smart = json::parse(cli({"--api", "0", "smart", "--json"}).out);
    const auto& attributes = smart["attributes"];
    const auto temperature = std::find_if(attributes.begin(), attributes.end(), [](const json& a) { return a["id"] == 194; });
    ASSERT_NE(temperature, attributes.end());
    EXPECT_EQ((*temperature)["name"], "HDA Temperature");
    EXPECT_EQ((*temperature)["raw_text"], "36\xC2\xB0" "C/96\xC2\xB0" "F");
    EXPECT_TRUE((*temperature)["value"].is_number());
    EXPECT_TRUE((*temperature)["pre_failure"].is_boolean());
}

// A document is printed for a command that reports; one that writes takes no --json.
TEST(CliJson, CommandsThatWriteRefuseJson) {
    LabRun cli;
    EXPECT_EQ(cli({"--pio", "secondary", "hpa", "set", "1000", "--json"}).status, 2);
    EXPECT_EQ(cli({"--api", "0", "sector", "write", "7", "--in", "x", "--json"}).status, 2);
}

// docs/json.md shows an example of each document and the command that printed it: the example's
// keys are the program's.
TEST(CliJson, TheDocumentedExamplesHaveTheKeysTheProgramPrints) {
    std::ifstream file(std::string(KORVANE_SOURCE_DIR) + "/docs/json.md");
    ASSERT_TRUE(file) << "docs/json.md";
    std::stringstream text;
    text << file.rdbuf();
    const std::string doc = text.str();
    const std::string marker = "<!-- example: ";
    LabRun cli;
    size_t examples = 0;
    for (size_t at = doc.find(marker); at != std::string::npos; at = doc.find(marker, at + 1)) {
        const size_t argsEnd = doc.find(" -->", at);
        const std::string args = doc.substr(at + marker.size(), argsEnd - at - marker.size());
        SCOPED_TRACE(args);
        const size_t begin = doc.find("```json\n", argsEnd);
        const size_t end = doc.find("```\n", begin + 8);
        ASSERT_NE(end, std::string::npos);
        json example;
        ASSERT_NO_THROW(example = json::parse(doc.substr(begin + 8, end - begin - 8)));
        RunResult r = cli(words(args), {}, true);
        json printed;
        ASSERT_NO_THROW(printed = json::parse(r.out)) << r.out;
        EXPECT_EQ(keysOf(example), keysOf(printed)) << printed.dump(2);
        ++examples;
    }
    EXPECT_GE(examples, 11u) << "an example for each document";
}

// Where both streams meet (a terminal, or a script's 2>&1) a failure's line shows once; a script
// that splits them still finds it on standard error.
TEST(CliOutput, ALevelFourLineShowsOnceWhereTheStreamsMeet) {
    LabRun cli;
    const std::string line = "SMART status = BAD";
    const std::string profile = "--sim=real:" + std::string(KORVANE_TEST_DATA) + "/real-drives/Maxtor_96147H8--BAC51KJ0--2";
    for (bool meet : {true, false}) {
        SCOPED_TRACE(meet ? "streams meet" : "streams split");
        RunResult r = cli({profile, "--api", "0", "smart"}, CliStreams{meet, false});
        EXPECT_EQ(r.status, 3);
        const size_t inErr = r.err.find(line), inOut = r.out.find(line);
        ASSERT_NE(inErr, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line, inErr + 1), std::string::npos);
        EXPECT_EQ(inOut != std::string::npos, !meet) << r.out;
        EXPECT_NE(r.out.find("Get S.M.A.R.T. command... OK"), std::string::npos) << "other lines stay on standard output";
    }
}

// The progress line is wiped before a log line prints, so the two never run together.
TEST(CliOutput, TheProgressLineIsClearedBeforeALogLine) {
    std::ostringstream out, err;
    CliOutput output(out, err, CliStreams{true, true});
    output.progress(" 42%  LBA 1000");
    output.logLine("09:25:51 : Starting PIO-Reading", "4");
    output.logLine("09:25:52 : next", "4");
    EXPECT_EQ(err.str(), "\r 42%  LBA 1000\x1b[K\r\x1b[K4 09:25:51 : Starting PIO-Reading\n4 09:25:52 : next\n");
    EXPECT_FALSE(output.progressShown());

    // A scan on a terminal, both streams in one place as there: after a progress line ("...\x1b[K")
    // comes the next progress line or the wipe ("\r"), never a log line.
    korvane::testsupport::TempDir dir;
    std::ostringstream terminal;
    const int status = runCommandLine({"--ini", "/nonexistent/krv40.ini", "--logs", dir.path(), "--pio", "secondary",
                                       "scan", "--end", "40000"},
                                      terminal, terminal, {}, CliStreams{true, true});
    EXPECT_EQ(status, 3);
    const std::string shown = terminal.str();
    size_t progressLines = 0;
    for (size_t at = shown.find("\x1b[K"); at != std::string::npos; at = shown.find("\x1b[K", at + 1)) {
        if (shown[at - 1] == '\r') continue; // the wipe
        ++progressLines;
        const size_t next = at + 3;
        EXPECT_TRUE(next == shown.size() || shown[next] == '\r') << shown.substr(at - 60, 120);
    }
    EXPECT_GT(progressLines, 0u) << "the scan showed its progress";
}

// Real drives' blocks: an attribute at its threshold now, and one whose worst value reached it
// before, flagged in the JSON and in the text as smartctl words them.
TEST(CliJson, SmartAttributesThatReachedTheirThresholdAreFlagged) {
    LabRun cli;
    struct Case {
        const char* drive;
        int id;
        const char* when;
        const char* word;
    };
    const Case cases[] = {{"Maxtor_96147H8--BAC51KJ0--2", 10, "now", "FAILING_NOW"},
                          {"Maxtor_6Y120P0", 5, "past", "In_the_past"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drive);
        const std::string profile = "--sim=real:" + std::string(KORVANE_TEST_DATA) + "/real-drives/" + c.drive;
        const json smart = json::parse(cli({profile, "--api", "0", "smart", "--json"}, {}, true).out);
        size_t flagged = 0;
        for (const auto& a : smart["attributes"]) {
            if (a["when_failed"].is_null()) continue;
            ++flagged;
            EXPECT_EQ(a["id"], c.id);
            EXPECT_EQ(a["when_failed"], c.when);
        }
        EXPECT_EQ(flagged, 1u);
        const std::string text = cli({profile, "--api", "0", "smart"}, {}, true).out;
        const size_t word = text.find(c.word);
        ASSERT_NE(word, std::string::npos) << text;
        const size_t lineStart = text.rfind('\n', word) + 1;
        EXPECT_EQ(std::stoi(text.substr(lineStart, 3)), c.id) << text.substr(lineStart, word - lineStart);
    }
}
