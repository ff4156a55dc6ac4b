#!/usr/bin/env bash
# What a shell would read after the bare terminal's run, over far and slow
# links: the real program behind duskhorizon-slow-link in tmux panes of
# 160 x 60 cells (no display), each trial a link (answers late, a rate, a
# stall) and an ending (a key, Ctrl+C, SIGTERM), each
# ROUNDS times. Prints each trial's bytes read by the shell and a total of
# the runs that left it any.
#
#   bench/terminal/shell_read_trials.sh [ROUNDS] [PROGRAM]
#
# Another build's program may be named, to set two builds side by side.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
program=$(realpath "${2:-build/bin/duskhorizon}")
relay=$(realpath build/bin/duskhorizon-slow-link)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# NAME|RATE|OPTIONS
trials=(
    "answers 0.4 s late, a key|10000000|--answers-late 0.4 --end key 0.5"
    "answers 1 s late, Ctrl+C|10000000|--answers-late 1 --end int 0.5"
    "answers 3 s late, SIGTERM|10000000|--answers-late 3 --end term 0.5"
    "answers 3 s late, a key|10000000|--answers-late 3 --end key 0.3"
    "30 KB/s, a key|30000|--end key 4"
    "30 KB/s, SIGTERM|30000|--end term 3"
    "300 KB/s, a 5 s stall, a key in it|300000|--stall 2 5 --end key 3"
    "300 KB/s, a 5 s stall, Ctrl+C in it|300000|--stall 2 5 --end int 2.5"
)
run_trial() {  # INDEX ROUND
    local index=$1 round=$2 name rate options
    IFS='|' read -r name rate options <<<"${trials[$index]}"
    local report="$work/$index-$round" socket="duskhorizon-shell-read-$$-$index-$round"
    # shellcheck disable=SC2086
    tmux -L "$socket" -f /dev/null new-session -d -s trial -x 160 -y 60 \
        "env -u DISPLAY -u WAYLAND_DISPLAY $relay $options $rate $report $program; sleep 60"
    for _ in $(seq 900); do
        [ -s "$report" ] && break
        sleep 0.1
    done
    tmux -L "$socket" kill-server 2>/dev/null || true
    local read
    read=$(awk '$1 == "shell-read" { print $2 }' "$report" 2>/dev/null || echo "none")
    echo "$name|${read:-none}" >"$report.result"
}
for round in $(seq "$rounds"); do
    for index in "${!trials[@]}"; do
        run_trial "$index" "$round" &
    done
    wait
done
leaked=0
runs=0
for index in "${!trials[@]}"; do
    line=""
    for round in $(seq "$rounds"); do
        IFS='|' read -r name read <"$work/$index-$round.result"
        line+=" $read"
        runs=$((runs + 1))
        [ "$read" = "0" ] || leaked=$((leaked + 1))
    done
    printf '%-40s shell read:%s\n' "${trials[$index]%%|*}" "$line"
done
echo "runs that left the shell something: $leaked of $runs"
