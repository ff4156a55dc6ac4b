#!/usr/bin/env bash
# Set-up, build and run for Dusk Horizon on Debian 12.
#   tools/dev.sh run     build the program alone, then show a whole run of it
#   tools/dev.sh test    build everything (tools, tests, benchmarks), then run
#                        every test (CTest's whole listing in build-logs/)
#   tools/dev.sh check   what CI adds: the format, a Clang build with its
#                        tests, the aarch64 cross-check
#   tools/dev.sh sanitize
#                        everything again under AddressSanitizer and
#                        UndefinedBehaviorSanitizer (into build-sanitize/):
#                        every test, then the real-program runs
#   tools/dev.sh fuzz [SECONDS]
#                        build the fuzz targets (Clang 16, libFuzzer, into
#                        build-fuzz/) and run each for SECONDS (30) on a copy
#                        of its corpus in fuzz/corpus; fails when one finds a
#                        crash, whose input is kept in build-fuzz/fuzz-runs/
#   tools/dev.sh package [arm64]
#                        build the Debian package of the program alone into
#                        build-package/, then check it (tools/check_package.sh);
#                        with arm64, cross-build it for 64-bit ARM into
#                        build-package-arm64/ (Debian's multiarch libraries),
#                        checked with lintian and its golden run under qemu
#   tools/dev.sh web [PORT]
#                        build the web page into build/web/ (Emscripten, into
#                        build-web/, with the native build's tools), and the
#                        page as one file, build/web/duskhorizon.html, that
#                        runs opened from disk; serve build/web on 127.0.0.1
#                        at PORT (8070, or any free one), until Ctrl+C
#   tools/dev.sh web-test
#                        build the page, then run its tests in headless
#                        Chromium, and the one file's in Firefox on an Xvfb
#                        of their own too (tests/web)
#   tools/dev.sh windows build the Windows program with MinGW-w64 (into
#                        build-windows/, with the native build's tools) and
#                        zip it: build-windows/duskhorizon-VERSION-windows-x64.zip
#   tools/dev.sh windows-test
#                        build it, then run it under Wine: its window on an
#                        Xvfb, its console in tmux, its capture tool's trace
#   tools/dev.sh packages COMMAND [arm64]
#                        the Debian packages COMMAND needs, on one line
# Installs the Debian packages each command needs when they are missing
# (needs root or sudo; apt's own output goes to build-logs/apt.log),
# configures into build/ and builds; executables land in build/bin/.
# DUSKHORIZON_WARNINGS_AS_ERRORS=ON in the environment makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the program needs to build and run, and what everything else adds.
program_packages=(cmake make g++ pkg-config libpng-dev zlib1g-dev libncurses-dev libsdl2-dev libx11-dev libwayland-dev
                  console-setup-linux)
test_packages=(libgif-dev libgtest-dev libbenchmark-dev xvfb xauth xdotool tmux xterm
               fonts-dejavu-core openbox weston libdecor-0-plugin-1-cairo)
check_packages=(clang-16 clang-format-16 g++-aarch64-linux-gnu)
fuzz_packages=(clang-16 libclang-rt-16-dev)
package_packages=(dpkg-dev lintian desktop-file-utils man-db)
# The arm64 package, cross-built with Debian's multiarch libraries beside
# the host's (the -dev packages of program_packages and the capture tool's),
# its golden run under qemu-user.
arm64_packages=(g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 zlib1g-dev:arm64 libncurses-dev:arm64
                libsdl2-dev:arm64 libx11-dev:arm64 libwayland-dev:arm64 libgif-dev:arm64)
web_packages=(emscripten)
web_test_packages=(emscripten chromium firefox-esr x11-apps)
windows_packages=(g++-mingw-w64-x86-64-posix)
windows_test_packages=(g++-mingw-w64-x86-64-posix wine wine64)
apt_log=build-logs/apt.log

