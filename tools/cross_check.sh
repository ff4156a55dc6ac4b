#!/usr/bin/env bash
# Compiles every source file of the tree but the SDL ones, the web machine
# (Emscripten's) and the Windows machine (the Win32 API's) for aarch64 with
# Debian's cross-compiler (g++-aarch64-linux-gnu), warnings as errors: the tree must build on
# machines that are not x86-64. Needs the baked artwork and font and the
# version header of a native build (build/generated) for the files that use
# them.
#
#   tools/cross_check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
compiler=aarch64-linux-gnu-g++
command -v "$compiler" >/dev/null || { echo "cross_check: $compiler is not installed" >&2; exit 2; }

# Architecture-independent headers of the libraries (zlib, libpng, giflib,
# GoogleTest, Google Benchmark) come from the host's /usr/include, after the
# cross sysroot's own.
# The paths the build passes to the tests (every NAME="…" definition in
# tests/CMakeLists.txt) are not needed to compile them.
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
       -Isrc -I"$build/generated" -Itools/capture -Itools/artwork_rules -Itools/bake_artwork
       -Itools/bake_font -Itests -Ibench
       -idirafter /usr/include -idirafter /usr/include/libpng16)
for name in $(grep -o 'DUSKHORIZON_[A-Z_]*="' tests/CMakeLists.txt | tr -d '="' | sort -u); do
    flags+=("-D$name=\"\"")
done
export compiler
files=$(git ls-files '*.cpp' | grep -v -e '^src/platform/window/window_machine.cpp$' \
            -e '^src/platform/window/window_frame.cpp$' \
            -e '^src/platform/window/sdl_keys.cpp$' -e '^src/platform/window/full_screen.cpp$' \
            -e '^src/platform/window/display_loss.cpp$' \
            -e '^tests/window_test.cpp$' \
            -e '^bench/window/' -e '^tests/desktop/' -e '^src/platform/web/web_machine.cpp$' \
            -e '^src/platform/windows/' -e '^tests/windows/')
for generated in embedded_artwork.cpp text_font.cpp; do
    if [ -f "$build/generated/$generated" ]; then
        files+=$'\n'"$build/generated/$generated"
    fi
done
count=$(wc -l <<<"$files")
if ! xargs -P "$(nproc)" -I{} sh -c '"$compiler" "$@" {} || { echo "cross_check: {} does not build for aarch64" >&2; exit 1; }' \
        sh "${flags[@]}" <<<"$files"; then
    exit 1
fi
echo "cross_check: $count files build for aarch64"
