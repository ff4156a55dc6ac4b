#!/usr/bin/env bash
# Set-up, build and run for Dusk Horizon on Debian 12.
#   tools/dev.sh run    build, then show a whole run of the intro
#   tools/dev.sh test   build, then run every test
# Installs the Debian packages it needs when they are missing (needs root or
# sudo), configures into build/ and builds; executables land in build/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ pkg-config libpng-dev zlib1g-dev libgif-dev libsdl2-dev libx11-dev
          libgtest-dev libbenchmark-dev xvfb xauth xdotool tmux procps)

install_missing_packages() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$(nproc)"
}

case "${1:-}" in
    run)
        install_missing_packages
        build
        exec build/bin/duskhorizon
        ;;
    test)
        install_missing_packages
        build
        ctest --test-dir build --output-on-failure -j "$(nproc)"
        ;;
    *)
        echo "usage: tools/dev.sh run|test" >&2
        exit 2
        ;;
esac
