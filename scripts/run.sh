#!/usr/bin/env bash
# Builds tovrin.exe and starts it under Wine: on $DISPLAY when there is one, otherwise on a
# private Xvfb, where it takes a screenshot, prints its path and closes Tovrin again.
# Installs missing Debian packages first. The Wine prefix build/wine-user keeps its settings.
#   --shots DIR   instead: screenshots of the four pages in all fourteen languages at 96 and
#                 144 DPI, into DIR as PAGE-LANGUAGE-DPIdpi.png (diagnose-cs-144dpi.png), on a
#                 private display; then the Diagnose page after a capture of a fake CorelDRAW
#                 hung in its print DLL (verdict-...), and the four pages again at the smallest
#                 size the window allows (PAGE-LANGUAGE-DPIdpi-min.png)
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
  pages=(diagnose fix cloud about)
  tags=(zh-CN zh-TW cs nl en fr de it ja pl pt-BR ru es tr)   # by language id
  FAKE=$ROOT/build/windows/fake_cdr/CorelDRW.exe
  shoot_pages() {   # lang suffix
    local tab
    for tab in 0 1 2 3; do
      # The frame that shows the tab as the current one shows its whole page.
      gui_show_page "$tab" || { echo "the ${pages[$tab]} page was not drawn (${tags[$1]}, $dpi DPI)"; exit 1; }
      cp "$TOVRIN_WORK/page.png" "$SHOTS/${pages[$tab]}-${tags[$1]}-${dpi}dpi$2.png"
    done
  }
  for dpi in 96 144; do
    # One prefix per DPI. Every language is a fresh start of Tovrin with that language saved
    # in config.json, as a user's choice is kept.
    tovrin_wine_prefix || exit 1
    "$WINESERVER" -p
    "$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
    gui_set_dpi "$dpi"
    # A CorelDRAW stand-in hung in its print DLL for the whole run, for the verdict shots.
    tovrin_spawn "$WINE" "$FAKE" --hang print --delay-ms 0 --hang-ms 3600000 \
      --hanging "$(tovrin_winpath "$TOVRIN_WORK/hanging")"
    for i in $(seq 300); do [ -f "$TOVRIN_WORK/hanging" ] && break; sleep 0.1; done
    for lang in "${!tags[@]}"; do
      gui_set_language "$lang"
      gui_start || { echo "Tovrin's window did not appear (${tags[$lang]}, $dpi DPI)"; exit 1; }
      gui_layout "$lang" 0 || { echo "no layout from the window probe"; exit 1; }
      shoot_pages "$lang" ""
      # Capture: the verdict card's title bar turns to the red of a high severity.
      gui_show_page 0
      gui_layout "$lang" 0
      read -r l t _ <<<"$(awk '$1 == "card" { if (++n == 3) { print $2, $3; exit } }' <<<"$GUI_LAYOUT")"
      gui_click $(gui_center 6 502)
      gui_park_pointer
      bar_x=$(( l + (19 * dpi + 48) / 96 )) bar_y=$(( t + (22 * dpi + 48) / 96 ))
      for i in $(seq 60); do
        gui_shot "$TOVRIN_WORK/verdict.png"
        [ "$(gui_pixel "$TOVRIN_WORK/verdict.png" "$bar_x" "$bar_y")" = C82332 ] && break
        sleep 0.25
      done
      cp "$TOVRIN_WORK/verdict.png" "$SHOTS/verdict-${tags[$lang]}-${dpi}dpi.png"
      "$WINE" "$PROBE" shrink >/dev/null
      shoot_pages "$lang" -min
      gui_stop || { echo "tovrin.exe did not end cleanly (${tags[$lang]}, $dpi DPI)"; exit 1; }
    done
    "$WINESERVER" -k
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
