#!/usr/bin/env bash
# The guide's report excerpts (section 8 of docs/guide.ru.md) made from what
# talvarc-cli writes for the simulated meter, under ru_RU as an operator
# sees them; they replace the text between <!-- excerpts --> and
# <!-- /excerpts -->.
#   tools/guide_excerpts.sh [BUILD]           rewrite the guide (BUILD: build/)
#   tools/guide_excerpts.sh --check [BUILD]   only say whether it is up to date
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
build=$(cd "${1:-$repo/build}" && pwd)
guide=$repo/docs/guide.ru.md
work=$(mktemp -d "${TMPDIR:-/tmp}/guide_excerpts.XXXXXX")
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export TALVIK_HOME=$work
mkdir -p "$work/arc"
"$build/tools/metersim/metersim" --print-line --link "$work/com1" >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 100); do grep -q '^PTY ' "$work/sim.out" && break; sleep 0.1; done
grep -q '^PTY ' "$work/sim.out" || { cat "$work/sim.err" >&2; exit 1; }
timeout 300 env LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 "$build/cli/talvarc-cli" --port 1 --params --hourly 2026-12-20 --daily 2026-12 --monthly 2026-12 \
  --quiet >"$work/cli.out" 2>&1 || { cat "$work/cli.out" >&2; exit 1; }

# A report as text: UTF-8, LF, no blanks at the line ends.
report() { iconv -f cp1251 -t utf-8 "$work"/arc/*"$1" | tr -d '\r' | sed 's/[[:space:]]*$//'; }
fence() { echo '```'; cat; echo '```'; }

{
  echo '<!-- excerpts -->'
  echo 'Ниже — отрывки отчетов, записанных talvarc-cli с симулятором прибора (раздел 10)'
  echo 'в системе с русскими настройками (десятичная запятая); их делает'
  echo '`tools/guide_excerpts.sh`. Строки таблиц длинные: при просмотре прокрутите вправо.'
  echo
  echo 'Часовой архив (`*_chas.txt`): шапка, первые часы суток, итог суток и время отсутствия сети:'
  echo
  report _chas.txt | awk '{ line[NR] = $0 } /^\|Cут/ && !cut { cut = NR }
    END { for (i = 1; i <= 11; i++) print line[i]; print "…"; for (i = cut - 1; i <= cut + 3; i++) print line[i] }' | fence
  echo
  echo 'Суточный архив (`*_sut.txt`): шапка, первые сутки месяца и интеграторы:'
  echo
  report _sut.txt | awk '{ line[NR] = $0 } /^Значение интеграторов/ && !at { at = NR }
    END { for (i = 1; i <= 10; i++) print line[i]; print "…"; for (i = at; i <= at + 5; i++) print line[i] }' | fence
  echo
  echo 'Месячный архив (`*_mes.txt`) целиком: запись на отчетный день и нештатные ситуации:'
  echo
  report _mes.txt | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | fence
  echo
  echo 'Отчет о параметрах (`*_par.txt`): каналы расхода и общие параметры; пароли — звездочками:'
  echo
  report _par.txt | awk '{ line[NR] = $0 } /ОБЩИЕ ПАРАМЕТРЫ/ && !at { at = NR }
    END { for (i = 1; i <= 7; i++) print line[i]; print "…"; for (i = at; i <= at + 8; i++) print line[i] }' | fence
  echo '<!-- /excerpts -->'
} >"$work/excerpts"

grep -q '^<!-- excerpts -->$' "$guide" && grep -q '^<!-- /excerpts -->$' "$guide" ||
  { echo "guide_excerpts: no <!-- excerpts --> ... <!-- /excerpts --> in $guide" >&2; exit 1; }
awk -v file="$work/excerpts" '
  /^<!-- excerpts -->$/ { while ((getline l < file) > 0) print l; skip = 1; next }
  /^<!-- \/excerpts -->$/ { skip = 0; next }
  !skip' "$guide" >"$work/guide"
if [ $check -eq 1 ]; then
  diff -u "$guide" "$work/guide" >&2 ||
    { echo "guide_excerpts: the guide's excerpts are stale; run tools/guide_excerpts.sh" >&2; exit 1; }
  echo "guide_excerpts: the guide's excerpts are what the program writes"
else
  cp "$work/guide" "$guide"
  echo "guide_excerpts: $guide"
fi
