/*
 * Checks the counter frequency helpers: turning the kernel's kilohertz text into megahertz,
 * keeping a measured figure in a file tagged with a boot identifier so that it is reused only for
 * that boot, and choosing the cache file under XDG_CACHE_HOME only when that folder belongs to the
 * running user.
 */
#include "platform/host/CounterFrequency.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "support/TestApp.h"

using namespace korvane::platform;

TEST(CounterFrequency, TheKernelsFigureIsAPositiveWholeNumberOfKilohertz) {
    struct Case {
        const char* text;
        std::optional<double> mhz;
    };
    // Only digits, with at most a trailing newline, are accepted: 2893202 kHz divided by 1000
    // gives 2893.202 MHz, while zero, empty text, letters or a trailing unit give no figure.
    const Case cases[] = {{"2893202\n", 2893.202}, {"3000000", 3000.0}, {"0\n", std::nullopt},
                          {"", std::nullopt},      {"abc", std::nullopt}, {"2893202 kHz", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(counterMHzFromKhzText(c.text), c.mhz) << c.text;
}

TEST(CounterFrequency, AKeptFigureHoldsForTheBootThatMeasuredIt) {
    korvane::testsupport::TempDir dir;
    const std::string file = dir.file("cache/korvane/counter-mhz");
    EXPECT_EQ(readKeptCounterMHz(file, "boot-1"), std::nullopt) << "nothing kept yet";
    ASSERT_TRUE(keepCounterMHz(file, "boot-1", 2893.2024));
    EXPECT_NEAR(readKeptCounterMHz(file, "boot-1").value_or(0), 2893.2024, 1e-6);
    EXPECT_EQ(readKeptCounterMHz(file, "boot-2"), std::nullopt) << "another boot measures again";
    EXPECT_EQ(readKeptCounterMHz(file, ""), std::nullopt);
    // The file is rewritten by hand with a negative figure for the same boot, so a stored value is
    // checked again when it is read, not only when it is kept.
    dir.write("cache/korvane/counter-mhz", "boot-1 -5\n");
    EXPECT_EQ(readKeptCounterMHz(file, "boot-1"), std::nullopt);
    // A file under /proc cannot be created, so keeping reports false.
    EXPECT_FALSE(keepCounterMHz("/proc/korvane/counter-mhz", "boot-1", 1.0));
}

// The figure is kept in the running user's own cache folder, never in one that belongs to
// someone else (a root run through sudo keeps the user's HOME).
TEST(CounterFrequency, TheFigureIsKeptOnlyInTheRunningUsersOwnFolder) {
    korvane::testsupport::TempDir own, other;
    std::string foreign = "/";
    // As root, the second folder is handed to another user and group id; for any other user, "/"
    // already belongs to someone else.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(other.path().c_str(), 65534, 65534), 0);
        foreign = other.path();
    }
    const char* savedCache = std::getenv("XDG_CACHE_HOME");
    const std::string restore = savedCache ? savedCache : "";
    std::string ownPath = own.path();
    // A trailing slash is trimmed so the expected path has no doubled slash.
    if (ownPath.back() == '/') ownPath.pop_back();
    ::setenv("XDG_CACHE_HOME", ownPath.c_str(), 1);
    EXPECT_EQ(keptCounterFile(), ownPath + "/korvane/counter-mhz");
    ::setenv("XDG_CACHE_HOME", foreign.c_str(), 1);
    EXPECT_EQ(keptCounterFile(), "") << foreign;
    // The variable is restored, or removed if it was unset, so later tests see the environment
    // unchanged.
    if (savedCache) ::setenv("XDG_CACHE_HOME", restore.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}
