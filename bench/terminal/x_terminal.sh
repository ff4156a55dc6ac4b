# Sourced by the figures scripts: a terminal on an Xvfb of its own.
#
#   start_x_terminal FOLDER TERMINAL COMMAND
#
# TERMINAL: kitty (960 x 600 pixels), xterm (160 x 45 cells, 7 x 15
# pixels), vt340 (the same xterm as a VT340: sixel images). Starts the
# Xvfb and the terminal running COMMAND (through sh -c), exports DISPLAY,
# adds both to the array `pids` (ended by end_x_terminal) and sets
# `window` to the terminal's window, focused.
start_x_terminal() {
    local folder=$1 terminal=$2 command=$3
    Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$folder/display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$folder/display")
    case $terminal in
        kitty) LIBGL_ALWAYS_SOFTWARE=1 kitty -o linux_display_server=x11 -o initial_window_width=960 \
                   -o initial_window_height=600 sh -c "$command" >/dev/null 2>&1 & ;;
        xterm) xterm -geometry 160x45 -fa Monospace -fs 9 -e sh -c "$command" & ;;
        vt340) xterm -ti vt340 -geometry 160x45 -fa Monospace -fs 9 -e sh -c "$command" & ;;
        *) echo "unknown terminal $terminal: kitty, xterm or vt340" >&2; return 2 ;;
    esac
    pids+=($!)
    local terminal_pid=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --pid "$terminal_pid" 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
    done
    xdotool windowfocus "$window" 2>/dev/null || true
}

end_x_terminal() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
