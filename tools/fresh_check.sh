#!/usr/bin/env bash
# Proves that the README's two commands pass on a fresh Debian 12: makes a
# minimal bookworm root (debootstrap --variant=minbase), clones this
# repository's committed branch into it, runs `./dev.sh demo` and
# `./dev.sh test` there and prints each one's time and exit code.
#   tools/fresh_check.sh [ROOT_DIR]     (as root; needs the package mirror)
# ROOT_DIR defaults to a new folder under /var/tmp; it is unmounted and
# removed at the end, also on failure (TALVIK_FRESH_KEEP=1 keeps it).
# The mirror is the one this machine's apt uses for bookworm. The pinned
# third-party sources of the Windows pass are copied beside the clone, where
# the README says they are.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh_check: run as root (debootstrap, chroot, mounts)" >&2; exit 2; }

branch=$(git -C "$repo" rev-parse --abbrev-ref HEAD)
commit=$(git -C "$repo" rev-parse HEAD)
git -C "$repo" diff --quiet HEAD -- || echo "fresh_check: uncommitted changes are not checked (clone of $branch at ${commit:0:10})"
thirdparty=${TALVIK_THIRDPARTY:-$repo/../shared/thirdparty}
[ -d "$thirdparty" ] || { echo "fresh_check: no third-party sources in $thirdparty (set TALVIK_THIRDPARTY)" >&2; exit 2; }

# The first Debian mirror of this machine's apt sources, one-line or deb822
# ("deb" entries only, not "deb-src").
mirror() {
  local f u
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    u=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' "$f")
    [ -n "$u" ] && { echo "$u"; return 0; }
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    u=$(awk 'BEGIN{RS=""} /Types:([^\n]* )?deb( |\n|$)/ && /Suites:[^\n]*bookworm( |\n|$)/ {
           if (match($0, /URIs:[ \t]*[^ \t\n]+/)) { u = substr($0, RSTART, RLENGTH); sub(/URIs:[ \t]*/, "", u); print u; exit } }' "$f")
    [ -n "$u" ] && { echo "$u"; return 0; }
  done
  return 0
}
url=$(mirror)
[ -n "$url" ] || { echo "fresh_check: no bookworm mirror in /etc/apt/sources.list*" >&2; exit 2; }

if ! command -v debootstrap >/dev/null; then
  echo "fresh_check: installing debootstrap"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

root=${1:-$(mktemp -d /var/tmp/talvik-fresh.XXXXXX)}
mkdir -p "$root"
root=$(cd "$root" && pwd)
case $root in /|/usr|/var|/tmp|/home|/root) echo "fresh_check: refusing root folder $root" >&2; exit 2;; esac

mounted=()
cleanup() {
  local status=$?
  # What still runs inside the root (a test's server left behind) ends first,
  # each by its own id.
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" 2>/dev/null || true
  done
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "fresh_check: mounts remain under $root; not removing it" >&2
  elif [ "${TALVIK_FRESH_KEEP:-0}" = 1 ]; then
    echo "fresh_check: root kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

t0=$SECONDS
echo "== debootstrap --variant=minbase bookworm $root $url"
debootstrap --variant=minbase bookworm "$root" "$url" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"
# The sources a Debian 12 installation has: the release, its updates, security.
security=${url%/debian}/debian-security
[ "$security" = "$url/debian-security" ] && security=http://deb.debian.org/debian-security
cat >"$root/etc/apt/sources.list" <<EOF
deb $url bookworm main
deb $url bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# As in any chroot, packages start no services (PostgreSQL's own cluster):
# the tests start what they need themselves.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
echo "   $((SECONDS - t0)) s"

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" && mounted+=("$root/sys")
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted+=("$root/dev")

echo "== clone of $branch (${commit:0:10}) into $root/work/talvik"
mkdir -p "$root/work/shared"
git clone -q --branch "$branch" "$repo" "$root/work/talvik"
cp -r "$thirdparty" "$root/work/shared/thirdparty"

# A newcomer's shell: no display, no proxies or build settings of this machine.
run() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /work/talvik && $1"
}
results=()
for cmd in "./dev.sh demo" "./dev.sh test"; do
  echo "== $cmd"
  t=$SECONDS
  status=0
  run "$cmd" || status=$?
  results+=("$cmd: $((SECONDS - t)) s, exit $status")
  echo "== $cmd: $((SECONDS - t)) s, exit $status"
done

echo "== fresh Debian 12 ($branch ${commit:0:10}):"
printf '   %s\n' "${results[@]}"
for r in "${results[@]}"; do case $r in *", exit 0") ;; *) exit 1;; esac; done
