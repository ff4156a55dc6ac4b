#!/usr/bin/env bash
# Checks the Debian package as a user gets it: lintian finds no error in it
# (its warnings and hints are shown); unpacked into a scratch root, it holds
# what a desktop, man and a reader look for, each as they want it
# (duskhorizon-install-test), and the unpacked program opens its window on
# an Xvfb and on weston and ends with 0 after a key (duskhorizon-desktop-test,
# duskhorizon-wayland-test); it recommends libdecor's plugin, which draws the
# window's title bar on Wayland; the package's figures in docs/FIGURES.md are
# what it measures (tools/package_figures.sh). A package for arm64 runs
# under qemu-user instead of a desktop: its --version, and the capture tool
# of the build it came from (PACKAGE_BUILD_DIR) runs the golden run.
#
#   tools/check_package.sh PACKAGE.deb [BUILD_DIR [PACKAGE_BUILD_DIR]]
#
# BUILD_DIR (build/) is a build with the tests, which run from there.
set -euo pipefail
package=$1
build=${2:-build}
package_build=${3:-}
architecture=$(dpkg-deb -f "$package" Architecture)

"$(dirname "$0")"/package_figures.sh "$package"

lintian --fail-on error --display-info "$package"
echo "lintian: no errors in $package"
recommends=$(dpkg-deb -f "$package" Recommends)
if [ "$recommends" != libdecor-0-plugin-1-cairo ]; then
    echo "check_package: $package recommends '$recommends', not libdecor-0-plugin-1-cairo" >&2
    exit 1
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"
if [ "$architecture" = arm64 ] && [ "$(dpkg --print-architecture)" != arm64 ]; then
    DUSKHORIZON_EMULATOR=qemu-aarch64 DUSKHORIZON_PACKAGE_ROOT=$root \
        "$build/bin/duskhorizon-install-test"
    golden=tests/golden/key_at_frame_90.jsonl
    qemu-aarch64 "$package_build/bin/duskhorizon-capture" --key 90:a --trace "$root/trace.jsonl" \
        >/dev/null
    if ! cmp "$golden" "$root/trace.jsonl"; then
        diff "$golden" "$root/trace.jsonl" | head -n 20 >&2
        echo "check_package: the arm64 build's golden run differs from $golden" >&2
        exit 1
    fi
    echo "golden run: the arm64 build's, under qemu-aarch64, is $golden"
    exit 0
fi
DUSKHORIZON_PACKAGE_ROOT=$root "$build/bin/duskhorizon-install-test"
DUSKHORIZON_PROGRAM=$root/usr/games/duskhorizon "$build/bin/duskhorizon-desktop-test" \
    --gtest_filter='Desktop.ShowsTheTitleAtFourByThreeAtAnySizeThenLeavesTheFarewellInTheTerminal'
DUSKHORIZON_PROGRAM=$root/usr/games/duskhorizon "$build/bin/duskhorizon-wayland-test" \
    --gtest_filter='Wayland.ShowsTheTitleAtFourByThreeFullScreenAndBackThenLeavesTheFarewellInTheTerminal'
