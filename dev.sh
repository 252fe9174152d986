#!/usr/bin/env bash
# Set-up, build and run on a Debian 12 machine. Installs what is missing.
#   ./dev.sh demo   build, start the simulated meter as port 1, run talvarc on it
#   ./dev.sh test   build and run every test
#   ./dev.sh bench  build and print the benchmark table
#   ./dev.sh windows  cross-build for Windows, test under Wine, make the zip and installer
#   ./dev.sh package  build the Debian package (release build, hardening on) into dist/
# Each command installs only what it needs: the demo the build and Qt, the
# tests their tools besides, the Windows pass its cross tools.
set -euo pipefail
cd "$(dirname "$0")"

# What the programs and the demo need: the build, Qt (with its Russian
# translations), the fonts, and GoogleTest, which the build looks for.
DEMO_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev qt6-base-dev qt6-serialport-dev qt6-charts-dev
               libqt6opengl6-dev libgl-dev libqt6sql6-sqlite qt6-translations-l10n fonts-dejavu-core fonts-liberation)
# The tests besides: a display server, the package tools, the fuzzers, PDF
# readers, the AppStream check, the store's PostgreSQL driver and server,
# the web page's HTTP server and libsodium, and its browser test.
TEST_PACKAGES=(xvfb xauth dpkg-dev file clang libclang-rt-14-dev poppler-utils lintian appstream
               libqt6sql6-psql postgresql-15 sqlite3
               qt6-httpserver-dev qt6-websockets-dev libsodium-dev chromium chromium-driver python3-selenium)
# The Windows pass: the cross compiler, Wine, the installer and zip tools, the
# guide's HTML, what drives a Wine window, and what builds the cross Qt from
# Debian's sources (dpkg-source, make, and tclsh for SQLite's amalgamation).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix googletest wine64 fonts-wine nsis zip markdown
                  xdotool scrot x11-utils dpkg-dev make tcl xz-utils)
# The Debian package.
PACKAGE_PACKAGES=(dpkg-dev file)

# The package manager's own lines go to a log; only its name and, when it
# fails, its tail are shown.
INSTALL_LOG=${TMPDIR:-/tmp}/talvik-install.log
install_missing() {
  local missing=()
  for p in $(printf '%s\n' "$@" | sort -u); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Установка пакетов (${#missing[@]}): ${missing[*]}"
  echo "  журнал менеджера пакетов: $INSTALL_LOG"
  { $sudo apt-get update -q &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; } \
    >>"$INSTALL_LOG" 2>&1 ||
    { tail -n 20 "$INSTALL_LOG" >&2; echo "установка не удалась; см. $INSTALL_LOG" >&2; exit 1; }
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir"
}

# The Windows pass needs a Linux build (its simulated meter and reports).
# Below 4 cores the cross Qt alone would take most of the CI's time.
windows_possible() {
  [ "$(nproc)" -ge 4 ] && return 0
  echo "== Windows pass skipped: $(nproc) cores here, the cross-built Qt needs at least 4"
  return 1
}

cmd=${1:-}
case "$cmd" in
  demo)
    install_missing "${DEMO_PACKAGES[@]}"
    # What the demo runs (the window, its tour, the simulated meter) and the
    # README's command-line example. The build's lines go to a log.
    mkdir -p build
    echo "Сборка: talvarc, talvarc-cli, talvarc_tour, metersim (журнал: build/demo-build.log)"
    { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
      cmake --build build --target talvarc talvarc-cli talvarc_tour metersim; } >build/demo-build.log 2>&1 ||
      { tail -n 30 build/demo-build.log >&2; echo "сборка не удалась; см. build/demo-build.log" >&2; exit 1; }
    exec tools/demo.sh build
    ;;
  test)
    install_missing "${DEMO_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    export QT_QPA_PLATFORM=offscreen
    # The PostgreSQL server is installed above, so its tests must run, not skip.
    export TALVIK_REQUIRE_POSTGRES=1
    echo "== build and every test"
    build build
    # The Windows pass runs beside the Linux tests, in its own process group
    # so that it ends with this script; its log is shown at the end.
    # A failure is told at once, with the log's tail, not after the other passes.
    windows=""
    if windows_possible; then
      setsid bash -c 'packaging/windows/windows.sh build >build-win.log 2>&1 && exit 0
                      { echo; echo "== the Windows pass FAILED (log: build-win.log), its last lines:"
                        tail -n 40 build-win.log; echo "== the other passes go on"; } >&2; exit 1' &
      windows=$!
      trap 'kill -- -"$windows" 2>/dev/null || true' EXIT
    fi
    # The long tests mostly wait on slow simulated meters, so several run at
    # once; a machine of few cores still runs two.
    jobs=$(( $(nproc) >= 8 ? 6 : 2 ))
    (cd build && ctest --output-on-failure --timeout 600 -j"$jobs")
    echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (long ones excluded)"
    build build-asan -DTALVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    (cd build-asan &&
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/../tools/lsan.supp \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure --timeout 600 -j"$jobs" -LE long)
    echo "== fuzz the exchange and the node directory for a bounded minute each"
    CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTALVIK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-fuzz --target fuzzers
    pids=()
    for f in build-fuzz/link/fuzz/*_fuzz; do
      mkdir -p "build-fuzz/corpus/$(basename "$f")"
      "$f" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 "build-fuzz/corpus/$(basename "$f")" \
        >"build-fuzz/$(basename "$f").log" 2>&1 & pids+=($!)
    done
    status=0
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    tail -n 2 build-fuzz/*_fuzz.log
    [ $status -eq 0 ] || { echo "a fuzzer found a fault; see build-fuzz/*.log" >&2; exit 1; }
    if [ -n "$windows" ]; then
      echo "== the Windows pass (log: build-win.log)"
      wstatus=0
      wait "$windows" || wstatus=1
      trap - EXIT
      grep -E '^== |tests passed|same bytes|DIFFERENT|installed|FAILED|Error' build-win.log || true
      [ $wstatus -eq 0 ] || { echo "the Windows pass failed (told above); see build-win.log" >&2; exit 1; }
    fi
    ;;
  windows)
    install_missing "${DEMO_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    build build
    if windows_possible; then packaging/windows/windows.sh build; fi
    ;;
  bench)
    install_missing "${DEMO_PACKAGES[@]}"
    build build
    build/bench/talvik_bench
    echo
    build/bench/talvik_bench_fleet
    echo
    exec build/bench/talvik_bench_window
    ;;
  package)
    install_missing "${DEMO_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    echo "== release build, hardening on"
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVIK_HARDENING=ON >/dev/null
    cmake --build build-release
    mkdir -p dist
    (cd build-release && cpack -G DEB -B "$PWD/../dist" >/dev/null)
    rm -rf dist/_CPack_Packages
    ls -l dist/*.deb
    echo "install: sudo apt install ./$(ls dist/*.deb | tail -n1)"
    ;;
  *)
    echo "usage: $0 demo|test|bench|windows|package" >&2
    exit 2
    ;;
esac
