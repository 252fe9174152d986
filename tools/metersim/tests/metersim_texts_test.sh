#!/usr/bin/env bash
# metersim speaks Russian like the other programs: its help, a wrong option
# (one line, exit 2, nothing on stdout), and where the meter is, as one line
# on stderr; the machine line «PTY <path>» only with --print-line.
#   metersim_texts_test.sh METERSIM
set -euo pipefail
sim=$1
work=$(mktemp -d /tmp/metersim_texts.XXXXXX)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

"$sim" --help >"$work/help" || fail "--help exit $?"
head -n1 "$work/help" | grep -q '^Использование: metersim ' || fail "help: $(head -n1 "$work/help")"
grep -q -- '--print-line' "$work/help" || fail "help names no --print-line"

for bad in "--bogus|metersim: неизвестный параметр «--bogus»; список: metersim --help" \
           "--address|metersim: --address: нет значения" \
           "--address 300|metersim: --address: неверное число «300»" \
           "--fault boom|metersim: неизвестная неисправность «boom»"; do
  args=${bad%%|*}; want=${bad#*|}
  rc=0
  # shellcheck disable=SC2086
  timeout 10 "$sim" $args >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" -eq 2 ] || fail "$args: exit $rc"
  [ ! -s "$work/out" ] || fail "$args: stdout: $(cat "$work/out")"
  [ "$(cat "$work/err")" = "$want" ] || fail "$args: stderr: $(cat "$work/err")"
done

# Started as a person starts it: no machine line, one Russian line on stderr.
"$sim" --link "$work/com1" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do [ -s "$work/err" ] && break; sleep 0.1; done
kill "$pid"; wait "$pid" || true; pid=""
[ ! -s "$work/out" ] || fail "stdout without --print-line: $(cat "$work/out")"
grep -qx "metersim: прибор на /dev/pts/[0-9]* (ссылка $work/com1); остановка: Ctrl+C" "$work/err" ||
  fail "where: $(cat "$work/err")"
[ ! -e "$work/com1" ] || fail "link left behind"

"$sim" --print-line --link "$work/com1" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do [ -s "$work/out" ] && break; sleep 0.1; done
kill "$pid"; wait "$pid" || true; pid=""
grep -qx "PTY /dev/pts/[0-9]*" "$work/out" || fail "--print-line: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--print-line stderr: $(cat "$work/err")"
exit $status