# The packages COMMAND needs, each once, in the order first named.
packages_for() {  # COMMAND [ARGUMENT]
    local needed=("${program_packages[@]}")
    case "$1" in
        run) ;;
        test | sanitize) needed+=("${test_packages[@]}") ;;
        check) needed+=("${test_packages[@]}" "${check_packages[@]}") ;;
        fuzz) needed+=("${test_packages[@]}" "${fuzz_packages[@]}") ;;
        package) needed+=("${test_packages[@]}" "${package_packages[@]}")
                 [ "${2:-}" = arm64 ] && needed+=("${arm64_packages[@]}") ;;
        web) needed+=("${web_packages[@]}") ;;
        windows) needed+=("${windows_packages[@]}") ;;
        windows-test) needed+=("${test_packages[@]}" "${windows_test_packages[@]}") ;;
        # npm where no other install of it is on the PATH.
        web-test) needed+=("${test_packages[@]}" "${web_test_packages[@]}")
                  command -v npm >/dev/null || needed+=(npm) ;;
    esac
    printf '%s\n' "${needed[@]}" | awk '!seen[$0]++'
}

step() { echo "dev.sh: $*"; }

missing_packages() {  # PACKAGES...: prints those not installed
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            echo "$package"
    done
}

# How every package is installed, by dev.sh itself or by the user it asks.
apt_install=(apt-get install -y --no-install-recommends)

