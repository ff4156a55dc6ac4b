#!/usr/bin/env bash
# Set-up, build and run for Dusk Horizon on Debian 12.
#   tools/dev.sh run     build, then show a whole run of the intro
#   tools/dev.sh test    build, then run every test
#   tools/dev.sh check   what CI adds: the format, a Clang build with its
#                        tests, the aarch64 cross-check
#   tools/dev.sh fuzz [SECONDS]
#                        build the fuzz targets (Clang 16, libFuzzer, into
#                        build-fuzz/) and run each for SECONDS (30) on a copy
#                        of its corpus in fuzz/corpus; fails when one finds a
#                        crash, whose input is kept in build-fuzz/fuzz-runs/
# Installs the Debian packages it needs when they are missing (needs root or
# sudo), configures into build/ and builds; executables land in build/bin/.
# DUSKHORIZON_WARNINGS_AS_ERRORS=ON in the environment makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ pkg-config libpng-dev zlib1g-dev libgif-dev libsdl2-dev libx11-dev
          libgtest-dev libbenchmark-dev xvfb xauth xdotool tmux xterm fonts-dejavu-core
          console-setup-linux)
check_packages=(clang-16 clang-format g++-aarch64-linux-gnu)
fuzz_packages=(clang-16 libclang-rt-16-dev)
fuzz_targets=(terminal-keys run-coding farewell-text baker-png capture-options)

install_missing_packages() {
    local missing=()
    for package in "$@"; do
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

configure_and_build() {  # BUILD_DIR [CMAKE_ARGUMENTS...]
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDUSKHORIZON_WARNINGS_AS_ERRORS="${DUSKHORIZON_WARNINGS_AS_ERRORS:-OFF}" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

# Every fuzz target at once, each on a fresh copy of its corpus, so what it
# finds stays out of the source tree.
run_fuzz_targets() {  # SECONDS
    local seconds=$1 runs=build-fuzz/fuzz-runs failed=() pids=() name
    rm -rf "$runs"
    for name in "${fuzz_targets[@]}"; do
        mkdir -p "$runs/$name/corpus" "$runs/$name/crashes"
        cp fuzz/corpus/"$name"/* "$runs/$name/corpus/"
        build-fuzz/bin/duskhorizon-fuzz-"$name" -max_total_time="$seconds" -timeout=10 \
            -artifact_prefix="$runs/$name/crashes/" "$runs/$name/corpus" \
            >"$runs/$name/log" 2>&1 &
        pids+=($!)
    done
    for i in "${!fuzz_targets[@]}"; do
        name=${fuzz_targets[$i]}
        if wait "${pids[$i]}"; then
            echo "fuzz $name: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$runs/$name/log" | tail -1)"
        else
            failed+=("$name")
            tail -n 40 "$runs/$name/log"
            echo "fuzz $name: FAILED; input in $runs/$name/crashes/, log in $runs/$name/log"
        fi
    done
    [ ${#failed[@]} -eq 0 ]
}

case "${1:-}" in
    run)
        install_missing_packages "${packages[@]}"
        configure_and_build build
        exec build/bin/duskhorizon
        ;;
    test)
        install_missing_packages "${packages[@]}"
        configure_and_build build
        ctest --test-dir build --output-on-failure -j "$(nproc)"
        ;;
    check)
        install_missing_packages "${packages[@]}" "${check_packages[@]}"
        git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
        echo "clang-format: every file formatted"
        configure_and_build build-clang -DCMAKE_CXX_COMPILER=clang++-16
        ctest --test-dir build-clang --output-on-failure -j "$(nproc)"
        tools/cross_check.sh build-clang
        ;;
    fuzz)
        seconds=${2:-30}
        install_missing_packages "${packages[@]}" "${fuzz_packages[@]}"
        configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DDUSKHORIZON_FUZZ=ON \
            -DDUSKHORIZON_TESTS=OFF -DDUSKHORIZON_BENCHMARKS=OFF -DDUSKHORIZON_WINDOW=OFF
        run_fuzz_targets "$seconds"
        ;;
    *)
        echo "usage: tools/dev.sh run|test|check|fuzz [SECONDS]" >&2
        exit 2
        ;;
esac
