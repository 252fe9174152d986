#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a scratch
# root, checks what it declares and carries, and starts both programs from
# that root offscreen: each must still run after 2 s. Lintian must find no
# error and no warning. Exit 77: no dpkg tools or no lintian.
# usage: deb_install_test.sh CPACK BUILD_DIR [hardened|unhardened]
set -uo pipefail
cpack=$1
build=$2
hardening=${3:-hardened}

for tool in dpkg-deb dpkg-shlibdeps lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (apt install dpkg-dev lintian)"
    exit 77
  fi
done

work=$(mktemp -d /tmp/talvik_deb_XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# The package, built in a directory of its own so that it leaves the build tree alone.
timeout 240 "$cpack" -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/pkg/*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $work/pkg"
deb=${debs[0]}
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6serialport6 libqt6charts6 libqt6gui6 libqt6core6 libqt6sql6 libqt6sql6-sqlite libc6 fonts-liberation fonts-dejavu-core; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done
dpkg-deb -I "$deb" postinst >/dev/null || fail "no postinst"
# The description names the lines, the store, the history and the summary,
# and has a Russian paragraph of its own (GDebi shows it to the operator).
description=$(dpkg-deb -f "$deb" Description)
for word in TCP "store of readings" history summary "окно оператора" "базу" "сводки"; do
  grep -q "$word" <<<"$description" || fail "Description lacks «$word»"
done
grep -qx ' \.' <<<"$description" || fail "Description has no paragraph of its own for the Russian text"

# talvarc-web goes into the package wherever it was built (Qt HTTP Server and libsodium there).
programs=(talvarc talvarc-cli modemprep metersim)
if [ -x "$build/web/talvarc-web" ]; then
  programs+=(talvarc-web)
  for lib in libqt6httpserver6 libsodium23 libqt6network6; do
    grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib (talvarc-web)"
  done
fi

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
for program in "${programs[@]}"; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program missing or not executable"
  [ -s "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
  # Help and version without a window or a display.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$root/usr/bin/$program" --version \
    | grep -q "^$program [0-9]" || fail "$program --version"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$root/usr/bin/$program" --help >/dev/null ||
    fail "$program --help"
done
for f in usr/share/metainfo/invalid.talvik.talvarc.metainfo.xml usr/share/metainfo/invalid.talvik.modemprep.metainfo.xml \
         usr/share/doc/talvik-tools/changelog.gz \
         usr/share/doc/talvik-tools/examples/talvarc-cli-monthly.service \
         usr/share/doc/talvik-tools/examples/talvarc-cli-monthly.timer \
         usr/share/doc/talvik-tools/examples/talvarc-cli-nightly.service \
         usr/share/doc/talvik-tools/examples/talvarc-cli-nightly.timer; do
  [ -s "$root/$f" ] || fail "$f missing"
done
grep -q -- "--all-nodes --daily last-month" "$root/usr/share/doc/talvik-tools/examples/talvarc-cli-monthly.service" ||
  fail "the timer example does not read every node"
grep -q -- "--all-nodes --hourly yesterday --daily yesterday" "$root/usr/share/doc/talvik-tools/examples/talvarc-cli-nightly.service" ||
  fail "the nightly example does not read every node"
if [[ " ${programs[*]} " == *" talvarc-web "* ]]; then
  unit=$root/usr/share/doc/talvik-tools/examples/talvarc-web.service
  [ -s "$unit" ] || fail "the talvarc-web unit example is missing"
  grep -q "^ExecStart=/usr/bin/talvarc-web --listen 127.0.0.1:8080" "$unit" || fail "the unit does not start talvarc-web on loopback"
  if command -v systemd-analyze >/dev/null; then
    # The unit as systemd reads it (its user need not exist here).
    systemd-analyze verify "$unit" 2>&1 | grep -v "talvik" | grep -Ei "error|unknown|invalid" && fail "systemd-analyze verify"
  fi
  # The unpacked server starts on a free port of 127.0.0.1 over a scratch store, says where, and stops on TERM.
  web_home=$work/web-home
  mkdir -p "$web_home"
  coproc WEB { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TALVIK_HOME="$web_home" HOME="$web_home" \
               timeout -k 1 20 "$root/usr/bin/talvarc-web" --listen 127.0.0.1:0 2>"$work/web.log"; }
  web_pid=$WEB_PID
  line=
  read -r -t 15 line <&"${WEB[0]}"
  kill -TERM "$web_pid" 2>/dev/null
  wait "$web_pid"
  grep -Eq "^talvarc-web: http://127\.0\.0\.1:[0-9]+/" <<<"$line" || { cat "$work/web.log"; fail "talvarc-web from the package said: $line"; }
  echo "talvarc-web: listened from the unpacked package ($line)"
fi

# Lintian, informational and pedantic tags included: not one tag.
# A sanitizer build is not hardened by design: its hardening tags are left out.
lintian -I --pedantic --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
unexpected='^[EWIPX]: '
if [ "$hardening" = unhardened ]; then
  grep -vE '^[EWIPX]: [^ ]+ hardening-no-' "$work/lintian.log" >"$work/lintian-tags.log"
else
  cp "$work/lintian.log" "$work/lintian-tags.log"
fi
if grep -E "$unexpected" "$work/lintian-tags.log"; then
  fail "lintian"
fi
echo "lintian -I --pedantic: no tag"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --pedantic --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli validate --pedantic"; }
  echo "appstreamcli validate --pedantic: passed"
fi
for f in usr/share/applications/talvarc.desktop usr/share/applications/modemprep.desktop \
         usr/share/icons/hicolor/scalable/apps/talvarc.svg usr/share/icons/hicolor/scalable/apps/modemprep.svg; do
  [ -s "$root/$f" ] || fail "$f missing"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
fi

# A fresh account: a root without its report folder, as after installing.
export TALVIK_HOME=$work/home
mkdir -p "$TALVIK_HOME"
export QT_QPA_PLATFORM=offscreen
for program in talvarc modemprep; do
  # timeout ends the program after 2 s (KILL 1 s later if TERM is ignored);
  # its exit 124 or 137 says the program was still running then.
  timeout -k 1 2 "$root/usr/bin/$program" >"$work/$program.log" 2>&1
  rc=$?
  if [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ]; then
    cat "$work/$program.log"
    fail "$program ended within 2 s (exit $rc)"
  fi
  echo "$program: up for 2 s from the unpacked package"
done
[ ! -e "$TALVIK_HOME/arc" ] || fail "a program made the report folder itself"
echo "PASS"
