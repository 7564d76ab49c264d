/*
 * Tests the rescue map's text format, the marking and searching of areas, and loading and saving
 * map files. The table-driven test parses each sample text. Every accepted text must give the
 * expected areas and must read back unchanged from its own text(). Every refused text must give an
 * error that contains a given word. Other tests build maps with RescueMap::fresh and mark(), and
 * query them with nextArea, bytesIn and areasIn. The file tests use a temporary directory to check
 * size and offset checks on load, and the replacement of an existing file on save.
 */
#include "rescue/RescueMap.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvane::rescue {
namespace {

// Areas as "pos size state" words, for short expectations.
std::string areasOf(const RescueMap& m) {
    // Each area becomes pos+size followed by its state cast to char, so the expectations rely on
    // AreaState values being the status characters; {0, 1024, Finished} gives "0+1024+".
    std::string s;
    for (const Area& a : m.areas())
        s += (s.empty() ? "" : " ") + std::to_string(a.pos) + "+" + std::to_string(a.size) + char(a.state);
    return s;
}

// One parse case: a null areas field means the text must be refused, and reason must then appear
// somewhere in the error.
struct MapText {
    const char* name;
    const char* text;
    const char* areas;  // expected areas, or nullptr when the text must be refused
    const char* reason; // a word of the refusal
};

// The first data line is a status line (position, status, optional pass); the lines after it are
// areas. Numbers may be hex, octal (01000 is 512) or decimal. CRLF endings and blank lines are
// accepted. Adjacent areas of one state merge, so 0 512 + and 512 512 + become 0+1024+. Gaps,
// overlaps and an end past 2^64 are refused.
const MapText kTexts[] = {
    {"ddrescue with comments and pass",
     "# Mapfile. Created by GNU ddrescue version 1.27\n# Command line: ddrescue a b m\n"
     "# current_pos  current_status  current_pass\n0x00010000     +               1\n"
     "#      pos        size  status\n0x00000000  0x00000400  +\n0x00000400  0x00000200  -\n"
     "0x00000600  0x00000A00  ?\n",
     "0+1024+ 1024+512- 1536+2560?", nullptr},
    {"two-field status line of older versions", "0 ?\n0 4096 ?\n", "0+4096?", nullptr},
    {"decimal, octal and CRLF", "  0x0  *  3\r\n0 512 +\r\n512 01000 /\r\n\r\n1024 512 *\r\n",
     "0+512+ 512+512/ 1024+512*", nullptr},
    {"neighbours of one state merged", "0 ? 1\n0 512 +\n512 512 +\n1024 512 -\n", "0+1024+ 1024+512-", nullptr},
    {"every area state", "0 - 4\n0 1 ?\n1 1 *\n2 1 /\n3 1 -\n4 1 +\n", "0+1? 1+1* 2+1/ 3+1- 4+1+", nullptr},
    {"empty file", "", nullptr, "not a mapfile"},
    {"only comments", "# nothing here\n", nullptr, "not a mapfile"},
    {"status line without areas", "0 + 1\n", nullptr, "no areas"},
    {"gap between areas", "0 + 1\n0 512 +\n1024 512 +\n", nullptr, "gap"},
    {"overlapping areas", "0 + 1\n0 1024 +\n512 512 +\n", nullptr, "overlaps"},
    {"unknown area status", "0 + 1\n0 512 x\n", nullptr, "unknown area status"},
    {"unknown current status", "0 Q 1\n0 512 +\n", nullptr, "unknown current status"},
    {"area of size 0", "0 + 1\n0 0 +\n", nullptr, "size 0"},
    {"words that are not numbers", "0 + 1\n0 12ab +\n", nullptr, "numbers"},
    {"negative size", "0 + 1\n0 -512 +\n", nullptr, "numbers"},
    {"a picture, not a map", "\x89PNG\r\n\x1a\n", nullptr, "line 1"},
    {"area past the address space", "0 + 1\n0 0xFFFFFFFFFFFFFFFF +\n0xFFFFFFFFFFFFFFFF 2 +\n", nullptr,
     "past the end"},
};

TEST(RescueMap, ReadsMapTextsAndRefusesWhatIsNoMap) {
    for (const MapText& c : kTexts) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto map = parseRescueMap(c.text, error);
        // A null expected-areas field selects the refusal branch; continue skips the round trip
        // below.
        if (!c.areas) {
            EXPECT_FALSE(map);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            continue;
        }
        // ASSERT ends the whole test, not just this case, because the lines after it dereference
        // map.
        ASSERT_TRUE(map) << error;
        EXPECT_EQ(areasOf(*map), c.areas);
        // What this map writes reads back as the same map.
        const auto again = parseRescueMap(map->text("# Rescue map\n"), error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(*again, *map);
    }
}

// 0x1200 is read as hex, '-' as CopyPhase::Retrying and 3 as the pass. text() writes the position
// as 0x plus eight hex digits, in the same column layout as the first sample text.
TEST(RescueMap, KeepsTheStatusLine) {
    std::string error;
    const auto map = parseRescueMap("0x1200 - 3\n0 0x2000 ?\n", error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->currentPos, 0x1200u);
    EXPECT_EQ(map->phase, CopyPhase::Retrying);
    EXPECT_EQ(map->pass, 3);
    EXPECT_NE(map->text().find("0x00001200     -               3\n"), std::string::npos) << map->text();
}

// fresh(4096) starts as one non-tried area "0+4096?". Marking splits areas around the range and
// merges equal neighbours, so Bad and then NonTried at 1024 gives back one area. A later mark
// overrides part of an earlier one, and marks are clipped to the map's end.
TEST(RescueMap, MarkingSplitsAndMergesAreas) {
    struct Case {
        std::vector<std::tuple<uint64_t, uint64_t, AreaState>> marks;
        const char* areas;
    };
    const Case cases[] = {
        {{{0, 4096, AreaState::Finished}}, "0+4096+"},
        {{{1024, 512, AreaState::Bad}}, "0+1024? 1024+512- 1536+2560?"},
        {{{0, 512, AreaState::Finished}, {512, 512, AreaState::Finished}}, "0+1024+ 1024+3072?"},
        {{{1024, 512, AreaState::Bad}, {1024, 512, AreaState::NonTried}}, "0+4096?"},
        {{{512, 1024, AreaState::NonTrimmed}, {1024, 512, AreaState::Bad}}, "0+512? 512+512* 1024+512- 1536+2560?"},
        {{{3584, 4096, AreaState::Finished}}, "0+3584? 3584+512+"},   // clipped at the end of the map
        {{{5000, 100, AreaState::Finished}}, "0+4096?"},               // wholly past it: nothing
        {{{0, 1024, AreaState::Bad}, {2048, 1024, AreaState::Bad}, {1024, 1024, AreaState::Bad}}, "0+3072- 3072+1024?"},
    };
    for (const Case& c : cases) {
        // A new map for each case, so the marks of one case never reach the next.
        RescueMap m = RescueMap::fresh(4096);
        for (auto [pos, size, state] : c.marks) m.mark(pos, size, state);
        EXPECT_EQ(areasOf(m), c.areas);
    }
}

// nextArea returns the matching area clipped to [from, to); with reverse it takes the last match,
// so a limit of 4608 cuts 4096+1024 to 4096+512. bytesIn over 1536..4608 counts 512 from each bad
// area, giving 1024.
TEST(RescueMap, FindsTheNextAreaOfAStateInEitherDirection) {
    RescueMap m = RescueMap::fresh(8192);
    m.mark(1024, 1024, AreaState::Bad);
    m.mark(4096, 1024, AreaState::Bad);
    EXPECT_EQ(m.nextArea(AreaState::Bad, 0, 8192, false), (Area{1024, 1024, AreaState::Bad}));
    EXPECT_EQ(m.nextArea(AreaState::Bad, 1536, 8192, false), (Area{1536, 512, AreaState::Bad}));
    EXPECT_EQ(m.nextArea(AreaState::Bad, 0, 8192, true), (Area{4096, 1024, AreaState::Bad}));
    EXPECT_EQ(m.nextArea(AreaState::Bad, 0, 4608, true), (Area{4096, 512, AreaState::Bad}));
    EXPECT_FALSE(m.nextArea(AreaState::Bad, 5120, 8192, false));
    EXPECT_EQ(m.bytesIn(AreaState::Bad), 2048u);
    EXPECT_EQ(m.bytesIn(AreaState::Bad, 1536, 4608), 1024u);
    EXPECT_EQ(m.areasIn(AreaState::Bad), 2u);
}

// A missing file gives no map and an empty error, which callers can tell apart from a refused
// file.
TEST(RescueMap, LoadsOnlyAMapOfTheSourcesSize) {
    testsupport::TempDir dir;
    std::string error;
    EXPECT_FALSE(loadRescueMap(dir.file("none.map"), 4096, error));
    EXPECT_EQ(error, "") << "no file is a fresh start, not a failure";

    // The total 8192 differs from the source's 4096, so the map is refused.
    dir.write("other.map", "0 + 1\n0 8192 +\n");
    EXPECT_FALSE(loadRescueMap(dir.file("other.map"), 4096, error));
    EXPECT_NE(error.find("describes 8192 bytes, the source has 4096"), std::string::npos) << error;

    // The sizes add up to 4096, but areas starting at 512 instead of 0 are refused as a different
    // drive.
    dir.write("offset.map", "0 + 1\n512 3584 +\n");
    EXPECT_FALSE(loadRescueMap(dir.file("offset.map"), 4096, error));
    EXPECT_NE(error.find("another drive"), std::string::npos) << error;

    dir.write("junk.map", "hello world\n");
    EXPECT_FALSE(loadRescueMap(dir.file("junk.map"), 4096, error));
    EXPECT_NE(error.find("is not a rescue map (line 1:"), std::string::npos) << error;

    // A directory at the path fails as unreadable rather than as not-a-map.
    std::filesystem::create_directory(dir.file("dir.map"));
    EXPECT_FALSE(loadRescueMap(dir.file("dir.map"), 4096, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;

    dir.write("good.map", "0x400 * 1\n0 1024 +\n1024 3072 ?\n");
    const auto map = loadRescueMap(dir.file("good.map"), 4096, error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(areasOf(*map), "0+1024+ 1024+3072?");
}

TEST(RescueMap, SavesThroughATemporaryFileAndARename) {
    testsupport::TempDir dir;
    RescueMap m = RescueMap::fresh(4096);
    m.mark(0, 512, AreaState::Finished);
    std::string error;
    dir.write("copy.map", "old\n");
    ASSERT_TRUE(saveRescueMap(dir.file("copy.map"), m, "# Rescue map of a test\n", error)) << error;
    EXPECT_EQ(dir.read("copy.map"), "# Rescue map of a test\n" + m.text());
    EXPECT_FALSE(dir.exists("copy.map.tmp"));
    // A place where nothing can be written: the reason, and no map claimed saved.
    EXPECT_FALSE(saveRescueMap(dir.file("no/such/dir/copy.map"), m, "", error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

} // namespace
} // namespace korvane::rescue
