#!/usr/bin/env bash
# The Windows build's tests under Wine:
#  1. every ctest test of the build (plain C++ and the windows, offscreen);
#  2. the Win32 serial layer against the simulated meter, and modemprep's
#     communications control on it against the simulated modem: COM1..COM3
#     are pseudo-terminals of the Linux build's metersim;
#  3. an identification and an hourly job on COM1, reports under
#     C:\talvik\arc\, compared byte for byte with the Linux build's; then
#     the same job over the Windows build's TCP line to the Linux metersim
#     as a serial-device server on 127.0.0.1, compared with them again;
#  4. talvarc.exe itself on a virtual display: Start and the hourly job on
#     COM1, and a screenshot of it (<WIN_BUILD>/talvarc-wine.png).
#   wine_tests.sh WIN_BUILD LINUX_BUILD CROSS_QT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win=$(cd "$1" && pwd) linux=$(cd "$2" && pwd) qt=$3
export WINEPREFIX=$win/wine
. "$here/wine_env.sh"
metersim=$linux/tools/metersim/metersim
scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# start_meter NAME ARGS...: a metersim in the background; prints its device.
start_meter() {
  local name=$1; shift
  "$metersim" --print-line "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q '^PTY ' "$scratch/$name.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^PTY ' "$scratch/$name.out" || { cat "$scratch/$name.err" >&2; return 1; }
}
device_of() { sed -n 's/^PTY //p' "$scratch/$1.out"; }
# start_tcp_meter NAME ARGS...: a metersim serving 127.0.0.1; prints nothing.
start_tcp_meter() {
  local name=$1; shift
  "$metersim" --print-line --tcp-listen 0 "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q '^TCP ' "$scratch/$name.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^TCP ' "$scratch/$name.out" || { cat "$scratch/$name.err" >&2; return 1; }
}
address_of() { sed -n 's/^TCP //p' "$scratch/$1.out"; }
# same_reports WINDOWS_ARC LINUX_ARC: every file the same bytes, the same set.
same_reports() {
  local ok=0 count=0 f name
  for f in "$2"/*; do
    name=$(basename "$f")
    count=$((count + 1))
    if cmp -s "$f" "$1/$name"; then
      echo "same bytes: $name ($(stat -c %s "$f") bytes)"
    else
      echo "DIFFERENT: $name" >&2
      cmp "$f" "$1/$name" >&2 || true
      ok=1
    fi
  done
  [ "$count" -gt 0 ] && [ "$(ls "$1" | wc -l)" -eq "$count" ] || { echo "report sets differ:" >&2; ls "$1" "$2" >&2; ok=1; }
  return $ok
}

wine_init
dlls=("$qt/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
WINEPATH=$(for d in "${dlls[@]}"; do wine_path "$d"; printf ';'; done)
export WINEPATH
export QT_QPA_PLATFORM=offscreen

echo "-- ctest under Wine"
# A few window tests bound their timers' lateness; under Wine on a loaded
# machine one may miss once, so each gets a second run before it fails.
(cd "$win" && ctest --output-on-failure --timeout 300 -j "${TALVIK_CTEST_JOBS:-3}" --repeat until-pass:2)

echo "-- the Win32 serial layer on COM1 (meter), COM2 (silent meter) and COM4 (a meter that goes away); modemprep's control on COM3 (modem)"
start_meter com1
start_meter com2 --fault silent
start_meter com3 --modem
start_meter com4 --exit-after 1
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$(device_of com1)" /f >/dev/null 2>&1
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM3 /t REG_SZ /d "$(device_of com3)" /f >/dev/null 2>&1
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM4 /t REG_SZ /d "$(device_of com4)" /f >/dev/null 2>&1
wine_map_com 2 "$(device_of com2)"
timeout 120 "$WINE" "$win/link/win/talvik_link_win_tests.exe"
timeout 60 "$WINE" "$win/modemprep/modemprep_win_tests.exe"

echo "-- identification and hourly job on COM1: Windows against Linux"
# A fresh meter for each side, so both read the same state.
kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true
start_meter job
wine_map_com 1 "$(device_of job)"
arc=$WINEPREFIX/drive_c/talvik/arc
mkdir -p "$arc"
(unset TALVIK_HOME; timeout 180 "$WINE" "$win/tools/jobrun/talvik_jobrun.exe" 1)
export TALVIK_HOME=$scratch/linux
mkdir -p "$TALVIK_HOME/arc"
start_meter linux --link "$TALVIK_HOME/com1"
QT_QPA_PLATFORM= timeout 180 "$linux/tools/jobrun/talvik_jobrun" 1
status=0
same_reports "$arc" "$TALVIK_HOME/arc" || status=1

echo "-- the same job over TCP: the Windows build's TCP line against the Linux build's serial reports"
start_tcp_meter tcp --fault split
rm -f "$arc"/*
(unset TALVIK_HOME; timeout 300 "$WINE" "$win/tools/jobrun/talvik_jobrun.exe" "$(address_of tcp)")
same_reports "$arc" "$TALVIK_HOME/arc" || status=1

echo "-- talvarc.exe on Xvfb with the Windows platform plugin: Start, then the hourly job"
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
start_meter window
wine_map_com 1 "$(device_of window)"
# Window coordinates of «Старт» (wait for the identification) and «Часовые».
(unset QT_QPA_PLATFORM TALVIK_HOME
 WINE=$WINE xvfb-run -a -s "-screen 0 1024x768x24" \
   "$here/wine_window.sh" "ТАЛВИК" "$win/talvarc-wine.png" "312,45,8 508,154,40" "$win/window/talvarc.exe")
echo "screenshot: $win/talvarc-wine.png"
exit $status
