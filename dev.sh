#!/usr/bin/env bash
# Set-up, build and run on a Debian 12 machine. Installs what is missing.
#   ./dev.sh demo   build, start the simulated meter as port 1, run talvarc on it
#   ./dev.sh test   build and run every test
#   ./dev.sh bench  build and print the benchmark table
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev qt6-base-dev qt6-serialport-dev
          libgl-dev xvfb xauth fonts-dejavu-core fonts-liberation)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir"
}

cmd=${1:-}
case "$cmd" in
  demo)
    install_missing
    build build
    exec tools/demo.sh build
    ;;
  test)
    install_missing
    build build
    export QT_QPA_PLATFORM=offscreen
    (cd build && ctest --output-on-failure --timeout 600 -j2)
    ;;
  bench)
    install_missing
    build build
    exec build/bench/talvik_bench
    ;;
  *)
    echo "usage: $0 demo|test|bench" >&2
    exit 2
    ;;
esac
