#!/usr/bin/env bash
# Capture Now in the real window: a hung fake CorelDRAW is listed at start-up, the Capture
# button is clicked, and the report (copied through the clipboard) holds the diagnosis block
# with the line of its five samples.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/../app/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
TARGET=$TOVRIN_BUILD_DIR/fake_cdr/CorelDRW.exe
fail() { echo "FAIL: $*"; exit 1; }

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINESERVER" -p
DIR=$TOVRIN_WORK

wait_file() { local i; for i in $(seq 300); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }

# The target hangs in its plug-in at once and stays hung long enough for the click.
tovrin_spawn "$WINE" "$TARGET" --hang plugin --delay-ms 0 --hang-ms 60000 \
  --ready "$(tovrin_winpath "$DIR/ready")" --hanging "$(tovrin_winpath "$DIR/hanging")"
wait_file "$DIR/hanging" || fail "the fake CorelDRAW did not hang"

gui_start || fail "no window"
gui_layout 4 0 || fail "layout"
read -r x y <<<"$(gui_center 6 502)"
[ -n "${x:-}" ] || fail "no Capture button in the layout"
gui_click "$x" "$y"

# The action runs on its own thread; poll the report until the block is complete.
report=""
for i in $(seq 40); do
  sleep 0.5
  xdotool windowactivate --sync "$GUI_WID" >/dev/null 2>&1
  xdotool key --window "$GUI_WID" ctrl+a ctrl+c
  sleep 0.2
  report=$("$WINE" "$PROBE" clipboard | tr -d '\r' | sed 's/\\r\\n/\n/g')
  grep -q -- '--- Top 8 frames ---' <<<"$report" && break
done
echo "$report" | sed 's/^/  report: /'
grep -qE '^\[Capture\] Target: PID [0-9]+  Version 24\.5\.0\.686$' <<<"$report" || fail "target line"
grep -qx '===== Diagnosis =====' <<<"$report" || fail "diagnosis heading"
# Five samples over a second, all in the plug-in's wait; the line follows the heading.
grep -A1 -x '===== Diagnosis =====' <<<"$report" |
  grep -qx 'Samples: 5 over 1\.0 s; the same innermost frame in 5 of 5 (blocked)' || fail "samples line"
grep -qx '\[Stuck in a third-party plugin\] (severity: high)' <<<"$report" || fail "verdict"
grep -qx '  myplug\.cpg!PlugHangWait' <<<"$report" || fail "plug-in frame line"
echo "ok: Capture Now diagnosed the plug-in hang"

gui_stop; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
echo "PASS"
