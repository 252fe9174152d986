#!/usr/bin/env bash
# Run under xvfb-run: starts a Windows program under Wine with the real
# Windows platform plugin, waits (at most 60 s) for a window whose title
# holds TITLE, optionally clicks buttons at window coordinates, and takes a
# screenshot of that window, raised over any the clicks opened.
#   wine_window.sh TITLE SHOT.png|- "X,Y,SECONDS ..." EXE [ARGS...]
set -euo pipefail
title=$1 shot=$2 clicks=$3; shift 3
"$WINE" "$@" >"${TMPDIR:-/tmp}/wine_window.$$.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
win=""
for _ in $(seq 120); do
  win=$(xdotool search --name "$title" 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.5
done
if [ -z "$win" ]; then
  echo "no window \"$title\" came up:" >&2
  cat "${TMPDIR:-/tmp}/wine_window.$$.log" >&2
  exit 1
fi
echo "window up: $(xwininfo -id "$win" | sed -n 's/^xwininfo: Window id: //p')"
sleep 2
for c in $clicks; do
  IFS=, read -r x y wait <<<"$c"
  xdotool mousemove --window "$win" "$x" "$y" click 1
  sleep "$wait"
done
if [ "$shot" != - ]; then
  # A window the clicks opened (the archive charts) may lie over it.
  xdotool windowraise "$win" 2>/dev/null || true
  sleep 1
  geometry=$(xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                                     /Width:/{w=$NF} /Height:/{h=$NF} END{print x","y","w","h}')
  scrot -o -a "$geometry" "$shot"
fi
