/*
 * Tests the shell's INI reader and writer. parse and text turn file text into sections and keys
 * and back, the typed read and write calls look keys up without regard to case, and load and save
 * move the text to and from disk. Each test builds its own IniFile, so no state is shared between
 * tests; the disk tests work in a temporary directory from the test support code. The cases fix
 * how malformed numbers, binary bytes, overlong lines and byte order marks are handled, that a
 * save lands whole or not at all, and that values survive a write and a re-parse unchanged.
 */
#include "shell/IniFile.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using korvane::shell::IniFile;

// [Setup] and [setup] name the same section, so the second is a duplicate and its Bell key is not
// seen; likewise the second busy timeout line loses to the first, giving 20 rather than 30.
TEST(IniFile, SectionsAndKeysMatchCaseInsensitivelyAndTheFirstDuplicateWins) {
    IniFile ini;
    ini.parse("[Setup]\r\nBUSY Timeout = 20\r\nbusy timeout=30\r\n[setup]\r\nBell=1\r\n[Scan]\nTimer=1");
    EXPECT_EQ(ini.readInteger("SETUP", "busy TIMEOUT", 15), 20);
    EXPECT_FALSE(ini.readBool("Setup", "Bell", false)) << "a key of a later duplicate section is not seen";
    EXPECT_EQ(ini.readInteger("Scan", "Timer", 0), 1) << "no trailing newline, LF line ends";
    EXPECT_EQ(ini.readInteger("Scan", "Missing", 7), 7);
}

