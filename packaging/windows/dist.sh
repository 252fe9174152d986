#!/usr/bin/env bash
# The Windows zip and installer: the programs, the Qt DLLs and plugins they
# need, the MinGW runtime DLLs and the guide as HTML.
#   dist.sh WIN_BUILD CROSS_QT  ->  dist/talvik-<version>-win64.zip, dist/talvik-<version>-setup.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
win=$(cd "$1" && pwd) qt=$2
version=$(sed -n 's/^project(talvik VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
name=talvik-$version-win64
stage=$win/stage/$name
rm -rf "$win/stage"
mkdir -p "$stage" "$repo/dist"

# The DLLs a program needs are looked up in these folders; the rest are the system's.
dll_dirs=("$qt/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
copy_with_dlls() {  # FILE DEST_DIR
  cp "$1" "$2/"
  local dll d
  for dll in $(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'); do
    [ -e "$stage/$dll" ] && continue
    for d in "${dll_dirs[@]}"; do
      if [ -e "$d/$dll" ]; then copy_with_dlls "$d/$dll" "$stage"; break; fi
    done
  done
}

programs=("$win/window/talvarc.exe" "$win/modemprep/modemprep.exe")
while IFS= read -r cli; do programs+=("$cli"); done < <(find "$win" -name talvarc-cli.exe -not -path '*/CMakeFiles/*')
for p in "${programs[@]}"; do copy_with_dlls "$p" "$stage"; done
# The store of readings is a SQLite file through Qt's plugin.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll sqldrivers/qsqlite.dll; do
  mkdir -p "$stage/$(dirname "$plugin")"
  copy_with_dlls "$qt/plugins/$plugin" "$stage/$(dirname "$plugin")"
done
find "$stage" -name "*.exe" -o -name "*.dll" | xargs x86_64-w64-mingw32-strip --strip-unneeded
# Qt's own texts in Russian, looked for in translations/ beside the programs.
# A .qm catalogue is the same on every platform: Debian's of the same Qt.
qm=/usr/share/qt6/translations/qtbase_ru.qm
[ -s "$qm" ] || { echo "dist.sh: $qm missing (apt install qt6-translations-l10n)" >&2; exit 1; }
mkdir -p "$stage/translations"
cp "$qm" "$stage/translations/"

{
  printf '<!DOCTYPE html>\n<html lang="ru"><head><meta charset="utf-8"><title>ТАЛВИК: руководство оператора</title></head><body>\n'
  markdown "$repo/docs/guide.ru.md"
  printf '</body></html>\n'
} >"$stage/guide.ru.html"
cp -r "$repo/docs/img" "$stage/img"

rm -f "$repo/dist/$name.zip"
(cd "$win/stage" && zip -qr "$repo/dist/$name.zip" "$name")
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
  -DOUTFILE="$repo/dist/talvik-$version-setup.exe" "$here/talvik.nsi"
ls -l "$repo/dist/$name.zip" "$repo/dist/talvik-$version-setup.exe"
