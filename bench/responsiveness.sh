#!/usr/bin/env bash
# Does Tovrin's window answer while its actions run? Under Wine on a private display, a probe
# sends WM_NULL to the real tovrin.exe every 50 ms and times each round trip during
#   (a) the first capture of a hung fake CorelDRAW (the symbol engine starts),
#   (b) slimming a generated 300 MB document through the real dialog and question (the dialog
#       and the question, the system's own windows made on the window's thread, apart and not
#       counted for the goal),
#   (c) a cleanup of 50,000 files,
#   (d) Update Signatures against a local service that accepts the connection and never answers
#       (until the request's deadline ends the update),
# and prints the longest round trip and the 99th percentile of each. Goal: longest <= 100 ms.
#   bash bench/responsiveness.sh
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. scripts/lib/wine.sh
. tests/app/gui_lib.sh
trap tovrin_cleanup EXIT
cmake --preset windows >/dev/null && cmake --build --preset windows -j8 >/dev/null || exit 1
BUILD=$ROOT/build/windows
EXE=$BUILD/tovrin.exe
PROBE=$BUILD/tests/app/window_probe.exe
BOX_PROBE=$BUILD/tests/maintenance/box_probe.exe
TARGET=$BUILD/fake_cdr/CorelDRW.exe
GOAL_MS=100
fail() { echo "FAIL: $*"; exit 1; }

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
"$WINESERVER" -p
WORK=$TOVRIN_WORK
APPDATA=$(tovrin_appdata)
RESULTS=()

wait_file() { local i; for i in $(seq 600); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }
button() {   # id: clicks the button (primary or secondary) of the last layout
  local c
  c=$(for k in 5 6; do gui_center $k "$1"; done | head -n 1)
  [ -n "$c" ] || fail "no button $1"
  gui_click $c
}
answer() {   # caption key [text typed first]
  local wid
  wid=$(tovrin_find_window "^${1//(/\\(}" 30)
  [ -n "$wid" ] || fail "no window '$1'"
  xdotool windowactivate --sync "$wid" >/dev/null 2>&1
  "$WINE" "$BOX_PROBE" "$1" foreground >/dev/null || fail "'$1' did not take the focus"
  xdotool type --delay 20 "${3:-}"
  xdotool key --clearmodifiers "$2"
}
# Starts the probe; mark_phase begins its next phase; end_probe stops it and records the figures
# of each phase under its name (the case's name for phase 0, then the names given).
start_probe() {
  rm -f "$WORK"/stop* "$WORK/trips.txt"
  PHASES=0
  "$WINE" "$PROBE" roundtrips "$(tovrin_winpath "$WORK/stop")" >"$WORK/trips.txt" 2>/dev/null &
  PROBE_PID=$!
  _tovrin_pids+=($PROBE_PID)
  sleep 0.5
}
mark_phase() { PHASES=$((PHASES + 1)); touch "$WORK/stop.$PHASES"; }
end_probe() {   # name of phase 0, of phase 1, ...
  touch "$WORK/stop"
  wait "$PROBE_PID"
  tr -d '\r' <"$WORK/trips.txt" >"$WORK/trips.clean"
  local k=0 name line
  for name in "$@"; do
    line=$(awk -v k=$k '$1 == "phase" && $2 == k { $1 = $2 = ""; print substr($0, 3) }' "$WORK/trips.clean")
    [ -n "$line" ] || fail "$name: the probe measured nothing"
    RESULTS+=("$name|$line")
    echo "$name: $line"
    awk -v k=$k '$1 == "slow" && $2 == k { print "    slow round trip at " $3 " ms: " $4 " ms" }' "$WORK/trips.clean"
    k=$((k + 1))
  done
}
show_page() {   # tab
  gui_layout 4 0 || fail "layout"
  gui_show_page "$1" || fail "page $1 is not shown"
  gui_layout 4 "$1" || fail "layout"
}

# (a) The first capture of a hung target.
tovrin_spawn "$WINE" "$TARGET" --hang plugin --delay-ms 0 --hang-ms 300000 \
  --ready "$(tovrin_winpath "$WORK/ready")" --hanging "$(tovrin_winpath "$WORK/hanging")"
