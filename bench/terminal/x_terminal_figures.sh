#!/usr/bin/env bash
# Runs duskhorizon-terminal-figures in a terminal on an Xvfb of its own,
# presses a key after five seconds of animation, prints the figures, the
# time from the key to the end and the program's CPU time:
#
#   bench/terminal/x_terminal_figures.sh TERMINAL [FIGURES-PROGRAM]
#
# TERMINAL: kitty (960 x 600 pixels), xterm (160 x 45 cells, 7 x 15
# pixels), vt340 (the same xterm as a VT340: sixel images). With CLAIM=1
# in front, the pty claims 65535 x 65535 cells (stty) before the program
# starts, as a terminal that lies about its size would. Another build's
# figures program may be named, to set two builds side by side.
set -euo pipefail
cd "$(dirname "$0")/../.."
terminal=$1
program=$(realpath "${2:-build/bin/duskhorizon-terminal-figures}")
folder=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$folder"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$folder/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$folder/display")
claim=""
[ "${CLAIM:-}" = 1 ] && claim="stty cols 65535 rows 65535;"
run="$claim env -u DISPLAY /usr/bin/time -f '%U %S' -o $folder/cpu $program $folder/figures; sleep 60"
case $terminal in
    kitty) LIBGL_ALWAYS_SOFTWARE=1 kitty -o linux_display_server=x11 -o initial_window_width=960 \
               -o initial_window_height=600 sh -c "$run" >/dev/null 2>&1 & ;;
    xterm) xterm -geometry 160x45 -fa Monospace -fs 9 -e sh -c "$run" & ;;
    vt340) xterm -ti vt340 -geometry 160x45 -fa Monospace -fs 9 -e sh -c "$run" & ;;
    *) echo "usage: $0 kitty|xterm|vt340 [FIGURES-PROGRAM]" >&2; exit 2 ;;
esac
pids+=($!)
window=""
for _ in $(seq 100); do
    window=$(xdotool search --pid "${pids[1]}" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
done
sleep 5
xdotool windowfocus "$window" 2>/dev/null || true
start=$(date +%s.%N)
xdotool key a
for _ in $(seq 300); do [ -s "$folder/figures" ] && break; sleep 0.05; done
end=$(date +%s.%N)
cat "$folder/figures"
echo "key to end: $(echo "$end - $start" | bc) s"
for _ in $(seq 50); do [ -s "$folder/cpu" ] && break; sleep 0.1; done
echo "CPU (user, system): $(cat "$folder/cpu" 2>/dev/null) s"