TEST(IniFile, IntegersReadLikeTheProfileReaderAndMalformedOnesGiveTheDefault) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Hex takes either a dollar or a 0x prefix, so "$D400" reads as 0xD400. Trailing text, a
    // fraction, a lone sign or prefix, or a value outside the 32-bit signed range gives the
    // default 99, while both 32-bit ends are accepted.
    const Case cases[] = {{"42", 42},          {"  -1 ", -1},        {"+7", 7},        {"$D400", 0xD400},
                          {"0x376", 0x376},    {"12abc", 99},        {"abc", 99},      {"", 99},
                          {"1.5", 99},         {"99999999999", 99},  {"-", 99},        {"$", 99},
                          {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"\x01\xff", 99}};
    for (const auto& c : cases) {
        IniFile ini;
        // A fresh file for each case, so one malformed value cannot affect the next.
        ini.parse(std::string("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(ini.readInteger("S", "k", 99), c.expected) << "'" << c.text << "'";
    }
}

TEST(IniFile, BooleansFloatsAndStrings) {
    IniFile ini;
    ini.parse("[S]\nt=1\nf=0\ntwo=2\njunk=yes\nx=10.1\ncomma=2,5\nbad=1.2.3\ns=  a value  \nq=\"quoted\"\n");
    EXPECT_TRUE(ini.readBool("S", "t", false));
    EXPECT_FALSE(ini.readBool("S", "f", true));
    // Any nonzero integer reads as true, and a value that is not an integer returns whichever
    // default is passed, which is why junk reads true with a true default and false with a false
    // one.
    EXPECT_TRUE(ini.readBool("S", "two", false));
    EXPECT_TRUE(ini.readBool("S", "junk", true));
    EXPECT_FALSE(ini.readBool("S", "junk", false));
    EXPECT_DOUBLE_EQ(ini.readFloat("S", "x", 0), 10.1);
    // A comma decimal separator is accepted on reading; a value with two points gives the default
    // instead.
    EXPECT_DOUBLE_EQ(ini.readFloat("S", "comma", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("S", "bad", 3.0), 3.0);
    // Blanks around a bare value are trimmed, and a pair of double quotes is stripped from a
    // quoted one.
    EXPECT_EQ(ini.readString("S", "s", ""), "a value");
    EXPECT_EQ(ini.readString("S", "q", ""), "quoted");
}

// Writes go into the first section that matches regardless of case and keep the key's spelling
// from the file. A new key goes after the section's last key but before the blank line that
// follows it, a new section goes at the end after a blank line, and added lines take the file's
// CRLF line ends.
TEST(IniFile, WritingKeepsCommentsUnknownKeysAndOtherSections) {
    IniFile ini;
    ini.parse("; made by hand\r\n[Setup]\r\nBell=0\r\nCustom=keep me\r\n\r\n[Other]\r\nx=1\r\n");
    ini.writeBool("setup", "BELL", true);
    ini.writeInteger("Setup", "New", 5);
    ini.writeString("Added", "Name", "v");
    EXPECT_EQ(ini.text(),
              "; made by hand\r\n[Setup]\r\nBell=1\r\nCustom=keep me\r\nNew=5\r\n\r\n[Other]\r\nx=1\r\n\r\n"
              "[Added]\r\nName=v\r\n");
}

TEST(IniFile, ValuesCannotBreakTheFileAndFloatsRoundTrip) {
    IniFile ini;
    // A line break inside a value would start a new line in the file, so each becomes a blank; the
    // trailing blank survives only because the value is written quoted.
    ini.writeString("S", "p", "line1\nline2\r");
    ini.writeFloat("S", "f", 10.1);
    ini.writeFloat("S", "g", 1.0 / 3.0);
    IniFile back;
    back.parse(ini.text());
    EXPECT_EQ(back.readString("S", "p", ""), "line1 line2 ") << "each break became a blank, kept by quoting";
    EXPECT_EQ(back.readString("S", "f", "").find('\n'), std::string::npos);
    EXPECT_EQ(back.readFloat("S", "f", 0), 10.1);
    // Exact equality rather than a tolerance: the float format must give back the very same
    // double, as 1/3 shows.
    EXPECT_EQ(back.readFloat("S", "g", 0), 1.0 / 3.0);
    EXPECT_EQ(IniFile::formatFloat(10.1), "10.1");
}

TEST(IniFile, OverlongLinesAndBinaryBytesDoNotDisturbTheRest) {
    // A 100000-character value, binary bytes and an embedded NUL come before a normal section,
    // which must still be found.
    std::string text = "[S]\nlong=" + std::string(100000, 'x') + "\nbin=\x01\x02\xfe\xff\n";
    // Appended on its own because a string literal would end at the NUL.
    text += '\0';
    text += "garbage\n[T]\nk=3\n";
    IniFile ini;
    ini.parse(text);
    EXPECT_EQ(ini.readString("S", "long", "").size(), 100000u);
    // The binary value is not an integer, so the default comes back.
    EXPECT_EQ(ini.readInteger("S", "bin", 4), 4);
    EXPECT_EQ(ini.readInteger("T", "k", 0), 3);
}

// The save leaves no .tmp file beside the target, and a target whose folder would lie below a
// regular file cannot be written; load of a file that does not exist returns false.
TEST(IniFile, SaveReplacesTheFileWholeAndFailsCleanlyInAFolderThatCannotBeWritten) {
    korvane::testsupport::TempDir dir;
    dir.write("krv40.ini", "[S]\nold=1\n");
    IniFile ini;
    ASSERT_TRUE(ini.load(dir.file("krv40.ini")));
    ini.writeInteger("S", "new", 2);
    ASSERT_TRUE(ini.save(dir.file("krv40.ini")));
    EXPECT_EQ(dir.read("krv40.ini"), "[S]\nold=1\nnew=2\n");
    EXPECT_FALSE(dir.exists("krv40.ini.tmp"));
    // A path below a regular file cannot be created, even by root.
    EXPECT_FALSE(ini.save(dir.file("krv40.ini") + "/sub/krv40.ini"));
    EXPECT_FALSE(ini.load(dir.file("missing.ini")));
}

// A save killed half-way (here by the file size limit, as a full disk or a kill would stop it)
// leaves the old file as it was and no temporary file beside it.
TEST(IniFile, ASaveKilledHalfWayLeavesNothingBehind) {
    korvane::testsupport::TempDir dir;
    dir.write("krv40.ini", "[S]\nold=1\n");
    IniFile ini;
    ASSERT_TRUE(ini.load(dir.file("krv40.ini")));
    for (int i = 0; i < 2000; ++i) ini.writeString("S", "key" + std::to_string(i), std::string(100, 'x'));
    // The lambda runs in the child process of EXPECT_EXIT, so the file size limit does not reach
    // the test itself. 2000 keys of 100 characters make the text far larger than 64 KiB, so
    // SIGXFSZ stops the write before save returns; _Exit is reached only if it does not.
    auto saveOverTheLimit = [&] {
        const rlimit limit{64 << 10, 64 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ini.save(dir.file("krv40.ini"));
        std::_Exit(0);
    };
    EXPECT_EXIT(saveOverTheLimit(), ::testing::KilledBySignal(SIGXFSZ), "");
    std::vector<std::string> names;
    // Only the original file may remain, with its old content.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"krv40.ini"});
    EXPECT_EQ(dir.read("krv40.ini"), "[S]\nold=1\n");
}

// Float parsing and formatting must use a point whatever LC_NUMERIC says. A few comma locales are
// tried; if none is installed the checks still run under the current one, and the saved locale is
// put back at the end so later tests are unaffected.
TEST(IniFile, FloatsIgnoreTheProcessLocaleAndRefuseWhatIsNotAFiniteDecimal) {
    // The window's toolkit sets the process locale from the environment; try a comma locale.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    bool commaLocale = false;
    for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            commaLocale = true;
            break;
        }
    EXPECT_EQ(IniFile::formatFloat(0.25), "0.25") << (commaLocale ? "under a comma locale" : "");
    EXPECT_EQ(IniFile::parseFloat("0.25"), 0.25);
    EXPECT_EQ(IniFile::parseFloat("0,25"), 0.25) << "the files of comma languages have it so";
    EXPECT_EQ(IniFile::parseFloat(" +10.1 "), 10.1);
    // NaN, infinities, hex floats, a value that overflows to infinity, empty text and malformed
    // text all give no value.
    for (const char* bad : {"nan", "NAN", "inf", "-inf", "infinity", "0x1p3", "1e999", "", "1,2,3", "--1"})
        EXPECT_FALSE(IniFile::parseFloat(bad)) << "'" << bad << "'";
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(IniFile, AByteOrderMarkDoesNotHideTheFirstSection) {
    IniFile ini;
    // The three leading bytes are a UTF-8 byte order mark; unless it is skipped the first line is
    // not a section header.
    ini.parse("\xEF\xBB\xBF[Setup]\r\nBell=1\r\n");
    EXPECT_TRUE(ini.readBool("Setup", "Bell", false));
}

TEST(IniFile, ASaveAndALoadGiveEveryValueBackUnchanged) {
    // Leading or trailing blanks, quotes at either end or inside, a lone quote, a lone blank and
    // the empty string all need care when written. Each must read back as written, and a second
    // parse must give identical text, so a saved file is stable.
    for (const std::string value : {" spaced.txt ", "\"pw", "pw\"", "\"quoted\"", "'", " ", "plain", "a \"b\" c", ""}) {
        IniFile ini;
        ini.writeString("Setup", "Password", value);
        IniFile back;
        back.parse(ini.text());
        EXPECT_EQ(back.readString("Setup", "Password", "?"), value) << ini.text();
        IniFile again;
        again.parse(back.text());
        EXPECT_EQ(again.text(), back.text());
    }
}

// Saving through a symbolic link writes the link's target and keeps both the link and the target's
// 0600 mode; a FIFO or a device is refused rather than replaced; and 40 threads saving to one path
// at once must all succeed.
TEST(IniFile, SaveKeepsLinksAndModesRefusesDevicesAndConcurrentSavesAllLand) {
    korvane::testsupport::TempDir dir;
    dir.write("real.ini", "[S]\nk=1\n");
    ::chmod(dir.file("real.ini").c_str(), 0600);
    std::filesystem::create_symlink(dir.file("real.ini"), dir.file("link.ini"));
    IniFile ini;
    ASSERT_TRUE(ini.load(dir.file("link.ini")));
    ini.writeInteger("S", "k", 2);
    ASSERT_TRUE(ini.save(dir.file("link.ini")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini"))) << "the link was replaced by a file";
    EXPECT_EQ(dir.read("real.ini"), "[S]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a private settings file stays private";

    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ini.save(dir.file("fifo")));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo"))) << "a special file is never replaced";
    EXPECT_FALSE(ini.save("/dev/null"));

    std::vector<std::thread> savers;
    std::atomic<int> failures{0};
    for (int i = 0; i < 40; ++i)
        savers.emplace_back([&, i] {
            IniFile mine;
            mine.writeInteger("S", "k", i);
            if (!mine.save(dir.file("real.ini"))) ++failures;
        });
    for (auto& s : savers) s.join();
    EXPECT_EQ(failures, 0);
    // Any name beginning with the target's name and a dot counts as a temporary file left over by
    // a save.
    for (auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("real.ini."), std::string::npos) << "left behind: " << entry.path();
}

// load must return false, without hanging, for a FIFO with no writer, a device that never ends, a
// directory, and a regular file larger than kMaxFileBytes.
TEST(IniFile, LoadRefusesWhatIsNotASmallRegularFileWithoutBlocking) {
    korvane::testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    IniFile ini;
    EXPECT_FALSE(ini.load(dir.file("fifo"))) << "a FIFO with no writer";
    EXPECT_FALSE(ini.load("/dev/zero"));
    EXPECT_FALSE(ini.load(dir.path()));
    // The header plus kMaxFileBytes filler bytes puts the file over the limit.
    dir.write("big.ini", "[S]\nk=1\n" + std::string(IniFile::kMaxFileBytes, ';'));
    EXPECT_FALSE(ini.load(dir.file("big.ini")));
}
