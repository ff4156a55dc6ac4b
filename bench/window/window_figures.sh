#!/usr/bin/env bash
# The window's ways to frames side by side in one run, on X11 (an Xvfb of
# its own, 1280 x 1024, no window manager) and on Wayland (weston's desktop
# shell nested in that Xvfb, 1200 x 900, Mesa's software GL): each way run
# ROUNDS times (3), in turns, so that the machine's load falls on all alike.
# Prints each run's CPU per shown frame, peak memory and time from start to
# the first frame shown, then their medians, the CPU beside the X11 window
# surface's.
#
#   bench/window/window_figures.sh [ROUNDS [FIGURES-PROGRAM]]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
program=$(realpath "${2:-build/bin/duskhorizon-window-figures}")
work=$(mktemp -d)
xvfb= weston=
finish() {
    [ -n "$weston" ] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
mkdir -m 700 "$work/runtime"
DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime weston --backend=x11-backend.so \
    --socket=figures --width=1200 --height=900 --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do [ -S "$work/runtime/figures" ] && break; sleep 0.1; done

ways=("x11 surface" "x11 texture" "wayland texture" "wayland sdl-texture")
run() {  # DESKTOP WAY: prints the CPU per shown frame (ms), peak memory (MB), first frame (ms)
    local out
    if [ "$1" = x11 ]; then
        out=$(env -u WAYLAND_DISPLAY DISPLAY="$display" "$program" "$2" </dev/null 2>&1)
    else
        out=$(env -u DISPLAY WAYLAND_DISPLAY=figures XDG_RUNTIME_DIR="$work/runtime" \
                  "$program" "$2" </dev/null 2>&1)
    fi
    echo "$(sed -n 's/^CPU per shown frame: \([0-9.]*\) ms.*/\1/p' <<<"$out")" \
        "$(sed -n 's/^peak memory: \([0-9.]*\) MB/\1/p' <<<"$out")" \
        "$(sed -n 's/^start to first frame shown: \([0-9.]*\) ms/\1/p' <<<"$out")"
}
for round in $(seq "$rounds"); do
    for way in "${ways[@]}"; do
        # shellcheck disable=SC2086
        figures=$(run $way)
        echo "$way $figures" >>"$work/runs"
        # shellcheck disable=SC2086
        printf 'round %s: %-20s %s ms a frame, %s MB, first frame at %s ms\n' "$round" "$way" \
            $figures
    done
done

median() {  # DESKTOP WAY FIELD (3 CPU, 4 memory, 5 first frame)
    grep "^$1 $2 " "$work/runs" | awk -v f="$3" '{print $f}' | sort -g |
        awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}
reference=$(median x11 surface 3)
echo "medians: CPU per shown frame (and beside the X11 window surface's), peak memory, first frame"
for way in "${ways[@]}"; do
    # shellcheck disable=SC2086
    awk -v w="$way" -v c="$(median $way 3)" -v r="$reference" -v m="$(median $way 4)" \
        -v f="$(median $way 5)" \
        'BEGIN {printf "  %-20s %7.3f ms  %5.1f x  %6.1f MB  %6.1f ms\n", w, c, c / r, m, f}'
done
