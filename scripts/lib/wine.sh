# Wine and X helpers shared by the test scripts. Everything started here is
# remembered by pid and ended by tovrin_cleanup (installed as an EXIT trap); the prefixes and
# the script's work folder TOVRIN_WORK are removed by it too, the work folder only when the
# script passed.

TOVRIN_ROOT=${TOVRIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# WinHTTP follows http_proxy even for HTTPS; tests only ever talk to loopback.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
# Windows programs get local time the Windows way.
unset TZ
# A script ended by a signal has failed: the EXIT trap then sees a non-zero status (bash hands
# it 0 after a plain SIGTERM) and keeps the work folder.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

TOVRIN_WINE_TEMPLATE=${TOVRIN_WINE_TEMPLATE:-$TOVRIN_ROOT/build/wine-template}
# What tovrin_prefix_settings puts into a prefix; a template of an older version is made again.
TOVRIN_PREFIX_SETTINGS_VERSION=2
_tovrin_pids=()
_tovrin_prefixes=()
# The script's work folder (screenshots, certificates, dumps, ...): made here, in the script's
# own shell, so that tovrin_cleanup knows it.
_tovrin_work=$(mktemp -d /tmp/tovrin-test.XXXXXX) || { echo "no temporary folder" >&2; exit 1; }
TOVRIN_WORK=$_tovrin_work

# The settings every prefix of ours has, for the prefix in WINEPREFIX (its server running or not).
tovrin_prefix_settings() {
  # Tovrin draws in "Microsoft YaHei UI", Wine's dialogs in Tahoma and Segoe UI; Windows has
  # them, this prefix has Open Sans in their place: Latin, Greek and Cyrillic, with widths and
  # line heights close to those faces'. DirectWrite takes CJK text from Noto Sans CJK by its own
  # fallback; GDI, which has none, through the font link.
  local face
  for face in 'Microsoft YaHei UI' Tahoma 'Segoe UI'; do
    DISPLAY= "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'Open Sans' /f >/dev/null 2>&1 ||
      return 1
  done
  DISPLAY= "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'Open Sans' \
    /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' /f >/dev/null 2>&1 || return 1
  # Tests reach loopback only: a Tovrin started by any test looks for its web service there
  # (tests that need the service start a local one and set their own port).
  DISPLAY= "$WINE" reg add 'HKCU\Software\Tovrin' /v ServiceHost /d localhost /f >/dev/null 2>&1 || return 1
  "$WINESERVER" -w
  printf '%s\n' "$TOVRIN_PREFIX_SETTINGS_VERSION" >"$WINEPREFIX/.tovrin-settings"
}

# Whether the prefix in WINEPREFIX has the current settings.
tovrin_prefix_settings_current() {
  [ "$(cat "$WINEPREFIX/.tovrin-settings" 2>/dev/null)" = "$TOVRIN_PREFIX_SETTINGS_VERSION" ]
}

# Wine keeps a folder for each prefix's server (its socket and lock) outside the prefix:
# Debian's Wine, without /run/user/UID, in a folder of its own under $TMPDIR whose name it
# records in the prefix's file "wineserver"; otherwise in /run/user/UID/wine or /tmp/.wine-UID,
# named after the prefix's device and inode. Removed here once that server has ended.
_tovrin_forget_wineserver() {   # prefix
  local prefix=$1 uid name base
  uid=$(id -u)
  name=server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")
  if [ -f "$prefix/wineserver" ]; then
    base=${TMPDIR:-/tmp}/$(cat "$prefix/wineserver")
    rm -rf "${base:?}/$name"
    rmdir "$base" 2>/dev/null
    rm -f "$prefix/wineserver"
  else
    for base in "/run/user/$uid/wine" "/tmp/.wine-$uid"; do rm -rf "${base:?}/$name"; done
  fi
}

# The template prefix is made once (wineboot and tovrin_prefix_settings) and copied for every test.
tovrin_wine_template() {
  _tovrin_template_ready && return 0
  mkdir -p "$(dirname "$TOVRIN_WINE_TEMPLATE")"
  (
    flock 9
    _tovrin_template_ready && exit 0
    [ -d "$TOVRIN_WINE_TEMPLATE" ] && _tovrin_forget_wineserver "$TOVRIN_WINE_TEMPLATE"
    rm -rf "$TOVRIN_WINE_TEMPLATE"
    export WINEPREFIX=$TOVRIN_WINE_TEMPLATE
    # No display is needed to make a prefix.
    DISPLAY= "$WINE" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w
    tovrin_prefix_settings || exit 1
    _tovrin_forget_wineserver "$TOVRIN_WINE_TEMPLATE"
    [ -d "$TOVRIN_WINE_TEMPLATE/drive_c" ] && touch "$TOVRIN_WINE_TEMPLATE/.ready"
  ) 9>"$TOVRIN_WINE_TEMPLATE.lock"
  _tovrin_template_ready || { echo "could not make a Wine prefix" >&2; return 1; }
}

_tovrin_template_ready() {
  [ -f "$TOVRIN_WINE_TEMPLATE/.ready" ] && WINEPREFIX=$TOVRIN_WINE_TEMPLATE tovrin_prefix_settings_current
}

# A fresh throw-away prefix for one test: exports WINEPREFIX.
tovrin_wine_prefix() {
  tovrin_wine_template || return 1
  local dir
  dir=$(mktemp -d /tmp/tovrin-wine.XXXXXX)
  _tovrin_prefixes+=("$dir")
  cp -a "$TOVRIN_WINE_TEMPLATE/." "$dir/"
  # Its own server folder, not one shared with the template and every other copy.
  rm -f "$dir/wineserver"
  export WINEPREFIX=$dir
  # The server is started before any program: two programs started at once in a prefix that has
  # none each make a server folder, and the one that loses can find its folder gone ("wine:
  # chdir to /tmp/wine-.../server-...: No such file or directory"). It stays a minute after the
  # last program, so a test's pauses do not end it; cleaning up ends it at once.
  "$WINESERVER" -p60
}

# Windows path of a Linux path inside the current prefix (through the Z: drive).
tovrin_winpath() { printf 'Z:%s' "$(printf '%s' "$1" | sed 's|/|\\|g')"; }

# The user's %APPDATA% in the current prefix, as a Linux path.
tovrin_appdata() {
  local u
  u=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e crossover | head -n 1)
  printf '%s/drive_c/users/%s/AppData/Roaming' "$WINEPREFIX" "$u"
}

