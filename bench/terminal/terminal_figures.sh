#!/usr/bin/env bash
# Runs duskhorizon-terminal-figures in a tmux pane of 160 x 60 cells (no
# display), presses a key after five seconds of animation, prints the figures.
# Another build's figures program may be named, to set two builds side by
# side on the same machine:
#
#   bench/terminal/terminal_figures.sh [FIGURES-PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$(realpath "${1:-build/bin/duskhorizon-terminal-figures}")
figures=$(mktemp)
# The server's socket in a folder of its own, removed after: tmux leaves
# its socket file behind when its server is killed.
socket_folder=$(mktemp -d)
socket=$socket_folder/tmux
tmux -S "$socket" -f /dev/null new-session -d -s figures -x 160 -y 60 \
    "env -u DISPLAY -u WAYLAND_DISPLAY ${COLORTERM:+COLORTERM=$COLORTERM} $program $figures; sleep 60"
sleep 5
tmux -S "$socket" send-keys -t figures a
for _ in $(seq 100); do
    [ -s "$figures" ] && break
    sleep 0.1
done
tmux -S "$socket" kill-server
rm -rf "$socket_folder"
cat "$figures"
rm -f "$figures"
