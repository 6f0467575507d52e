#!/usr/bin/env bash
# Builds tovrin.exe and starts it under Wine: on $DISPLAY when there is one, otherwise on a
# private Xvfb, where it takes a screenshot, prints its path and closes Tovrin again.
# Installs missing Debian packages first. The Wine prefix build/wine-user keeps its settings.
#   --shots DIR   instead: screenshots of every page at 96 and 144 DPI, in English and in
#                 Simplified Chinese, each in a fresh prefix on a private display, into DIR
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. scripts/lib/setup.sh
. scripts/lib/wine.sh
trap tovrin_cleanup EXIT

SHOTS=""
if [ "${1:-}" = "--shots" ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 [--shots DIR]"; exit 2; }
  mkdir -p "$2" && SHOTS=$(cd "$2" && pwd)
fi

tovrin_install_missing || { echo "package installation failed"; exit 1; }
tovrin_configure_build windows || exit 1

if [ -n "$SHOTS" ]; then
  . tests/app/gui_lib.sh
  EXE=$ROOT/build/windows/tovrin.exe
  PROBE=$ROOT/build/windows/tests/app/window_probe.exe
  tovrin_xvfb || exit 1
  names=(diagnose fix cloud about)
  for dpi in 96 144; do
    for lang in 4 0; do
      tag=$([ "$lang" = 4 ] && echo en || echo zh-CN)
      tovrin_wine_prefix || exit 1
      gui_set_dpi "$dpi"
      gui_set_language "$lang"
      gui_start || { echo "Tovrin's window did not appear"; exit 1; }
      for tab in 0 1 2 3; do
        gui_layout "$lang" "$tab" || exit 1
        gui_click $(gui_center 7 $((300 + tab)))
        gui_park_pointer
        sleep 0.6
        gui_shot "$SHOTS/${names[$tab]}-$tag-${dpi}dpi.png"
      done
      gui_stop || echo "tovrin.exe exited with $?"
      "$WINESERVER" -k >/dev/null 2>&1
    done
  done
  echo "Screenshots: $SHOTS"
  exit 0
fi

export WINEPREFIX=$ROOT/build/wine-user
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  tovrin_wine_template || exit 1
  cp -a "$TOVRIN_WINE_TEMPLATE/." "$WINEPREFIX/"
  rm -f "$WINEPREFIX/wineserver"   # a server folder of its own, not the template's
fi
# A prefix made before the test prefix's settings last changed (fonts) gets them now.
tovrin_prefix_settings_current || tovrin_prefix_settings || { echo "could not update $WINEPREFIX"; exit 1; }
EXE=$ROOT/build/windows/tovrin.exe

if [ -n "${DISPLAY:-}" ]; then
  "$WINE" "$EXE"
  exit $?
fi

tovrin_xvfb || exit 1
tovrin_spawn "$WINE" "$EXE"
wid=$(tovrin_find_window '^Tovrin' 60)
[ -n "$wid" ] || { echo "Tovrin's window did not appear"; exit 1; }
sleep 1
mkdir -p "$ROOT/build/screenshots"
shot=$ROOT/build/screenshots/tovrin.png
import -window root "$shot"
echo "Tovrin ran on a virtual display; screenshot: $shot"
# Closed the way a user closes it (WM_CLOSE, through the window probe, which waits for the exit);
# destroying the X window alone would leave tovrin.exe running.
"$WINE" "$ROOT/build/windows/tests/app/window_probe.exe" close >/dev/null || xdotool windowkill "$wid"
"$WINESERVER" -w
