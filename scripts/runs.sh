# shellcheck shell=bash
# Sourced by scripts/test, scripts/soak and scripts/damage: what their runs
# side by side share: the seed lists, the copy of a data folder, starting a
# run, and the stop on a signal.

# parse_seeds NAME LIST [open]: the runs LIST names, in SEEDS, one word a run
# ("SEED", or "SEED open" when open is given and the list says SEED:open),
# each run once, in the order first named. LIST holds SEED and FIRST-LAST
# words parted by commas or blanks. A list that names no run, a range whose
# first is above its last, or a seed that is not a decimal from 1 to
# 2147483647 written without leading zeros ends the script: exit 2 and a
# line from NAME saying why.
SEEDS=()
parse_seeds() {
    local name=$1 list=$2 open=${3:-} word seed words
    local -A seen=()
    SEEDS=()
    read -ra words <<<"${list//,/ }"
    for word in "${words[@]}"; do
        if [[ $word =~ ^([^-]+)-([^-]+)$ ]]; then
            local first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
            check_seed "$name" "$first"
            check_seed "$name" "$last"
            if [ "$first" -gt "$last" ]; then
                echo "$name: the range $word runs backwards (its first seed is above its last)" >&2
                exit 2
            fi
            for ((seed = first; seed <= last; seed++)); do add_run "$seed"; done
        elif [ -n "$open" ] && [[ $word =~ ^(.+):open$ ]]; then
            seed=${BASH_REMATCH[1]}
            check_seed "$name" "$seed"
            add_run "$seed open"
        else
            check_seed "$name" "$word"
            add_run "$word"
        fi
    done
    if [ ${#SEEDS[@]} -eq 0 ]; then
        echo "$name: the seed list \"$list\" names no run" >&2
        exit 2
    fi
}
# add_run RUN: RUN appended to SEEDS unless it stands there (parse_seeds'
# own table).
add_run() {
    [ -n "${seen[$1]:-}" ] && return 0
    seen[$1]=1
    SEEDS+=("$1")
}
# check_seed NAME WORD: ends the script (exit 2) unless WORD is a seed. A
# leading zero is refused rather than read: bash arithmetic takes "08" for
# octal, and "3" and "03" would run one seed twice.
check_seed() {
    if ! [[ $2 =~ ^[1-9][0-9]{0,9}$ ]] || [ "$2" -gt 2147483647 ]; then
        echo "$1: not a seed (a decimal from 1 to 2147483647, no leading zero): $2" >&2
        exit 2
    fi
}

# copy_data FROM TO: a copy of the data folder FROM as TO. The runs write
# into their copy (saves, settings, the changed file), so a link (FROM
# itself, or one inside it) is copied as what it points to: cp -r alone
# copies a link as a link and the runs would write through it.
copy_data() {
    cp -rL "$1" "$2"
}

# A TERM, INT or HUP to a script (a CI cancel, Ctrl-C: the whole process
# group gets it) ends the script only after every program it started has
# ended, so that its EXIT trap can remove the folders they write in. Each
# shell of a script (the script, and each run it starts with start_run)
# traps the signals with stop_on_signals and runs its programs with
# run_child, in the background and waited for, as a trap waits for a
# command in the foreground to end. The trap sends TERM to the shell's
# children (a run started in the background ignores INT), waits for them
# and exits.
stop_on_signals() {
    trap 'stop_children 143' TERM
    trap 'stop_children 130' INT
    trap 'stop_children 129' HUP
}
stop_children() {
    trap '' TERM INT HUP
    local pids
    pids=$(jobs -p)
    # shellcheck disable=SC2086
    if [ -n "$pids" ]; then kill -s TERM $pids 2>/dev/null || true; fi
    wait
    exit "$1"
}
# run_child COMMAND...: COMMAND run as a child of this shell and waited for;
# its exit code.
run_child() {
    local rc=0
    "$@" &
    wait $! || rc=$?
    return $rc
}
# in_dir DIR COMMAND...: COMMAND run in DIR in place of this shell (for
# run_child, whose child is then the program itself).
in_dir() {
    cd "$1" || exit 1
    shift
    exec "$@"
}

# start_run FILE COMMAND...: COMMAND in the background, its output in FILE,
# once fewer than JOBS runs are running; FILE is appended to RUN_FILES, in
# the order the runs were started, for gather_results.
RUN_FILES=()
start_run() {
    local file=$1
    shift
    while [ "$(jobs -rp | wc -l)" -ge "${JOBS:-4}" ]; do wait -n || true; done
    RUN_FILES+=("$file")
    (
        stop_on_signals
        "$@" >"$file" 2>&1
    ) &
}
