/*
 * Checks how a time-class display turns class limits into limit labels, sorts block times into six
 * classes, keeps per-class counts and writes log lines only for the slow classes whose boxes are
 * checked. The fixture gives each test a fresh app, its tests page and an empty scan state, and
 * binds the display to all three. Results are read back from page captions, from the shared state
 * and from the app's log.
 */
#include "support/TestApp.h"
#include "drivetests/TimeClassDisplay.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {
struct Display : ::testing::Test {
    testsupport::TestApp t;
    form::TestsPage& page = t.app->form.tests;
    tests::ScanState state;
    // Members are built in the order they are declared, so the display has to stay below `page`
    // and `state`: it keeps references to both.
    tests::TimeClassDisplay display{page, state, t.app->logger()};
};
} // namespace

TEST_F(Display, LimitsShowAsTheLabelsSayAndADirectionChangeShowsItsLastLabelFirst) {
    // Polling with factor 1 gives limits 50..6000 at 10 units a millisecond, so the labels show
    // 5..600 ms.
    display.applyLimits(tests::computeClassLimits(1, 5, tests::TimingPath::PioPolling, 5));
    EXPECT_EQ(page.scTim5.caption(), "5");
    EXPECT_EQ(page.scTim20.caption(), "20");
    EXPECT_EQ(page.scTim50.caption(), "50");
    EXPECT_EQ(page.scTim200.caption(), "200");
    EXPECT_EQ(page.scTim600.caption(), "600");
    // Butterfly doubles the direction factor: the last label becomes 1200 ms, shown as "1.2s".
    display.directionChanged(tests::ScanDirection::Butterfly);
    EXPECT_EQ(state.directionFactor, 2);
    EXPECT_EQ(page.scTim600.caption(), "1.2s");
    // API limits with factor 2 are 10..1200 at 1 unit a millisecond. The labels land on the same
    // milliseconds as before: 400 and "1.2s".
    display.applyLimits(tests::computeClassLimits(state.directionFactor, 5, tests::TimingPath::Api, 5));
    EXPECT_EQ(page.scTim600.caption(), "1.2s");
    EXPECT_EQ(page.scTim200.caption(), "400");
}

TEST_F(Display, EachClassCountsAndOnlyTheCheckedSlowClassesAreLogged) {
    // At 10 units a millisecond, 300 is 30 ms (class 3), 1500 is 150 ms and 70000 is 7000 ms.
    display.applyLimits(tests::computeClassLimits(1, 5, tests::TimingPath::PioPolling, 5)); // 10 units a ms
    page.ErLogBx50.setChecked(true);
    struct Case {
        uint64_t time;
        int cls;
        const char* line; // nullptr: no line
    };
    const Case cases[] = {{10, 1, nullptr},
                          {100, 2, nullptr},
                          {300, 3, "Block start at 4096 = 30 ms"},
                          {1500, 4, nullptr}, // its box is unchecked
                          {3000, 5, "Warning! Block start at 4096 = 300 ms"},
                          {70000, 6, "Warning! Block start at 4096 = 7000 ms"}};
    for (const auto& c : cases) {
        size_t before = t.messages().size();
        EXPECT_EQ(display.classify(4096, c.time), c.cls) << c.time;
        // The state's cell code is the class number as a digit.
        EXPECT_EQ(state.cellCode, char('0' + c.cls));
        if (c.line)
            EXPECT_EQ(t.lastMessage(), c.line);
        else
            EXPECT_EQ(t.messages().size(), before) << c.time;
    }
    display.showCounts();
    EXPECT_EQ(page.Tim1Lab.caption(), "1");
    EXPECT_EQ(page.Tim6Lab.caption(), "1");
    EXPECT_EQ(state.warningCount, 3u);
    // With `defectoscope` set, the block is still counted (Tim6Lab goes to 2) but no line is
    // logged.
    state.defectoscope = true; // the survey writes its own lines
    size_t before = t.messages().size();
    display.classify(4096, 70000);
    display.showCounts();
    EXPECT_EQ(t.messages().size(), before);
    EXPECT_EQ(page.Tim6Lab.caption(), "2");
    // Resetting clears both the label and the count in the state.
    display.resetCounters();
    EXPECT_EQ(page.Tim6Lab.caption(), "0");
    EXPECT_EQ(state.classCounts[5], 0u);
}
