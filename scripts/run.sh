#!/usr/bin/env bash
# Builds tovrin.exe and starts it under Wine: on $DISPLAY when there is one, otherwise on a
# private Xvfb, where it takes a screenshot, prints its path and closes Tovrin again.
# Installs missing Debian packages first. The Wine prefix build/wine-user keeps its settings.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. scripts/lib/setup.sh
. scripts/lib/wine.sh
trap tovrin_cleanup EXIT

tovrin_install_missing || { echo "package installation failed"; exit 1; }
tovrin_configure_build windows || exit 1

export WINEPREFIX=$ROOT/build/wine-user
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  tovrin_wine_template || exit 1
  cp -a "$TOVRIN_WINE_TEMPLATE/." "$WINEPREFIX/"
fi
EXE=$ROOT/build/windows/tovrin.exe

if [ -n "${DISPLAY:-}" ]; then
  "$WINE" "$EXE"
  exit $?
fi

tovrin_xvfb || exit 1
tovrin_spawn "$WINE" "$EXE"
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tovrin' | head -n 1)
[ -n "$wid" ] || { echo "Tovrin's window did not appear"; exit 1; }
sleep 1
mkdir -p "$ROOT/build/screenshots"
shot=$ROOT/build/screenshots/tovrin.png
import -window root "$shot"
echo "Tovrin ran on a virtual display; screenshot: $shot"
xdotool windowclose "$wid" 2>/dev/null || xdotool windowkill "$wid"
"$WINESERVER" -w
