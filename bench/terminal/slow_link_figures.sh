#!/usr/bin/env bash
# The bare terminal over a slow link: the real program behind
# duskhorizon-slow-link in a tmux pane of 160 x 60 cells (no display), a key
# after five seconds of animation, then the relay's report: the program's end
# to the last byte on the screen, the key to its first frame on the screen,
# the frames a second on the screen, the most frames and bytes queued, the
# bytes the terminal sent after the end (which a shell behind sshd reads).
#
#   bench/terminal/slow_link_figures.sh BYTES-PER-SECOND [PROGRAM]
#
# COLORTERM passes through (COLORTERM=truecolor for 24-bit colour). With
# TERMINAL=vt340 (XTerm as a VT340: sixel images) or TERMINAL=kitty in front,
# the relay runs in that terminal on an Xvfb of its own instead
# (x_terminal.sh), and the report adds the key to the program's end. Another
# build's program may be named, to set two builds side by side.
set -euo pipefail
cd "$(dirname "$0")/../.."
rate=$1
program=$(realpath "${2:-build/bin/duskhorizon}")
relay=$(realpath build/bin/duskhorizon-slow-link)
folder=$(mktemp -d)
report=$folder/report
run="env -u DISPLAY -u WAYLAND_DISPLAY ${COLORTERM:+COLORTERM=$COLORTERM} $relay $rate $report $program; sleep 60"
pids=()
. bench/terminal/x_terminal.sh
cleanup() {
    end_x_terminal
    # tmux leaves its socket file behind when its server is killed.
    [ -S "$folder/tmux" ] && tmux -S "$folder/tmux" kill-server 2>/dev/null
    rm -rf "$folder"
}
trap cleanup EXIT
case ${TERMINAL:-tmux} in
    tmux)
        tmux -S "$folder/tmux" -f /dev/null new-session -d -s link -x 160 -y 60 "$run"
        sleep 5
        tmux -S "$folder/tmux" send-keys -t link a ;;
    *)
        start_x_terminal "$folder" "$TERMINAL" "$run"
        sleep 5
        xdotool windowfocus "$window" 2>/dev/null || true
        xdotool key a ;;
esac
for _ in $(seq 600); do
    [ -s "$report" ] && break
    sleep 0.1
done
cat "$report"
