#!/usr/bin/env bash
# Runs duskhorizon-terminal-figures in a tmux pane of 160 x 60 cells (no
# display), presses a key after five seconds of animation, prints the figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
figures=$(mktemp)
socket="duskhorizon-figures-$$"
tmux -L "$socket" -f /dev/null new-session -d -s figures -x 160 -y 60 \
    "env -u DISPLAY -u WAYLAND_DISPLAY ${COLORTERM:+COLORTERM=$COLORTERM} build/bin/duskhorizon-terminal-figures $figures; sleep 60"
sleep 5
tmux -L "$socket" send-keys -t figures a
for _ in $(seq 100); do
    [ -s "$figures" ] && break
    sleep 0.1
done
tmux -L "$socket" kill-server
cat "$figures"
rm -f "$figures"