TARGET_PID=$TOVRIN_LAST_PID
wait_file "$WORK/hanging" || fail "the fake CorelDRAW did not hang"
gui_start || fail "no window"
show_page 0
start_probe
button 502
gui_wait_idle 120 || fail "the capture did not end"
end_probe "(a) first capture of a hung target"
gui_copy_report '--- Top 8 frames ---' || fail "no diagnosis"
gui_stop || fail "exit code"
kill "$TARGET_PID" 2>/dev/null
"$WINE" taskkill /f /im CorelDRW.exe >/dev/null 2>&1

# (b) Slimming a generated 300 MB document.
mkdir -p "$WINEPREFIX/drive_c/docs"
python3 tests/app/make_document.py "$WINEPREFIX/drive_c/docs/large.cdr" 300 || fail "make_document"
echo "document: $(du -m "$WINEPREFIX/drive_c/docs/large.cdr" | cut -f1) MB"
gui_start || fail "no window"
show_page 1
start_probe
button 508
answer 'Select CDR files to slim (multi-select supported)' Return 'C:\docs\large.cdr'
answer 'File Slimming Confirmation' Return
mark_phase
gui_wait_idle 600 || fail "the slim did not end"
end_probe "(b) the open-file dialog and the question" "(b) slimming a 300 MB document"
gui_copy_report '^\[Slim\] Done: succeeded 1 ' || fail "the document was not slimmed"
gui_stop || fail "exit code"
rm -rf "$WINEPREFIX/drive_c/docs"

# (c) A cleanup of 50,000 files.
python3 - "$APPDATA/Corel/CorelDRAW Graphics Suite 2024" <<'EOF'
import os, sys
base = sys.argv[1]
for folder, count in (("Temp", 30000), ("Data/ThumbnailCache", 15000), ("Draw/PreviewCache", 5000)):
    for i in range(count):
        d = os.path.join(base, folder, "d%03d" % (i // 250))
        if i % 250 == 0:
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "f%05d.tmp" % i), "wb") as f:
            f.write(b"x" * 100)
EOF
gui_start || fail "no window"
show_page 1
start_probe
button 505
gui_wait_idle 600 || fail "the cleanup did not end"
end_probe "(c) cleanup of 50,000 files"
gui_copy_report '^\[Cleanup\] Done, freed' || fail "nothing cleaned"
gui_stop || fail "exit code"

# (d) Update Signatures against a service that accepts and never answers (the test service's
# stall port; the request's deadline ends the update after 20 s).
. tests/cloud/service_lib.sh
mkdir -p "$WORK/certs" "$WORK/control"
cloud_make_certs "$WORK/certs" || fail "openssl"
cloud_trust_ca "$WORK/certs/ca.pem" || fail "could not trust the test CA"
cloud_start_service "$WORK/control" "$WORK/certs" || fail "no test service"
cloud_use_service "$CLOUD_STALL_PORT"
gui_start || fail "no window"
show_page 2
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 1 /f >/dev/null 2>&1
start_probe
button 509
gui_wait_idle 30 || fail "the update did not end within 30 s"
end_probe "(d) update against a stalled service"
gui_copy_report '^\[Cloud\] Cloud unreachable, keeping current signatures$' || fail "no unreachable line"
gui_stop || fail "exit code"

echo
printf '%-42s %8s %12s %10s\n' case rounds "longest ms" "p99 ms"
met=1
for r in "${RESULTS[@]}"; do
  name=${r%%|*}
  read -r _ rounds _ longest _ p99 <<<"${r#*|}"
  printf '%-42s %8s %12s %10s\n' "$name" "$rounds" "$longest" "$p99"
  # The open-file dialog and the question box are the system's own, made on the window's thread.
  [[ $name == *dialog* ]] && continue
  awk -v l="$longest" -v g=$GOAL_MS 'BEGIN { exit !(l <= g) }' || met=0
done
[ $met -eq 1 ] && echo "goal met: every longest round trip of an action <= $GOAL_MS ms" ||
  echo "goal missed: a round trip took longer than $GOAL_MS ms"
