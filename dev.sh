#!/usr/bin/env bash
# Set-up glue for a Debian 12 machine: installs what is missing, builds, runs.
#   ./dev.sh run        build and start Vinora
#   ./dev.sh demo       build and start Vinora on a generated disc, with settings of its own
#   ./dev.sh test       build with warnings as errors and run every test
#   ./dev.sh sanitize   the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   ./dev.sh fuzz       build the libFuzzer targets with clang and give each a short run
#   ./dev.sh tsan       the engine, disc and reliability tests under ThreadSanitizer
#   ./dev.sh format-check   every tracked C++ file against .clang-format (clang-format 14)
#   ./dev.sh bench      build and run the engine benchmark
#   ./dev.sh compare    build and run the comparison with mpv and a minimal Qt window
#   ./dev.sh soak       play a whole 74-minute disc in real time against a private sound server
set -euo pipefail
cd "$(dirname "$0")"

# The package lists, one `name_deps=(...)` array each (tests/packages reads them).
# What the program needs at run time besides the libraries it links (dpkg-shlibdeps finds
# those): what it loads by name, the Qt plugins, the X cursor library (libX11 loads it for
# themed cursors), the audio library, the font, and the certificates its name lookups over HTTPS
# check the service against (OpenSSL reads /etc/ssl/certs). The Debian package's Depends and the
# README's installation section take this list too.
runtime_deps=(libqt6svg6 qt6-qpa-plugins libxcursor1 libcubeb0 fonts-liberation ca-certificates)
# The build, and the Debian package's (`--target package`): CPack's Debian generator needs
# file(1) and dpkg-shlibdeps (dpkg-dev) for the Depends of the libraries the program links.
build_deps=(cmake ninja-build g++ pkg-config qt6-base-dev libcdio-dev libcdio-paranoia-dev
    libdiscid-dev libcubeb-dev libcue-dev libfontconfig-dev libgtest-dev libbenchmark-dev
    libxcb1-dev dpkg-dev file)
test_deps=(pulseaudio pulseaudio-utils xvfb clang libclang-rt-14-dev desktop-file-utils
    appstream lintian man-db xdotool clang-format-14 playerctl dbus-daemon dbus-bin libglib2.0-bin)
bench_deps=(mpv)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

jobs=$(nproc)
configure_build() { # dir, extra cmake args...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

case "${1:-run}" in
run)
    install_missing "${runtime_deps[@]}" "${build_deps[@]}"
    configure_build build -DVINORA_BUILD_TESTS=OFF -DVINORA_BUILD_BENCH=OFF
    exec build/app/vinora
    ;;
demo)
    # VINORA_DEMO_BUILD names a build folder that holds app/vinora and tools/make-disc-image
    # already: the demo runs those, and neither installs nor builds.
    built=${VINORA_DEMO_BUILD:-}
    if [ -z "$built" ]; then
        install_missing "${runtime_deps[@]}" "${build_deps[@]}"
        configure_build build -DVINORA_BUILD_TESTS=OFF -DVINORA_BUILD_BENCH=OFF
        built=build
    fi
    # Vinora ends before its folder goes: a signal that ends the script (a closed terminal,
    # Ctrl-C, timeout) goes on to Vinora, which closes as File > Exit does, and the script
    # waits for it. A second signal goes on as well, and ends Vinora at once.
    demo=""
    vinora=""
    trap '[ -z "$demo" ] || rm -rf "$demo"' EXIT
    end_demo() { # signal name, its number
        if [ -n "$vinora" ]; then
            kill -s "$1" "$vinora" 2>/dev/null || true
            while kill -0 "$vinora" 2>/dev/null; do
                wait "$vinora" 2>/dev/null || true
            done
        fi
        exit $((128 + $2))
    }
    trap 'end_demo HUP 1' HUP
    trap 'end_demo INT 2' INT
    trap 'end_demo TERM 15' TERM
    demo=$(mktemp -d "${TMPDIR:-/tmp}/vinora-demo.XXXXXX")
    "$built/tools/make-disc-image" --tones --tracks 5x0:30 --out "$demo/demo.cue" \
        --title "Five Bells" --performer "The Vinora Demo Ensemble" \
        --track-title "Bell in C" --track-title "Bell in D" --track-title "Bell in E" \
        --track-title "Bell in G" --track-title "Bell in A" >/dev/null
    mkdir "$demo/config"
    printf '[Device]\nDrive=%s\n' "$demo/demo.cue" >"$demo/config/vinor1qx.INI"
    # In a process group of its own, so that a Ctrl-C or a closed terminal reaches Vinora once,
    # through the script, and not a second time from the terminal (a second one ends it at
    # once, its place unwritten).
    set -m
    XDG_CONFIG_HOME="$demo/config" "$built/app/vinora" &
    vinora=$!
    set +m
    status=0
    wait "$vinora" || status=$?
    exit "$status"
    ;;
test)
    install_missing "${runtime_deps[@]}" "${build_deps[@]}" "${test_deps[@]}"
    configure_build build-test -DVINORA_WERROR=ON -DVINORA_BUILD_FUZZ=OFF
    ctest --test-dir build-test --output-on-failure -j "$jobs"
    ;;
sanitize)
    install_missing "${runtime_deps[@]}" "${build_deps[@]}" "${test_deps[@]}"
    configure_build build-asan -DVINORA_WERROR=ON -DVINORA_SANITIZE=ON -DVINORA_BUILD_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
fuzz)
    install_missing "${runtime_deps[@]}" "${build_deps[@]}" "${test_deps[@]}"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVINORA_WERROR=ON \
        -DVINORA_BUILD_FUZZ=ON -DVINORA_BUILD_BENCH=OFF >/dev/null
    mapfile -t targets < <(ninja -C build-fuzz -t targets all | grep -o '^fuzz_[a-z_]*' | sort -u)
    cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
    ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
    ;;
tsan)
    # Only the tests of the threaded layers; Qt and libpulse are not built with ThreadSanitizer.
    install_missing "${runtime_deps[@]}" "${build_deps[@]}" "${test_deps[@]}"
    configure_build build-tsan -DVINORA_WERROR=ON -DVINORA_TSAN=ON -DVINORA_BUILD_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=Debug "-DVINORA_TEST_FOLDERS=engine;disc;reliability"
    # Left out: tst_random_drive. Its preloaded emulated drive frees memory that the
    # ThreadSanitizer runtime allocated for itself (a failed CHECK in its allocator, then a hang).
    TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" -E '^tst_random_drive$'
    ;;
format-check)
    install_missing clang-format-14
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
    ;;
bench | compare | soak)
    install_missing "${runtime_deps[@]}" "${build_deps[@]}" "${test_deps[@]}" \
        "${bench_deps[@]}"
    configure_build build-bench -DCMAKE_BUILD_TYPE=Release -DVINORA_BUILD_TESTS=OFF
    what=$1
    shift
    case "$what" in
    bench) exec build-bench/bench/vinora_bench "$@" ;;
    compare) exec build-bench/bench/vinora_compare "$@" ;;
    soak) exec build-bench/bench/vinora_soak_real_time "$@" ;;
    esac
    ;;
*)
    echo "usage: $0 run|demo|test|sanitize|fuzz|tsan|format-check|bench|compare|soak" >&2
    exit 2
    ;;
esac
