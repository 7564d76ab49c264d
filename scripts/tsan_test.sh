#!/bin/sh
# The suites whose tests start worker threads (scan, seek, self-tests, security erase, the job
# runner, the command line, the random walk), built with ThreadSanitizer in BUILD, two at a time.
# Any race report fails the run: the sanitizer stops the program at its first one.
# Left out: three tests that drive the same paths many times over (every order and mode, every
# fault during a treatment); the unit run has them, and under the sanitizer each takes minutes.
# The random walk takes three seeds of its long run, shorter.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
export TSAN_OPTIONS="suppressions=$src/cmake/tsan.supp halt_on_error=1 second_deadlock_stack=1"
export KORVANE_WALK_FIRST=1 KORVANE_WALK_SEEDS=3 KORVANE_WALK_STEPS=200
heavy=ScanControl.AWriteScanWritesExactlyTheConfirmedRangeInEveryOrderAndMode
heavy=$heavy:ScanControl.AWritingLoopRepeatsItsConfirmedRangeWhateverTheFieldsSay
heavy=$heavy:Defects.LabFaultsDuringATreatmentGiveTheirLinesAndTheScanGoesOn
# The longest first, so the two lanes end together.
printf '%s\n' "drivetests_tests --gtest_filter=-$heavy" "access_tests" "cli_tests" \
    "random_walk_tests --gtest_filter=RandomWalkLong.*" "info_tests" "maintenance_tests" "form_tests" |
    xargs -P 2 -I{} sh -c '
        set -f; suite=${1%% *}
        if (cd "$0/test" && ./$1) >"$0/tsan-$suite.log" 2>&1; then
            echo "tsan: $suite clean"
        else
            echo "tsan: $suite FAILED (the end of $0/tsan-$suite.log follows)"
            grep -m1 -A40 "WARNING: ThreadSanitizer" "$0/tsan-$suite.log" || tail -n 40 "$0/tsan-$suite.log"
            exit 1
        fi' "$build" {}
