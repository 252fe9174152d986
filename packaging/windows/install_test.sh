#!/usr/bin/env bash
# The installer as an operator meets it: installed silently (/S) into a fresh
# Wine prefix; the programs, the Start-menu entries, C:\talvik\arc and the
# uninstaller must be there, and talvarc.exe and talvarc-cli.exe --version
# must run from where they were installed.
#   install_test.sh SETUP_EXE PREFIX_DIR
set -Eeuo pipefail
# set -e ends the script at the first failed step; say which one it was.
trap 's=$?; [[ $- == *e* ]] && echo "install_test.sh: line $LINENO failed (exit $s): $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export WINEPREFIX=$(mkdir -p "$2" && cd "$2" && pwd)
. "$here/wine_env.sh"
trap '"$WINESERVER" -k >/dev/null 2>&1 || true' EXIT
unset WINEPATH
version=$(basename "$setup" | sed -n 's/^talvik-\(.*\)-setup\.exe$/\1/p')

wine_init
timeout 300 "$WINE" "$setup" /S
"$WINESERVER" -w
c=$WINEPREFIX/drive_c
inst="$c/Program Files/talvik"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/ТАЛВИК"
status=0
for f in "$inst/talvarc.exe" "$inst/modemprep.exe" "$inst/talvarc-cli.exe" "$inst/uninstall.exe" "$inst/platforms/qwindows.dll" "$inst/sqldrivers/qsqlite.dll" "$inst/translations/qtbase_ru.qm" \
         "$menu/Архив ТАЛВИК.lnk" "$menu/Настройка GSM модемов.lnk"; do
  [ -e "$f" ] || { echo "not installed: $f" >&2; status=1; }
done
[ -d "$c/talvik/arc" ] || { echo "not made: C:\\talvik\\arc" >&2; status=1; }
[ $status -eq 0 ] || exit 1

# An installed program's --version, run from where it was installed, so no
# DLL from outside the installation is taken: it must name this version.
installed_version() {
  local name=$1; shift
  local out rc
  set +e
  out=$(cd "$inst" && "$@" "$WINE" "C:\\Program Files\\talvik\\$name" --version 2>&1)
  rc=$?
  set -e
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ $rc -eq 0 ] && grep -q "$version" <<<"$out"; then
    echo "installed $name --version: $out"
  else
    echo "installed $name --version failed (exit $rc): $out" >&2
    exit 1
  fi
}
# The window program with the real Windows platform plugin on a virtual X
# display; the command line needs none.
installed_version talvarc.exe xvfb-run -a timeout 30
installed_version talvarc-cli.exe timeout 30
# The installed SQLite plugin: the history of a store not yet made says
# there is none (exit 3), not that the driver is missing.
set +e
store_out=$(cd "$inst" && timeout 30 "$WINE" "C:\\Program Files\\talvik\\talvarc-cli.exe" history --serial 1 \
  --hourly 2026-01-01 --db 'sqlite:C:\talvik\absent.sqlite' 2>&1)
store_rc=$?
set -e
"$WINESERVER" -k >/dev/null 2>&1 || true
if [ $store_rc -ne 3 ] || grep -q QSQLITE <<<"$store_out"; then
  echo "installed talvarc-cli history: the SQLite plugin did not load (exit $store_rc): $store_out" >&2
  exit 1
fi
echo "installed talvarc-cli history finds the SQLite plugin"
timeout 120 "$WINE" 'C:\Program Files\talvik\uninstall.exe' /S
"$WINESERVER" -w
sleep 2  # the uninstaller finishes from a copy of itself
[ ! -e "$inst/talvarc.exe" ] || { echo "the uninstaller left talvarc.exe" >&2; exit 1; }
[ -d "$c/talvik/arc" ] || { echo "the uninstaller removed the reports folder" >&2; exit 1; }
echo "installed, started and uninstalled; C:\\talvik\\arc kept"
