#!/usr/bin/env bash
# Runs talvarc on the simulated meter: the simulator is linked as port 1 of a
# demo root, so "Старт" with the defaults talks to it. Without a display, the
# tour presses the buttons offscreen and says where its picture and reports are.
set -euo pipefail
build=${1:-build}
export TALVIK_HOME=${TALVIK_HOME:-${TMPDIR:-/tmp}/talvik-demo}
mkdir -p "$TALVIK_HOME/arc"
echo "root: $TALVIK_HOME (reports in $TALVIK_HOME/arc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running the tour offscreen"
  exec "$build/tools/talvarc_tour/talvarc_tour"
fi

"$build/tools/metersim/metersim" --link "$TALVIK_HOME/com1" >"$TALVIK_HOME/metersim.out" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -L "$TALVIK_HOME/com1" ] && break
  sleep 0.1
done
if [ ! -L "$TALVIK_HOME/com1" ]; then
  echo "the simulated meter did not start:" >&2
  cat "$TALVIK_HOME/metersim.out" >&2
  exit 1
fi
echo "simulated meter: $(head -n1 "$TALVIK_HOME/metersim.out") linked as $TALVIK_HOME/com1"
"$build/window/talvarc"
