#!/usr/bin/env bash
# Runs talvarc on the simulated meter: the simulator is linked as port 1 of a
# demo root, so "Старт" with the defaults talks to it. Without a display, the
# tour presses the buttons offscreen and says where its picture and reports are.
set -euo pipefail
build=${1:-build}
export TALVIK_HOME=${TALVIK_HOME:-${TMPDIR:-/tmp}/talvik-demo}
mkdir -p "$TALVIK_HOME/arc"
# Qt's notes for developers (plugins, runtime folders) are no news for the demo.
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-"default.warning=false;qt.*.warning=false"}
echo "корень программы: $TALVIK_HOME (отчеты в $TALVIK_HOME/arc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "дисплея нет: окно проходит все задания само, без экрана"
  exec "$build/tools/talvarc_tour/talvarc_tour"
fi

"$build/tools/metersim/metersim" --print-line --link "$TALVIK_HOME/com1" >"$TALVIK_HOME/metersim.out" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -L "$TALVIK_HOME/com1" ] && break
  sleep 0.1
done
if [ ! -L "$TALVIK_HOME/com1" ]; then
  echo "симулятор прибора не запустился:" >&2
  cat "$TALVIK_HOME/metersim.out" >&2
  exit 1
fi
echo "симулятор прибора: $(sed -n 's/^PTY //p' "$TALVIK_HOME/metersim.out"), порт 1 (ссылка $TALVIK_HOME/com1)"
echo "в окне нажмите «Старт» с настройками по умолчанию"
"$build/window/talvarc"
echo "Готово: talvarc закрыт; отчеты в $TALVIK_HOME/arc ($(find "$TALVIK_HOME/arc" -type f | wc -l) файлов)"
