#!/usr/bin/env bash
# Bytes a frame of the picture's encoders beside other programs', on the
# same eight frames of the animation (the headless run):
#   bench/terminal/image_figures.sh [COLUMNS ROWS CELL_WIDTH CELL_HEIGHT]
# (190 x 64 cells of 7 x 15 pixels unless told): our encoders
# (duskhorizon-image-figures), img2sixel (libsixel-bin) on the sixel image's
# own pixels (as it chooses colours, and as near the frame's own as it goes), an 8-bit PNG of the frame in base64 (ImageMagick's PNG8) for
# the kitty image, and chafa's half blocks at the same cells.
set -euo pipefail
cd "$(dirname "$0")/../.."
columns=${1:-190} rows=${2:-64} width=${3:-7} height=${4:-15}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
build/bin/duskhorizon-image-figures "$folder" "$columns" "$rows" "$width" "$height"
mean() { awk '{ total += $1 } END { printf "%.0f\n", total / NR }'; }
# img2sixel's mean bytes a frame and colours kept, with OPTIONS.
img2sixel_figures() {  # OPTIONS...
    for frame in "$folder"/sixel-*.png; do
        img2sixel "$@" "$frame" >"$folder/frame.six"
        echo "$(wc -c <"$folder/frame.six") $(grep -o '#[0-9]*;2;' "$folder/frame.six" | wc -l)"
    done | awk -v name="img2sixel${*:+ $*}" '{ bytes += $1; colours += $2 }
        END { printf "%s: %.0f bytes a frame, %.0f colours\n", name, bytes / NR, colours / NR }'
}
img2sixel_figures
# As near the frame's own colours as it goes: no dither, its fullest
# quality (it has no way to keep them all: -m quantizes the map too).
img2sixel_figures -d none -q full
for frame in "$folder"/frame-*.png; do convert "$frame" PNG8:- | base64 -w0 | wc -c; done |
    mean | sed 's/^/8-bit PNG (PNG8) in base64: /;s/$/ bytes a frame/'
for colours in full 256 16; do
    for frame in "$folder"/frame-*.png; do
        chafa --size="${columns}x${rows}" --stretch --symbols=vhalf --colors="$colours" \
            --format=symbols --animate=off "$frame" | wc -c
    done | mean | sed "s/^/chafa, half blocks, --colors=$colours: /;s/\$/ bytes a frame/"
done
