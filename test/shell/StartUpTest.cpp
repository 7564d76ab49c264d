/*
 * Tests the start-up sequence against a lab host. Each test sets facts such as the operating
 * system, rights, port access, time of day and clock, and may write an ini file into the test
 * directory. It then calls startUp and checks the message log, the session state and the form
 * controls. A parameterised suite pairs system and rights combinations with the log lines, access
 * mode and enabled controls they must produce. Other tests cover the refusal without rights,
 * restoring a saved API device, the night mute, closing, reentry guards, settings handlers,
 * finding the help page and the first clock measurement.
 */
#include "shell/IniFile.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include "platform/host/HostSystemFacts.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace korvane;
using access::AccessMode;
using platform::OsFacts;
using platform::PlatformId;
using testsupport::TestApp;

namespace {

// Builds the facts for a Windows version with admin rights and four processors fixed, so each case
// differs only in platform, version numbers, build, server flag and 64-bit flag.
OsFacts windows(PlatformId platform, unsigned major, unsigned minor, unsigned build = 0, bool server = false,
                bool x64 = false) {
    OsFacts os;
    os.platform = platform;
    os.major = major;
    os.minor = minor;
    os.build = build;
    os.server = server;
    os.is64BitWindows = x64;
    os.isAdmin = true;
    os.processors = 4;
    return os;
}

// Every test gets a fresh TestApp; settings must be written before start because the ini is read
// from the directory during startUp.
struct StartUpFixture : ::testing::Test {
    TestApp t;
    shell::App& app = *t.app;

