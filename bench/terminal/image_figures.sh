#!/usr/bin/env bash
# Bytes a frame of the picture's encoders beside other programs', on the
# same eight frames of the animation (the headless run):
#   bench/terminal/image_figures.sh [COLUMNS ROWS CELL_WIDTH CELL_HEIGHT]
# (190 x 64 cells of 7 x 15 pixels unless told): our encoders
# (duskhorizon-image-figures), img2sixel (libsixel-bin) on the sixel image's
# own pixels, an 8-bit PNG of the frame in base64 (ImageMagick's PNG8) for
# the kitty image, and chafa's half blocks at the same cells.
set -euo pipefail
cd "$(dirname "$0")/../.."
columns=${1:-190} rows=${2:-64} width=${3:-7} height=${4:-15}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
build/bin/duskhorizon-image-figures "$folder" "$columns" "$rows" "$width" "$height"
mean() { awk '{ total += $1 } END { printf "%.0f\n", total / NR }'; }
for frame in "$folder"/sixel-*.png; do img2sixel "$frame" | wc -c; done |
    mean | sed 's/^/img2sixel: /;s/$/ bytes a frame/'
for frame in "$folder"/frame-*.png; do convert "$frame" PNG8:- | base64 -w0 | wc -c; done |
    mean | sed 's/^/8-bit PNG (PNG8) in base64: /;s/$/ bytes a frame/'
for colours in full 256 16; do
    for frame in "$folder"/frame-*.png; do
        chafa --size="${columns}x${rows}" --stretch --symbols=vhalf --colors="$colours" \
            --format=symbols --animate=off "$frame" | wc -c
    done | mean | sed "s/^/chafa, half blocks, --colors=$colours: /;s/\$/ bytes a frame/"
done
