# Sourced: a Wine prefix of our own for the Windows pass, quiet, without the
# Mono and Gecko prompts. Needs WINEPREFIX set by the caller.
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# wine_init: a fresh prefix (about 25 s).
wine_init() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$WINE" wineboot --init >"$WINEPREFIX.boot.log" 2>&1 || { tail -n 20 "$WINEPREFIX.boot.log" >&2; return 1; }
  # Wine has no Arial and Courier New of its own: their metric twins on the
  # host stand in, as the fonts of a Windows machine would.
  local face
  for face in "Arial=Liberation Sans" "Courier New=Liberation Mono"; do
    "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${face%%=*}" /t REG_SZ /d "${face#*=}" /f \
      >/dev/null 2>&1
  done
  "$WINESERVER" -w
}

# wine_map_com N DEVICE: COM N of the prefix is DEVICE (a pseudo-terminal).
# A link in dosdevices/ made by hand is overwritten at start; the registry wins.
wine_map_com() {
  "$WINE" reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w
}

# wine_path UNIX_PATH: the same place as Windows sees it (drive Z:).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }
