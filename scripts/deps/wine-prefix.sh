# How the 64-bit Wine prefix that runs the Windows tree's programs is made: run inside the
# Debian 13 userland by scripts/deps/wine10-prefix.sh, whose cache entry this file's hash keys
# too, so any change here remakes it.

# Makes a prefix in $1 (WINEARCH, WINEDEBUG and WINEDLLOVERRIDES come from env.sh).
build_wine_prefix() {
  local dest=$1
  mkdir -p "$dest"
  WINEPREFIX=$dest env -u DISPLAY wineboot -i >/dev/null 2>&1
  WINEPREFIX=$dest wineserver -w
  # Wine does not load its own font folder: give the prefix the fonts for GUI tests.
  local fonts="$dest/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  cp -n /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
  # GUI tests: unmanaged windows (a managed hidden window stalls for 2 s), and a virtual
  # desktop (large enough for the control window at 150 %), which gives windows their frames
  # and the notification area its tray.
  local key
  for key in \
    'HKCU\Software\Wine\X11 Driver|Managed|N' \
    'HKCU\Software\Wine\Explorer|Desktop|Default' \
    'HKCU\Software\Wine\Explorer\Desktops|Default|1600x1200'; do
    IFS='|' read -r path name value <<<"$key"
    WINEPREFIX=$dest env -u DISPLAY wine reg add "$path" /v "$name" /d "$value" /f >/dev/null 2>&1
  done
  WINEPREFIX=$dest wineserver -w
}
