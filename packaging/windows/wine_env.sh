# Sourced: a Wine prefix of our own for the Windows pass, quiet, without the
# Mono and Gecko prompts. Needs WINEPREFIX set by the caller.
WINE=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# wine_init: a fresh prefix (about 25 s).
wine_init() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$WINE" wineboot --init >/dev/null 2>&1
  wineserver -w
}

# wine_map_com N DEVICE: COM N of the prefix is DEVICE (a pseudo-terminal).
# A link in dosdevices/ made by hand is overwritten at start; the registry wins.
wine_map_com() {
  "$WINE" reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
}

# wine_path UNIX_PATH: the same place as Windows sees it (drive Z:).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }
