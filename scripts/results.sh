# shellcheck shell=bash
# Sourced by scripts/test, scripts/soak and scripts/damage: the result lines
# of runs side by side (one file a run) and their gathering; the test
# programs' and fuzz targets' runs of scripts/test (which need
# scripts/runs.sh too).
#
# gather_results RESULT FAILED FILE...: prints every file in turn; a file
# with no line matching the extended pattern RESULT (a run killed, or one
# whose output never reached its file), or no file at all, gets a line
# saying so. The status is 1 when a file lacks its result line or has a
# line matching FAILED.
gather_results() {
    local result=$1 failed=$2 status=0 f
    shift 2
    for f in "$@"; do
        if [ ! -e "$f" ]; then
            echo "$(basename "$f" .txt): FAIL: no result file (the run left none)"
            status=1
            continue
        fi
        cat "$f"
        if ! grep -qE "$result" "$f"; then
            echo "$(basename "$f" .txt): FAIL: no result line (the run printed none)"
            status=1
        elif grep -qE "$failed" "$f"; then
            status=1
        fi
    done
    return $status
}

# The result lines of whole_one and fuzz_one, and of their failures.
WHOLE_RESULT="^test program " WHOLE_FAILED="^test program .* failed"
FUZZ_RESULT="^fuzz target [^ ]+( failed)?:" FUZZ_FAILED="^fuzz target .* failed:"

# whole_one PROGRAM DIR: the test program run whole, as one process, in the
# fresh folder DIR (its TMPDIR too, removed after); prints one line, or the
# failure's lines. A test that leans on what an earlier test of the process
# left behind fails here, where ctest, running each test alone, passes it.
# The time limit's own process group holds the program's children (the
# whole-program tests start the games), so a limit or a stop ends them too.
whole_one() {
    local t=$1 dir=$2 rc=0 name
    name=$(basename "$t")
    mkdir -p "$dir"
    TMPDIR=$dir run_child in_dir "$dir" timeout -k 10 300 "$t" >"$dir/log.txt" 2>&1 || rc=$?
    if [ $rc -eq 124 ]; then
        echo "test program $name failed: timed out after 300 s in:"; grep "^\[ RUN" "$dir/log.txt" | tail -1
    elif [ $rc -ne 0 ]; then
        echo "test program $name failed (exit $rc):"; grep "^\[  FAILED  \].*ms)$" "$dir/log.txt" || tail -20 "$dir/log.txt"
    elif ! grep -q "^\[  PASSED  \]" "$dir/log.txt"; then
        # A program that ends early with exit 0 (an _Exit, a main of its
        # own) has run no test to its end.
        echo "test program $name failed: exit 0 without gtest's \"[  PASSED  ]\" line:"; tail -20 "$dir/log.txt"
    elif grep -q "^\[  SKIPPED \] ForceFeedback3d\..*ms)$" "$dir/log.txt"; then
        # These load and unload the force-feedback library themselves: a
        # skip means the process kept one from an earlier test.
        echo "test program $name failed: it skipped"; grep "^\[  SKIPPED \] ForceFeedback3d\..*ms)$" "$dir/log.txt"
    elif compgen -G "$dir/zef-*" >/dev/null; then
        # Each test removes the folders it made (a copy of the sample data
        # is 18 MB): what is left fills the disk run after run.
        echo "test program $name failed: it left $(find "$dir" -maxdepth 1 -name 'zef-*' | wc -l) temporary folders"
    else
        echo "test program $name: $(grep "^\[  PASSED  \]" "$dir/log.txt")"
    fi
    rm -rf "$dir"
}

# whole_programs FOLDER SCRATCH: every test program test_* of FOLDER run
# whole by whole_one side by side (JOBS at a time) in folders of SCRATCH,
# then their lines in order; the status is 1 on any failure.
whole_programs() {
    local t name
    RUN_FILES=()
    for t in "$1"/test_*; do
        [ -f "$t" ] && [ -x "$t" ] || continue
        name=$(basename "$t")
        start_run "$2/$name.txt" whole_one "$t" "$2/$name"
    done
    wait || true
    gather_results "$WHOLE_RESULT" "$WHOLE_FAILED" "${RUN_FILES[@]}"
}

# fuzz_one TARGET SEEDS DIR: a few seconds of the target from its seed corpus
# (the folder SEEDS) with the fresh folder DIR as its corpus (removed
# after); prints one line, or the failure's last lines.
fuzz_one() {
    local f=$1 seeds=$2 dir=$3 rc=0 name
    name=$(basename "$f")
    mkdir -p "$dir/corpus"
    if [ ! -d "$seeds" ]; then
        echo "fuzz target $name has no seed corpus in tools/mkseeds.cpp"
        seeds=
    fi
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_leaks=0 run_child "$f" -max_total_time=5 -rss_limit_mb=2048 "$dir/corpus" $seeds >"$dir/log.txt" 2>&1 || rc=$?
    if [ $rc -ne 0 ]; then
        echo "fuzz target $name failed:"; tail -40 "$dir/log.txt"
    elif ! grep -qE "^Done [0-9]+ runs" "$dir/log.txt"; then
        # libFuzzer ends every run it finishes with this line.
        echo "fuzz target $name failed: exit 0 without libFuzzer's \"Done N runs\" line:"; tail -20 "$dir/log.txt"
    else
        echo "fuzz target $name: $(grep -E "^Done [0-9]+ runs" "$dir/log.txt" | tail -1)"
    fi
    rm -rf "$dir"
}
