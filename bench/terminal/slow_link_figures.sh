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
# COLORTERM passes through (COLORTERM=truecolor for 24-bit colour). Another
# build's program may be named, to set two builds side by side.
set -euo pipefail
cd "$(dirname "$0")/../.."
rate=$1
program=$(realpath "${2:-build/bin/duskhorizon}")
relay=$(realpath build/bin/duskhorizon-slow-link)
report=$(mktemp)
rm -f "$report"
# The server's socket in a folder of its own, removed after: tmux leaves
# its socket file behind when its server is killed.
socket_folder=$(mktemp -d)
socket=$socket_folder/tmux
tmux -S "$socket" -f /dev/null new-session -d -s link -x 160 -y 60 \
    "env -u DISPLAY -u WAYLAND_DISPLAY ${COLORTERM:+COLORTERM=$COLORTERM} $relay $rate $report $program; sleep 60"
sleep 5
tmux -S "$socket" send-keys -t link a
for _ in $(seq 600); do
    [ -s "$report" ] && break
    sleep 0.1
done
tmux -S "$socket" kill-server
rm -rf "$socket_folder"
cat "$report"
rm -f "$report"