install_missing_packages() {  # COMMAND [ARGUMENT]: all it needs, in one round
    local missing needed architecture
    mapfile -t needed < <(packages_for "$@")
    mapfile -t missing < <(missing_packages "${needed[@]}")
    [ ${#missing[@]} -eq 0 ] && return 0
    # Another machine's packages (NAME:arm64) are installed beside this
    # machine's once dpkg is told of that machine (multiarch).
    local enable=()
    for architecture in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\(.*\)/\1/p' | sort -u); do
        dpkg --print-foreign-architectures | grep -qx "$architecture" ||
            enable+=("$architecture")
    done
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "dev.sh: missing packages ${missing[*]}; install them as root with:" \
                "${enable[*]/#/dpkg --add-architecture }${enable[*]:+ && }apt-get update &&" \
                "${apt_install[*]} ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    mkdir -p "$(dirname "$apt_log")"
    step "installing ${missing[*]} (apt's output in $apt_log)"
    if ! { for architecture in "${enable[@]}"; do
               "${sudo[@]}" dpkg --add-architecture "$architecture"
           done &&
           "${sudo[@]}" apt-get update &&
           DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt_install[@]}" \
               "${missing[@]}"; } >>"$apt_log" 2>&1; then
        tail -n 20 "$apt_log" >&2
        echo "dev.sh: installing ${missing[*]} failed; the whole of apt's output is in $apt_log" >&2
        exit 1
    fi
}

configure_and_build() {  # BUILD_DIR [CMAKE_ARGUMENTS...]
    local dir=$1
    shift
    local log=build-logs/$dir.log
    mkdir -p build-logs
    step "building $dir (the compiler's output in $log)"
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
               -DDUSKHORIZON_WARNINGS_AS_ERRORS="${DUSKHORIZON_WARNINGS_AS_ERRORS:-OFF}" "$@" &&
           cmake --build "$dir" -j "$(nproc)"; } >"$log" 2>&1; then
        grep -E -B2 -A8 'error|Error' "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
        echo "dev.sh: building $dir failed; the whole output is in $log" >&2
        exit 1
    fi
    if grep -q 'warning:' "$log"; then
        grep -E -A4 'warning:' "$log" >&2
        echo "dev.sh: $dir built with warnings (above; all of them in $log)" >&2
    fi
}

# Every part of the tree, whatever an earlier `run` left switched off.
everything=(-DDUSKHORIZON_TESTS=ON -DDUSKHORIZON_BENCHMARKS=ON -DDUSKHORIZON_TOOLS=ON)

# CTest on BUILD_DIR with its listing in build-logs/ctest-BUILD_DIR.log:
# CTest's summary shown, and on a failure each failed test's output in full.
run_tests() {  # BUILD_DIR
    local dir=$1 log=build-logs/ctest-$1.log
    step "running the tests of $dir (the whole listing in $log)"
    if ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" >"$log" 2>&1; then
        sed -n '/^[0-9]*% tests passed/,$p' "$log" | grep -v '^$'
        return 0
    fi
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+:/ { failed = $0 !~ / Passed +[0-9.]+ sec$/ }
         /^ *Start +[0-9]+:/ || /^[0-9]+% tests passed/ { failed = 0 }
         failed' "$log" >&2
    sed -n '/^[0-9]*% tests passed/,$p' "$log" | grep -v '^$' >&2
    echo "dev.sh: tests of $dir failed; the whole listing is in $log" >&2
    exit 1
}

# A step whose output goes to build-logs/NAME.log: the lines matching
# SUMMARY shown when it succeeds, all of it when it fails.
run_quietly() {  # NAME SUMMARY COMMAND...
    local name=$1 summary=$2 log=build-logs/$1.log
    shift 2
    mkdir -p build-logs
    if "$@" >"$log" 2>&1; then
        grep -E "$summary" "$log" || true
        return 0
    fi
    cat "$log" >&2
    echo "dev.sh: $name failed (above; also in $log)" >&2
    exit 1
}

# Every fuzz target at once, each on a fresh copy of its corpus, so what it
# finds stays out of the source tree.
run_fuzz_targets() {  # SECONDS
    local seconds=$1 runs=build-fuzz/fuzz-runs failed=() pids=() name fuzz_targets
    mapfile -t fuzz_targets <build-fuzz/fuzz-targets.txt  # as fuzz/CMakeLists.txt lists them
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

# The web page, after the native tree whose tools its build runs (NATIVE
# CMAKE ARGUMENTS): Emscripten's build in build-web/, the page in build/web/.
build_page() {  # NATIVE_CMAKE_ARGUMENTS...
    configure_and_build build "$@"
    configure_and_build build-web \
        -DCMAKE_TOOLCHAIN_FILE="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DDUSKHORIZON_HOST_TOOLS="$PWD/build/bin" \
        -DDUSKHORIZON_PAGE_DIR="$PWD/build/web"
}

# The Windows program and its zip, after the native tree whose tools its
# build runs (NATIVE CMAKE ARGUMENTS): MinGW-w64's build in build-windows/,
# the zip dated by the last commit to what it is built from.
build_windows() {  # NATIVE_CMAKE_ARGUMENTS...
    configure_and_build build "$@"
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct -- . ':(exclude)docs' 2>/dev/null || date +%s)
    export SOURCE_DATE_EPOCH
    configure_and_build build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DDUSKHORIZON_HOST_TOOLS="$PWD/build/bin"
}

case "${1:-}" in
    run)
        install_missing_packages run
        configure_and_build build -DDUSKHORIZON_TESTS=OFF -DDUSKHORIZON_BENCHMARKS=OFF \
            -DDUSKHORIZON_TOOLS=OFF
        step "starting build/bin/duskhorizon"
        exec build/bin/duskhorizon
        ;;
    test)
        install_missing_packages test
        configure_and_build build "${everything[@]}"
        run_tests build
        ;;
    check)
        install_missing_packages check
        git ls-files '*.cpp' '*.h' | xargs clang-format-16 --dry-run --Werror
        echo "clang-format-16: every file formatted"
        configure_and_build build-clang -DCMAKE_CXX_COMPILER=clang++-16 "${everything[@]}"
        run_tests build-clang
        tools/cross_check.sh build-clang
        ;;
    sanitize)
        install_missing_packages sanitize
        configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDUSKHORIZON_SANITIZE=ON \
            "${everything[@]}"
        export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
        export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/leaks.supp:print_suppressions=0"
        run_tests build-sanitize
        # The real program as a user runs it: in a window on X11 and on
        # Wayland, in a bare terminal, in xterm, and the soak.
        for test in desktop wayland terminal xterm soak; do
            step "running build-sanitize/bin/duskhorizon-$test-test"
            build-sanitize/bin/duskhorizon-"$test"-test
        done
        ;;
    fuzz)
        seconds=${2:-30}
        install_missing_packages fuzz
        configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DDUSKHORIZON_FUZZ=ON \
            -DDUSKHORIZON_TESTS=OFF -DDUSKHORIZON_BENCHMARKS=OFF -DDUSKHORIZON_WINDOW=OFF
        run_fuzz_targets "$seconds"
        ;;
    package)
        architecture=${2:-}
        case "$architecture" in
            "" | arm64) ;;
            *) echo "dev.sh: package builds for this machine or for arm64, not '$architecture'" >&2
               exit 2 ;;
        esac
        install_missing_packages package "$architecture"
        configure_and_build build "${everything[@]}"  # the tests that try the package
        # Debian's hardening flags for the machine built for; on the
        # package, the date of the last commit to what it is built from
        # (docs/ is not), so that writing its figures into docs/FIGURES.md
        # leaves them true.
        export DEB_BUILD_MAINT_OPTIONS=hardening=+all
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct -- . ':(exclude)docs' 2>/dev/null || date +%s)
        export SOURCE_DATE_EPOCH
        build_flags() { dpkg-architecture ${architecture:+-a "$architecture"} -c dpkg-buildflags --get "$1" 2>/dev/null; }
        dir=build-package${architecture:+-$architecture}
        cross=()
        # The capture tool too, for the golden run under qemu-user; the
        # package holds the program alone.
        [ -n "$architecture" ] && cross=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake"
                                         -DDUSKHORIZON_HOST_TOOLS="$PWD/build/bin" -DDUSKHORIZON_TOOLS=ON)
        configure_and_build "$dir" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
            -DDUSKHORIZON_TESTS=OFF -DDUSKHORIZON_BENCHMARKS=OFF -DDUSKHORIZON_TOOLS=OFF \
            -DCMAKE_CXX_FLAGS="$(build_flags CXXFLAGS) $(build_flags CPPFLAGS)" \
            -DCMAKE_EXE_LINKER_FLAGS="$(build_flags LDFLAGS)" "${cross[@]}"
        rm -f "$dir"/*.deb
        step "packaging $dir"
        (cd "$dir" && cpack -G DEB) >>"build-logs/$dir.log" 2>&1
        step "checking $dir/duskhorizon_*.deb (the whole output in build-logs/$dir-check.log)"
        # lintian's verdict and any warning, then each check of the unpacked package.
        run_quietly "$dir-check" '^lintian: |^[EW]: |^\[       OK \]|^golden run: ' \
            tools/check_package.sh "$dir"/duskhorizon_*.deb build "$dir"
        ;;
    web)
        install_missing_packages web
        build_page -DDUSKHORIZON_TESTS=OFF -DDUSKHORIZON_BENCHMARKS=OFF -DDUSKHORIZON_TOOLS=OFF
        step "serving build/web: open the address below in a browser; Ctrl+C ends"
        exec node tools/web/serve_page.mjs build/web "${2:-8070}"
        ;;
    web-test)
        install_missing_packages web-test
        build_page "${everything[@]}"  # the capture tool: the same run, headless
        step "installing tests/web's packages (npm ci)"
        (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
        step "running the page's tests"
        node --test tests/web/page_test.mjs tests/web/serve_page_test.mjs tests/web/one_file_test.mjs
        ;;
    windows)
        install_missing_packages windows
        build_windows -DDUSKHORIZON_TESTS=OFF -DDUSKHORIZON_BENCHMARKS=OFF -DDUSKHORIZON_TOOLS=OFF
        step "built $(ls build-windows/duskhorizon-*-windows-x64.zip)"
        ;;
    windows-test)
        install_missing_packages windows-test
        build_windows "${everything[@]}"  # the native tree holds the test
        step "running build/bin/duskhorizon-wine-test"
        build/bin/duskhorizon-wine-test
        ;;
    packages)
        [ -n "${2:-}" ] || { echo "usage: tools/dev.sh packages COMMAND [arm64]" >&2; exit 2; }
        packages_for "$2" "${3:-}" | paste -sd ' '
        ;;
    *)
        echo "usage: tools/dev.sh run|test|check|sanitize|fuzz [SECONDS]|package [arm64]|web [PORT]|web-test|windows|windows-test|packages COMMAND" >&2
        exit 2
        ;;
esac
