#!/usr/bin/env bash
# The frames a second the Windows build's window shows under Wine, side by
# side with the native window's in the same run, each for SECONDS (10) on
# an Xvfb of this script's own (1280 x 1024, no window manager), Wine in a
# prefix of its own. After tools/dev.sh windows-test (or dev.sh windows with
# a native build of the benchmarks).
#
#   bench/windows/wine_figures.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
rate=build/bin/duskhorizon-window-frame-rate
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=:$(cat "$work/display") WINEPREFIX=$work/prefix WINEDEBUG=-all
program=
end() {
    [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null || true
    wineserver --kill 2>/dev/null || true
    kill "$xvfb"
    rm -rf "$work"
}
trap end EXIT
wineboot --init >/dev/null 2>&1
wineserver --wait

measure() {  # NAME COMMAND...
    local name=$1
    shift
    "$@" </dev/null >/dev/null 2>&1 &
    program=$!
    echo "$name: $("$rate" "Dusk Horizon" "$seconds")"
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=
}
measure "Windows build under Wine" wine build-windows/bin/duskhorizon.exe
measure "native window (SDL)" build/bin/duskhorizon