    void settings(const std::string& ini) { t.dir.write(shell::AppPaths::kIniName, ini); }
    void start() { app.startUp.startUp(); }
    // Looks for an exact match of a whole log line, not a substring.
    bool logged(const std::string& text) const {
        auto m = t.messages();
        return std::find(m.begin(), m.end(), text) != m.end();
    }
    // Sums the commands each device has received across three channel bases, master and slave.
    // channelAt must return a channel for every base because it is dereferenced directly, while an
    // absent device is skipped. A result of 0 means start-up sent nothing to any drive.
    size_t commandsOnAllDrives() const {
        size_t n = 0;
        for (uint16_t base : {uint16_t(0x1F0), uint16_t(0x170), uint16_t(0xD400)})
            for (int slave : {0, 1})
                if (auto* d = t.lab->channelAt(base)->device(slave)) n += d->commandsReceived().size();
        return n;
    }
};

TEST_F(StartUpFixture, FullStartOnLinuxOpensPortsAndSelectsTheSavedChannel) {
    // Channel=1 selects the secondary channel, which the later checks expect at base 0x170.
    settings("[ATA Port]\nChannel=1\n");
    start();
    auto m = t.messages();
    ASSERT_FALSE(m.empty());
    // rfind with position 0 tests only for a match at the start, so this checks that the first
    // message begins with the banner.
    EXPECT_EQ(m.front().rfind("Starting Korvane 4.61b-SSD, https://korvane.example/. 2xCPU, ", 0), 0u) << m.front();
    EXPECT_NE(m.front().find(" MHz, Linux 6.1.0-lab x64 found."), std::string::npos) << m.front();
    EXPECT_TRUE(app.session.ntFamily);
    EXPECT_TRUE(app.session.portDriverReady);
    EXPECT_EQ(app.session.accessMode, AccessMode::Pio);
    EXPECT_EQ(app.form.header.APIRg.itemIndex(), 1);
    EXPECT_TRUE(app.form.header.APIRg.enabled());
    EXPECT_TRUE(app.form.IndTimer.enabled());
    EXPECT_EQ(app.session.pioBasePort, 0x170);
    // The expected status port follows the checkbox: 0x376 when it is checked, otherwise 0x177.
    EXPECT_EQ(app.session.pioStatusPort, app.form.standard.port.AltStChk.checked() ? 0x376 : 0x177);
    EXPECT_EQ(app.form.Application.caption(), "Korvane ");
    // A clean start logs no line that contains the word Error anywhere.
    for (const auto& line : m) EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    // The device register of the secondary master was written (A0h) during start-up.
    EXPECT_EQ(t.lab->channelAt(0x170)->device(0)->readRegister(6, false) & 0xF0, 0xA0);
}

// Each field is filled by position in the Values list below, so the order of fields must match the
// order of the values in every case. grantsPorts and hasPortInstructions configure the lab, lines
// must appear in the log in order, and absent must not appear anywhere.
struct Outcome {
    const char* name;
    OsFacts os;
    std::string ini;
    bool grantsPorts, hasPortInstructions;
    AccessMode mode;
    bool selectorEnabled, pageEnabled, portsReady;
    std::vector<std::string> lines, absent;
};

struct StartUpOutcomes : StartUpFixture, ::testing::WithParamInterface<Outcome> {};

TEST_P(StartUpOutcomes, LogAndAccessPaths) {
    const Outcome& o = GetParam();
    // The lab and the facts are changed before start, because start-up reads them only once.
    t.facts.os = o.os;
    t.lab->grantsPorts = o.grantsPorts;
    t.lab->hasPortInstructions = o.hasPortInstructions;
    settings(o.ini);
    start();
    // The lines appear in the order given.
    auto m = t.messages();
    // Each search resumes at the previous match, not after it, so two equal expected lines can
    // both match one log line. A missing line leaves the position where it was, so the lines after
    // it are still checked.
    auto at = m.begin();
    for (const auto& line : o.lines) {
        auto found = std::find(at, m.end(), line);
        EXPECT_NE(found, m.end()) << "missing or out of order: " << line;
        if (found != m.end()) at = found;
    }
    for (const auto& line : o.absent) EXPECT_FALSE(logged(line)) << "unexpected: " << line;
    EXPECT_EQ(app.session.accessMode, o.mode);
    EXPECT_EQ(app.form.header.APIRg.enabled(), o.selectorEnabled);
    EXPECT_EQ(app.form.MainPage.enabled(), o.pageEnabled);
    // The keyboard is expected to be enabled exactly when the main page is.
    EXPECT_EQ(app.startUp.keyboardEnabled, o.pageEnabled);
    EXPECT_EQ(app.session.portDriverReady, o.portsReady);
    // The selector index follows the mode: 1 for PIO and 0 for API.
    EXPECT_EQ(app.form.header.APIRg.itemIndex(), o.mode == AccessMode::Pio ? 1 : 0);
}

const std::string kOpenFailed = "PortTalk driver not installed! Available only API access";
const std::string kInstallFailed = "Error! Can`t install PortTalk driver! Available only API access.";
const std::string kDisabled = "Program disabled. Please, use administrator rights";

// Builds Linux facts with two processors and a fixed release, so only admin rights vary between
// cases.
OsFacts linuxUser(bool admin) {
    OsFacts os;
    os.platform = PlatformId::Linux;
    os.release = "6.1.0-lab";
    os.isAdmin = admin;
    os.processors = 2;
    return os;
}

// The name lambda turns each Outcome's name into the test name, so names must stay unique and
// valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    StartUp, StartUpOutcomes,
    ::testing::Values(
        Outcome{"Windows64",
                windows(PlatformId::WindowsNT, 6, 1, 7601, false, true),
                "",
                false,
                true,
                AccessMode::Api,
                false,
                true,
                false,
                {"[Hint] We recommend 32-bit Windows XP for a best work!",
                 "Warning! Windows 64 bit does not support PIO mode.", "We recommend 32-bit Windows XP to work in PIO"},
                {kOpenFailed, kInstallFailed, "PORTTALK Error. Invalid driver handle"}},
        Outcome{"Windows98",
                windows(PlatformId::Windows9x, 4, 10, 1998),
                "",
                true,
                true,
                AccessMode::Pio,
                false,
                true,
                false,
                {"Windows 2000/XP not detected. API mode disabled.",
                 "[ Hint ] Use Windows 2000/XP to full capacity utilization!"},
                {kOpenFailed}},
        Outcome{"WindowsNT4",
                windows(PlatformId::WindowsNT, 4, 0, 1381),
                "",
                true,
                true,
                AccessMode::Pio,
                true,
                true,
                true,
                {"Windows NT found, possible several function will not work"},
                {}},
        Outcome{"NoRights", linuxUser(false), "", true, true, AccessMode::Pio, false, false, false, {kDisabled}, {}},
        Outcome{"RightsIgnored",
                linuxUser(false),
                "[Setup]\nAdminRightsIgnore=1\n",
                true,
                true,
                AccessMode::Pio,
                true,
                true,
                true,
                {},
                {kDisabled}},
        Outcome{"PortsRefused",
                linuxUser(true),
                "",
                false,
                true,
                AccessMode::Api,
                false,
                true,
                false,
                {"[AllowIO]You must have administrator rights", "PORTTALK Error. Invalid driver handle", kOpenFailed},
                {kInstallFailed}},
        Outcome{"NoPortInstructions",
                linuxUser(true),
                "",
                false,
                false,
                AccessMode::Api,
                false,
                true,
                false,
                {kInstallFailed, "So that this messages did not appear - replace a line in an ini-file:",
                 "[Setup] AutoInstallDriver=0 (1-install driver; 0-don't install)", kOpenFailed},
                {}},
        // Without the install step, ports that are there are simply opened.
        Outcome{"NoInstallStep",
                linuxUser(true),
                "[Setup]\nAutoInstallDriver=0\n",
                true,
                false,
                AccessMode::Pio,
                true,
                true,
                true,
                {},
                {kInstallFailed, kOpenFailed}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without rights the refusal is the very last message, and no command reaches any of the six drive
// positions.
TEST_F(StartUpFixture, WithoutRightsTheLogEndsWithTheRefusalAndNoDriveIsTouched) {
    t.facts.os = linuxUser(false);
    start();
    EXPECT_EQ(t.lastMessage(), kDisabled);
    EXPECT_EQ(commandsOnAllDrives(), 0u);
    EXPECT_FALSE(app.form.commands.GrayPanel.enabled());
    EXPECT_FALSE(app.form.IndTimer.enabled());
}

TEST_F(StartUpFixture, WithoutRightsTheLogAlsoSaysWhatIsMissingAndHowToGetIt) {
    t.facts.os = linuxUser(false);
    // Each missing-rights line must follow the refusal directly and in the given order.
    t.facts.os.missingRights = {"Linux: PIO mode needs port access", "Linux: start it as root"};
    start();
    auto m = t.messages();
    auto at = std::find(m.begin(), m.end(), kDisabled);
    ASSERT_NE(at, m.end());
    // At least two more entries must follow the refusal before at+1 and at+2 are read.
    ASSERT_GE(m.end() - at, 3);
    EXPECT_EQ(*(at + 1), "Linux: PIO mode needs port access");
    EXPECT_EQ(*(at + 2), "Linux: start it as root");
    EXPECT_EQ(commandsOnAllDrives(), 0u);
}

TEST(HostRights, ANormalUserIsToldWhatIsMissing) {
    // An effective uid other than 0 means the test already runs without root, so the host facts of
    // this process are checked directly.
    if (geteuid() != 0) {
        // Run as a normal user: the lines are this process's own.
        auto os = korvane::platform::HostSystemFacts().osFacts();
        EXPECT_FALSE(os.missingRights.empty());
        return;
    }
    // A copy any user can run: the build tree itself may not be open to other users.
    korvane::testsupport::TempDir dir;
    const std::string copy = dir.file("korvane-cli");
    // The command copies the program into a fresh directory, opens the directory and the copy to
    // every user with mode 755, and runs the copy under another user and group id with its groups
    // cleared. If setpriv is absent, the && chain stops before anything is printed, and the
    // trailing true makes the shell succeed whatever happens.
    const std::string out = korvane::testsupport::runShell(
        "(command -v setpriv >/dev/null && cp '" KORVANE_PROGRAM_DIR "korvane-cli' '" + copy + "' && chmod 755 '" +
        dir.path() + "' '" + copy + "' && setpriv --reuid=65534 --regid=65534 --clear-groups '" + copy +
        "' --quiet --ini /nonexistent/krv40.ini --logs /nonexistent/ --host devices 2>&1; true)");
    // Empty output means the program never ran as another user, so the check is skipped rather
    // than failed.
    if (out.empty()) GTEST_SKIP() << "setpriv cannot run the program as another user here";
    EXPECT_NE(out.find("Program disabled. Please, use administrator rights"), std::string::npos) << out;
    EXPECT_NE(out.find("CAP_SYS_RAWIO"), std::string::npos) << out;
    EXPECT_NE(out.find("disk group"), std::string::npos) << out;
}

TEST_F(StartUpFixture, SavedApiModeStartsLikeASwitchToApi) {
    // With these settings the start ends in API mode and restores device 2 into both the edit
    // control and the session.
    settings("[Setup]\nAPI Enable=0\n[API]\nLast API device=2\n");
    start();
    EXPECT_EQ(app.session.accessMode, AccessMode::Api);
    EXPECT_EQ(app.form.header.APIRg.itemIndex(), 0);
    EXPECT_TRUE(app.form.standard.api.ApiList.visible());
    EXPECT_FALSE(app.form.standard.port.PortGrp.visible());
    // More than two rows means the device list was filled during start-up, not only after a later
    // switch.
    EXPECT_GT(app.form.standard.api.ApiList.rowCount(), 2u);
    EXPECT_EQ(app.form.log.ApiNumberEdit.value(), 2);
    EXPECT_EQ(app.session.apiDeviceNumber, 2);
    EXPECT_FALSE(app.form.IndTimer.enabled());
}

TEST_F(StartUpFixture, SavedDeviceThatNoLongerExistsFallsBackToTheHighest) {
    // The single lab has one physical drive, so maxPhysicalDrive is 0 and the saved device 7 is
    // lowered to 0.
    TestApp single("single");
    single.dir.write(shell::AppPaths::kIniName, "[Setup]\nAPI Enable=0\n[API]\nLast API device=7\n");
    single.app->startUp.startUp();
    auto& a = *single.app;
    EXPECT_EQ(a.selection.maxPhysicalDrive, 0);
    EXPECT_EQ(a.form.log.ApiNumberEdit.value(), 0);
    EXPECT_EQ(a.session.apiDeviceNumber, 0);
    ASSERT_GE(a.form.standard.api.ApiList.rowCount(), 1u);
    EXPECT_EQ(a.form.standard.api.ApiList.cell(0, 4), "1");
}

TEST_F(StartUpFixture, LabWithoutDisksListsOneDisconnectedRow) {
    TestApp empty("empty");
    // Show logical=0 keeps logical drives out of the list, so with no disks only the one
    // placeholder row remains.
    empty.dir.write(shell::AppPaths::kIniName, "[Setup]\nAPI Enable=0\n[API]\nShow logical=0\n");
    empty.app->startUp.startUp();
    auto& list = empty.app->form.standard.api.ApiList;
    ASSERT_EQ(list.rowCount(), 1u);
    EXPECT_EQ(list.cell(0, 2), "  -");
    EXPECT_EQ(list.cell(0, 3), "Disconnected drive");
    EXPECT_EQ(list.cell(0, 4), "x");
    // With no real device the number edit cannot go above 0.
    EXPECT_EQ(empty.app->form.log.ApiNumberEdit.max(), 0);
}

TEST(DescribeOperatingSystem, NamesEveryRowOfTheTable) {
    struct Case {
        OsFacts os;
        const char* name;
    } cases[] = {
        {windows(PlatformId::Win32s, 3, 1), "Win32s x32"},
        {windows(PlatformId::Windows9x, 4, 0, 950), "Windows 95 x32"},
        {windows(PlatformId::Windows9x, 4, 10, 1998), "Windows 98 x32"},
        {windows(PlatformId::Windows9x, 4, 90, 3000), "Windows Me x32"},
        {windows(PlatformId::Windows9x, 4, 10, 2222), "Windows x32"},
        {windows(PlatformId::WindowsNT, 3, 51), "Windows NT 3.51 x32"},
        {windows(PlatformId::WindowsNT, 4, 0, 1381, true), "Windows NT 4.0 x32"},
        {windows(PlatformId::WindowsNT, 5, 0), "Windows 2000 x32"},
        {windows(PlatformId::WindowsNT, 5, 1), "Windows XP x32"},
        {windows(PlatformId::WindowsNT, 5, 2, 0, true, true), "Windows Server 2003 x64"},
        {windows(PlatformId::WindowsNT, 6, 0), "Windows Vista x32"},
        {windows(PlatformId::WindowsNT, 6, 0, 0, true), "Windows Server 2008 x32"},
        {windows(PlatformId::WindowsNT, 6, 1), "Windows 7 x32"},
        {windows(PlatformId::WindowsNT, 6, 1, 0, true), "Windows Server 2008 R2 x32"},
        {windows(PlatformId::WindowsNT, 6, 1, 0, true, true), "Windows Server 2008 R2 x64"},
        {windows(PlatformId::WindowsNT, 6, 2, 0, true), "Windows Server 2012 x32"},
        {windows(PlatformId::WindowsNT, 6, 3), "Windows 8.1 x32"},
        {windows(PlatformId::WindowsNT, 6, 3, 0, true), "Windows Server 2012 R2 x32"},
        {windows(PlatformId::WindowsNT, 10, 0, 19045, false, true), "Windows 10 x64"},
        {windows(PlatformId::WindowsNT, 10, 0, 0, true), "Windows Server 2016 x32"},
        {windows(PlatformId::WindowsNT, 11, 0), "Windows x32"},
        {linuxUser(true), "Linux 6.1.0-lab x64"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::StartUp::describeOperatingSystem(c.os), c.name);
}

TEST_F(StartUpFixture, NightStartIsMutedAndClosingStoresSoundOn) {
    settings("[Setup]\nAll Sound=1\n");
    t.facts.dayFraction = 3.0 / 24; // 03:00
    // Sound is on in the ini, but the start at 03:00 unchecks it and marks it as muted for the
    // night.
    start();
    EXPECT_FALSE(app.form.setup.sound.AllSoundChk.checked());
    EXPECT_TRUE(app.startup.soundMutedAtNight);
    app.startUp.onClose();
    app.startUp.onDestroy();
    // After closing and destroying, the ini is reloaded from disk: the saved value is still 1, not
    // the muted state shown during the night.
    shell::IniFile ini;
    ini.load(app.env.paths.iniPath);
    EXPECT_EQ(ini.readString("Setup", "All Sound", ""), "1");
}

TEST_F(StartUpFixture, NightWindowBoundsAreExclusive) {
    // Each value is a fraction of a day: 0.5 is noon and 0.01 is about 00:14. The first two lie a
    // few seconds after 01:00 and 08:00. At all four times the saved sound must stay on.
    for (double at : {0.04167262731481, 0.333371481481481, 0.5, 0.01}) {
        // A new TestApp for each time, so no state from an earlier start carries over.
        TestApp fresh;
        fresh.dir.write(shell::AppPaths::kIniName, "[Setup]\nAll Sound=1\n");
        fresh.facts.dayFraction = at;
        fresh.app->startUp.startUp();
        EXPECT_TRUE(fresh.app->form.setup.sound.AllSoundChk.checked()) << at;
    }
}

TEST_F(StartUpFixture, CloseBreaksAndMakesWaitsReturn) {
    start();
    // The break flag is cleared first, so the next checks prove that onClose itself sets it.
    app.commands.clearBreak();
    ASSERT_FALSE(app.session.breakRequested);
    app.startUp.onClose();
    EXPECT_TRUE(app.session.breakRequested);
    EXPECT_TRUE(app.session.closing);
    // A wait that would run into its time-out returns at once now.
    t.lab->channelAt(0x170)->device(0)->faults.stuckBusy = true;
    uint64_t before = t.clock.nowNs();
    app.pio.waitNotBusy();
    EXPECT_LT(t.clock.nowNs() - before, 1'000'000'000ull);
}

TEST_F(StartUpFixture, GuardsIgnoreRepeatsUntilTheTimerResetsThem) {
    auto& s = app.startUp;
    // enter succeeds only the first time for a guard. The two guards are independent, and firing
    // the reset timer clears both.
    EXPECT_TRUE(s.enter(shell::StartUp::ScanGuard));
    EXPECT_FALSE(s.enter(shell::StartUp::ScanGuard));
    EXPECT_TRUE(s.enter(shell::StartUp::LockGuard));
    app.form.ResetFlagTimer.fire();
    EXPECT_TRUE(s.enter(shell::StartUp::ScanGuard));
    EXPECT_TRUE(s.enter(shell::StartUp::LockGuard));
}

TEST_F(StartUpFixture, SettingsHandlersMirrorAndEnable) {
    start();
    auto& f = app.form;
    // Origin::User changes each control as if the user had clicked it, so its change handler runs.
    f.setup.sound.AllSoundChk.setChecked(false, form::Origin::User);
    // Turning all sound off disables the bell option and mirrors into the sound box on the log
    // page. Turning the log box back on mirrors the other way.
    EXPECT_FALSE(f.setup.sound.BellChk.enabled());
    EXPECT_FALSE(f.log.SoundChk.checked());
    f.log.SoundChk.setChecked(true, form::Origin::User);
    EXPECT_TRUE(f.setup.sound.AllSoundChk.checked());
    EXPECT_TRUE(f.setup.sound.BellChk.enabled());
    f.setup.presets.ShowLogicalChk.setChecked(false, form::Origin::User);
    // With logical drives hidden, the option that ignores floppy drives no longer applies, so it
    // is disabled.
    EXPECT_FALSE(f.setup.presets.IgnoreFddChk.enabled());
    f.setup.presets.RussianChk.setChecked(true, form::Origin::User);
    EXPECT_TRUE(app.startup.russianHelp);
    f.setup.scanOptions.EnaBrkInCyclChk.setChecked(true, form::Origin::User);
    EXPECT_TRUE(app.session.breakLoopsEnabled);
}

TEST_F(StartUpFixture, RussianFlagAnnouncesTheHelp) {
    settings("[Setup]\nRussian=1\n");
    start();
    EXPECT_TRUE(logged("Press F1 to russian help"));
}

TEST_F(StartUpFixture, HelpOpensTheFirstPageThatExists) {
    start();
    auto& help = app.form.help;
    // With neither page present, the document stays empty, but the help window is still shown with
    // its caption.
    app.startUp.showHelp();
    EXPECT_EQ(help.document, "");
    EXPECT_TRUE(help.visible());
    EXPECT_EQ(help.caption(), std::string(shell::StartUp::kCaption) + " Help");
    // dummi.htm is used while it is the only page. Once korhlp.htm exists it is preferred, even
    // though dummi.htm is still there.
    t.dir.write("dummi.htm", "<html></html>");
    app.startUp.showHelp();
    EXPECT_EQ(help.document, t.dir.file("dummi.htm"));
    t.dir.write("korhlp.htm", "<html></html>");
    app.startUp.showHelp();
    EXPECT_EQ(help.document, t.dir.file("korhlp.htm"));
}

TEST_F(StartUpFixture, AnInstalledCopyFindsItsHelpUnderShare) {
    std::filesystem::create_directories(t.dir.file("bin"));
    std::filesystem::create_directories(t.dir.file("share/korvane"));
    t.dir.write("share/korvane/korhlp.htm", "<html></html>");
    // The program directory is bin/, and the help is found under bin/../share/korvane. The
    // expected path keeps the .. unresolved.
    t.facts.programDir = t.dir.file("bin/");
    start();
    app.startUp.showHelp();
    EXPECT_EQ(app.form.help.document, t.dir.file("bin/../share/korvane/korhlp.htm"));
}

} // namespace

namespace {

TEST(HelpPage, InstalledBesideTheProgramAndNamesEveryPage) {
    TestApp t;
    // This uses the real program directory, so it checks the help page that the build places
    // beside the program.
    t.facts.programDir = KORVANE_PROGRAM_DIR;
    t.app->startUp.showHelp();
    ASSERT_EQ(t.app->form.help.document, std::string(KORVANE_PROGRAM_DIR) + "korhlp.htm");
    std::ifstream in(t.app->form.help.document);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The page must name every main page of the window, the safety rules and the command-line
    // program.
    for (const char* word : {"<th>Standard</th>", "<th>Tests</th>", "<th>SMART</th>", "<th>Advanced</th>",
                             "<th>Setup</th>", "<th>API</th>", "<th>PIO</th>", "Safety rules", "korvane-cli"})
        EXPECT_NE(page.find(word), std::string::npos) << word;
}

} // namespace

// A start where the system knows the counter's frequency takes it without waiting and names it;
// the first scan then measures the clock once, and a second one does not again.
TEST_F(StartUpFixture, TheStartTakesTheKnownClockAndTheFirstScanMeasuresIt) {
    t.clock.setKnownCounterMHz(2893.202);
    const uint64_t before = t.clock.nowNs();
    start();
    // With the frequency already known, the start does not spend half a second calibrating the
    // clock.
    EXPECT_LT(t.clock.nowNs() - before, 500'000'000u) << "no half-second calibration at the start";
    const auto m = t.messages();
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& line) {
        // The known 2893.202 MHz is printed with six decimals, as 2893.202000.
        return line.rfind("Starting Korvane", 0) == 0 && line.find(", 2893.202000 MHz, ") != std::string::npos;
    }));
    // Taking the known frequency does not count as a measurement; the flag stays false until a
    // scan runs.
    EXPECT_FALSE(app.clockState.cpuClockCalibrated);
    app.form.setup.scanOptions.AdjustCpuChk.setChecked(false);
    app.form.commands.PasspBtn.click();
    // A passport read and an end LBA of 1000 keep the scan short. The test then waits until both
    // the scan flag and its worker have stopped.
    app.passportReader.refreshLba = false;
    app.form.tests.EndLbaEdit.setText("1000");
    app.form.tests.ScanStartBtn.click();
    t.ui.runUntil([&] { return !app.scan.scanStarted && !app.jobs.running(access::WorkerGate::Worker::Scan); });
    EXPECT_TRUE(app.clockState.cpuClockCalibrated) << "the scan measured the clock";
}
