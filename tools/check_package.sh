#!/usr/bin/env bash
# Checks the Debian package as a user gets it: lintian finds no error in it
# (its warnings and hints are shown); unpacked into a scratch root, it holds
# what a desktop, man and a reader look for, each as they want it
# (duskhorizon-install-test), and the unpacked program opens its window on
# an Xvfb and ends with 0 after a key (duskhorizon-desktop-test); the
# package's figures in docs/FIGURES.md are what it measures
# (tools/package_figures.sh).
#
#   tools/check_package.sh PACKAGE.deb [BUILD_DIR]
#
# BUILD_DIR (build/) is a build with the tests, which run from there.
set -euo pipefail
package=$1
build=${2:-build}

"$(dirname "$0")"/package_figures.sh "$package"

lintian --fail-on error --display-info "$package"
echo "lintian: no errors in $package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"
DUSKHORIZON_PACKAGE_ROOT=$root "$build/bin/duskhorizon-install-test"
DUSKHORIZON_PROGRAM=$root/usr/games/duskhorizon "$build/bin/duskhorizon-desktop-test" \
    --gtest_filter='Desktop.ShowsTheTitleAtFourByThreeAtAnySizeThenLeavesTheFarewellInTheTerminal'
