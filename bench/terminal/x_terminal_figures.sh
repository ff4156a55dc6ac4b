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
. bench/terminal/x_terminal.sh
cleanup() {
    end_x_terminal
    rm -rf "$folder"
}
trap cleanup EXIT
claim=""
[ "${CLAIM:-}" = 1 ] && claim="stty cols 65535 rows 65535;"
run="$claim env -u DISPLAY /usr/bin/time -f '%U %S' -o $folder/cpu $program $folder/figures; sleep 60"
case $terminal in
    kitty | xterm | vt340) start_x_terminal "$folder" "$terminal" "$run" ;;
    *) echo "usage: $0 kitty|xterm|vt340 [FIGURES-PROGRAM]" >&2; exit 2 ;;
esac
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
