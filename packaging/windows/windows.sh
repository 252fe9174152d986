#!/usr/bin/env bash
# The Windows pass: the cross Qt (built once, cached), the programs and tests
# cross-built with MinGW-w64, the tests under Wine against the simulated
# meter, the zip and the installer, and the installer tried in a fresh prefix.
#   packaging/windows/windows.sh LINUX_BUILD   (a Linux build of this tree:
#   its metersim serves the COM ports, its talvik_jobrun writes the reports
#   the Windows ones must equal)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cd "$repo"
linux=$(cd "${1:?usage: windows.sh LINUX_BUILD}" && pwd)
out=$repo/build-win
t0=$SECONDS
stamp() { echo "== windows: $* ($((SECONDS - t0)) s)"; }

if qt=$("$here/cross_qt.sh" --cached); then
  stamp "cross Qt: cached in $qt"
else
  stamp "cross Qt: not built yet on this machine, building it (about 12 minutes on 8 jobs)"
  qt=$("$here/cross_qt.sh")
  stamp "cross Qt: built in $qt"
fi

stamp "build with MinGW-w64 against $qt"
mkdir -p "$out"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 >"$out/configure.log" 2>&1 ||
  { tail -n 30 "$out/configure.log" >&2; exit 1; }
cmake --build "$out" --parallel "${TALVIK_JOBS:-6}"

stamp "tests under Wine"
"$here/wine_tests.sh" "$out" "$linux" "$qt"

stamp "zip and installer"
"$here/dist.sh" "$out" "$qt"

stamp "the installer, silently, into a fresh Wine prefix"
version=$(sed -n 's/^project(talvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
"$here/install_test.sh" "$repo/dist/talvik-$version-setup.exe" "$out/wine-install"
stamp "done"