# The id of the first visible X window whose name matches REGEX, waited for up to SECONDS (20).
# Polled instead of `xdotool search --sync`: a window that vanishes while xdotool looks at it
# (Wine makes and drops helper windows) ends that search with an X error.
tovrin_find_window() {   # REGEX [SECONDS]
  local deadline=$(( $(date +%s) + ${2:-20} )) wid
  while :; do
    wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && { printf '%s' "$wid"; return 0; }
    [ "$(date +%s)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Brings the Windows dialog with that caption to the front and has the box probe
# ($TOVRIN_BOX_PROBE) confirm that it holds the keyboard focus, so that keys typed next reach
# it. The X window is found by REGEX, waited for up to SECONDS (30). On failure it prints why.
tovrin_focus_dialog() {   # REGEX CAPTION [SECONDS]
  local wid
  wid=$(tovrin_find_window "$1" "${3:-30}")
  [ -n "$wid" ] || { echo "no X window for '$2'"; return 1; }
  xdotool windowactivate --sync "$wid" >/dev/null 2>&1
  "$WINE" "$TOVRIN_BOX_PROBE" "$2" foreground >/dev/null || { echo "'$2' did not take the focus"; return 1; }
}

# A private X display with a window manager: exports DISPLAY.
tovrin_xvfb() {
  local fifo display
  fifo=$(mktemp -u /tmp/tovrin-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${TOVRIN_SCREEN:-1600x1400x24}" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  _tovrin_pids+=($!)
  read -r -t 20 display <"$fifo"
  rm -f "$fifo"
  [ -n "$display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$display
  local i
  for i in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox --sm-disable >/dev/null 2>&1 &
  _tovrin_pids+=($!)
  sleep 0.3
}

# Starts a program in the background and remembers its pid: tovrin_spawn cmd args...
tovrin_spawn() {
  "$@" &
  TOVRIN_LAST_PID=$!
  _tovrin_pids+=($TOVRIN_LAST_PID)
}

# A fresh folder inside the work folder, for a script that wants several; fine in $(...).
tovrin_tempdir() {
  mktemp -d "${_tovrin_work:?the work folder is gone}/dir.XXXXXX"
}

# Ends what was started, removes the prefixes and their server folders, and the work folder
# when the script passed; when it failed, the work folder stays and one line names it.
tovrin_cleanup() {
  local status=$? p
  [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null && xdotool keyup Return Escape Control_L Alt_L >/dev/null 2>&1
  for p in "${_tovrin_prefixes[@]}"; do
    WINEPREFIX=$p "$WINESERVER" -k >/dev/null 2>&1
  done
  for p in "${_tovrin_pids[@]}"; do
    kill "$p" >/dev/null 2>&1
  done
  for p in "${_tovrin_pids[@]}"; do
    wait "$p" >/dev/null 2>&1
  done
  for p in "${_tovrin_prefixes[@]}"; do
    # -w returns once the server that -k ended is gone; only then is its folder free.
    WINEPREFIX=$p timeout 30 "$WINESERVER" -w >/dev/null 2>&1
    [ -d "$p" ] && _tovrin_forget_wineserver "$p"
    rm -rf "$p"
  done
  if [ -n "$_tovrin_work" ]; then
    if [ "$status" -eq 0 ]; then rm -rf "$_tovrin_work"
    else echo "kept for inspection: $_tovrin_work"
    fi
  fi
  _tovrin_pids=(); _tovrin_prefixes=(); _tovrin_work=""
}
