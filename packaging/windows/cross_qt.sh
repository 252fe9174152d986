#!/usr/bin/env bash
# Builds Qt for Windows x64 (MinGW-w64) once per machine and prints its prefix.
#   packaging/windows/cross_qt.sh [THIRDPARTY_DIR]
# qtbase comes from Debian's source package; Qt Serial Port and Qt Charts from
# pinned tarballs in THIRDPARTY_DIR (default ../shared/thirdparty beside the
# repository, or $TALVIK_THIRDPARTY), checked against the hashes below.
# The result lives under ~/.cache/talvik/ in a folder named by the Qt version
# and a hash of everything that shapes the build, so a change of flags builds anew.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

QT_VERSION=6.4.2
declare -A PINNED=(
  [qtserialport-everywhere-src-$QT_VERSION.tar.xz]=5c09ddd21121198dad189af694803d43366cebd767138fc5ba4e30299a53dd9d
  [qtcharts-everywhere-src-$QT_VERSION.tar.xz]=e3686c776025ca22f2a3a31d6940a06089502854a50c6d46648aa7cb05e0fa07
)
# wintab.h is not in Debian's source; the Windows platform plugin of 6.4 needs OpenGL on.
# Network for TCP lines, SQL with its bundled SQLite for the store of readings.
QTBASE_FLAGS=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF
  -DFEATURE_network=ON -DFEATURE_openssl=OFF
  -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_odbc=OFF
  -DFEATURE_pkg_config=OFF -DFEATURE_opengl=ON)
JOBS=${TALVIK_QT_JOBS:-8}

thirdparty=${1:-${TALVIK_THIRDPARTY:-$repo/../shared/thirdparty}}
[ "$thirdparty" = --cached ] && thirdparty=
cache=${XDG_CACHE_HOME:-$HOME/.cache}/talvik
key=$( { echo "$QT_VERSION"; printf '%s\n' "${QTBASE_FLAGS[@]}" "${PINNED[@]}";
         x86_64-w64-mingw32-g++-posix -dumpfullversion; } | sha256sum | cut -c1-12)
prefix=$cache/qt-$QT_VERSION-mingw64-$key
# --cached: print the prefix and succeed only when it is built already.
if [ "${1:-}" = --cached ]; then [ -f "$prefix/.complete" ] && echo "$prefix"; exit $?; fi
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

log() { echo "cross Qt: $*" >&2; }
# One build at a time per cache: a second caller waits for the first and then
# finds the finished prefix.
mkdir -p "$cache"
exec 9>"$cache/.lock-$key"
flock 9
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/src"

for f in "${!PINNED[@]}"; do
  echo "${PINNED[$f]}  $thirdparty/$f" | sha256sum -c --quiet - ||
    { log "$thirdparty/$f is missing or not the pinned $f"; exit 1; }
done

# A deb-src entry for the same mirrors as the machine's deb entries.
# Both formats: deb822 files (*.sources) and one-line lists, as the
# installer writes /etc/apt/sources.list.
if ! apt-get source --download-only --print-uris qt6-base >/dev/null 2>&1; then
  shopt -s nullglob
  deb822=(/etc/apt/sources.list.d/*.sources)
  lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  shopt -u nullglob
  if [ ${#deb822[@]} -gt 0 ]; then
    src_list=/etc/apt/sources.list.d/talvik-deb-src.sources
    log "adding $src_list"
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "${deb822[@]}" |
      $sudo tee "$src_list" >/dev/null
  fi
  src_one=/etc/apt/sources.list.d/talvik-deb-src.list
  existing=()
  for f in "${lists[@]}"; do [ -f "$f" ] && [ "$f" != "$src_one" ] && existing+=("$f"); done
  if [ ${#existing[@]} -gt 0 ] && grep -qhE '^[[:space:]]*deb[[:space:]]' "${existing[@]}"; then
    log "adding $src_one"
    # Debian's own suites only: another vendor's list may serve no sources.
    sed -nE '/[[:space:]]bookworm(-updates|-security)?[[:space:]]/s/^[[:space:]]*deb([[:space:]])/deb-src\1/p' \
      "${existing[@]}" | $sudo tee "$src_one" >/dev/null
  fi
  $sudo apt-get update -qq
fi
log "qtbase source from Debian"
(cd "$work/src" && apt-get source --download-only -qq qt6-base >/dev/null)
dsc=$(ls "$work"/src/qt6-base_*.dsc)
case $(basename "$dsc") in qt6-base_$QT_VERSION*) ;; *) log "Debian serves $(basename "$dsc"), not Qt $QT_VERSION"; exit 1;; esac
dpkg-source --no-check -x "$dsc" "$work/src/qtbase" >/dev/null

# Debian's qtbase source leaves out the bundled SQLite; the SQLite plugin is
# built from the amalgamation of Debian's own sqlite3 source instead.
log "SQLite amalgamation from Debian's sqlite3 source"
mkdir -p "$work/src/sqlite" "$work/build-sqlite"
(cd "$work/src/sqlite" && apt-get source --download-only -qq sqlite3 >/dev/null)
dpkg-source --no-check -x "$(ls "$work"/src/sqlite/sqlite3_*.dsc)" "$work/src/sqlite/tree" >/dev/null
(cd "$work/build-sqlite" && "$work/src/sqlite/tree/configure" --disable-tcl >"$work/sqlite.log" 2>&1 &&
  make sqlite3.c >>"$work/sqlite.log" 2>&1) || { tail -n 20 "$work/sqlite.log" >&2; exit 1; }
mkdir -p "$work/src/qtbase/src/3rdparty/sqlite"
cp "$work/build-sqlite/sqlite3.c" "$work/build-sqlite/sqlite3.h" "$work/src/qtbase/src/3rdparty/sqlite/"

export PKG_CONFIG_LIBDIR=/nonexistent
cross=(-G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake"
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
log "qtbase: configure"
cmake -S "$work/src/qtbase" -B "$work/build-qtbase" "${cross[@]}" "${QTBASE_FLAGS[@]}" >"$work/qtbase-configure.log" 2>&1 ||
  { tail -n 40 "$work/qtbase-configure.log" >&2; exit 1; }
log "qtbase: build with $JOBS jobs (several minutes)"
cmake --build "$work/build-qtbase" --parallel "$JOBS" >"$work/qtbase-build.log" 2>&1 ||
  { grep -m 20 -B2 -A8 'error' "$work/qtbase-build.log" >&2; exit 1; }
cmake --install "$work/build-qtbase" >/dev/null

for m in qtserialport qtcharts; do
  log "$m"
  tar -C "$work/src" -xJf "$thirdparty/$m-everywhere-src-$QT_VERSION.tar.xz"
  srcdir=$(ls -d "$work"/src/$m-everywhere-src-$QT_VERSION)
  "$prefix/bin/qt-cmake" -S "$srcdir" -B "$work/build-$m" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >"$work/$m.log" 2>&1 &&
    cmake --build "$work/build-$m" --parallel "$JOBS" >>"$work/$m.log" 2>&1 &&
    cmake --install "$work/build-$m" >>"$work/$m.log" 2>&1 ||
    { tail -n 40 "$work/$m.log" >&2; exit 1; }
done
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
