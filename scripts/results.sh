# shellcheck shell=bash
# Sourced by scripts/test, scripts/soak and scripts/damage: the gathering of
# the result files that runs side by side leave, one file a run.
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
