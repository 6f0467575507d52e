#!/usr/bin/env bash
# The hang watch under Wine: the real tovrin.exe watches three fake CorelDRAWs that answer, and
# prints
#   (a) Tovrin's own processor time while it watches them, over SECONDS (30) once their symbols
#       are loaded (the kernel's count for tovrin.exe's process; goal: under 1 % of one core),
#       and its memory then,
#   (b) the time from asking one of them to hang (busy, threshold 2 s) to the watch's verdict in
#       the report (between the last copy of the report without it and the first with it),
#   (c) from capture_bench: the longest suspension of a sample and the walks that follow the
#       last sample, for episodes of a busy and of a blocked target.
#   bash bench/watch_bench.sh [seconds]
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
TARGET=$BUILD/fake_cdr/CorelDRW.exe
SECONDS_WATCHED=${1:-30}
THRESHOLD=2
fail() { echo "FAIL: $*"; exit 1; }
now() { date +%s.%N; }

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINESERVER" -p
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Tovrin' /v HangSeconds /d $THRESHOLD /f >/dev/null 2>&1
DIR=$TOVRIN_WORK

wait_file() { local i; for i in $(seq 600); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }
# Polls the report until the regex matches N lines (up to 180 s); LAST_MISS: the last copy without.
wait_lines() {   # regex n
  local deadline=$(( $(date +%s) + 180 )) at
  LAST_MISS=$(now)
  while :; do
    at=$(now)
    gui_copy_report >/dev/null 2>&1 || GUI_REPORT=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
    [ "$(grep -cE -- "$1" <<<"$GUI_REPORT")" -ge "$2" ] && return 0
    LAST_MISS=$at
    [ "$(date +%s)" -ge "$deadline" ] && return 1
  done
}

for i in 1 2 3; do
  tovrin_spawn "$WINE" "$TARGET" --hang busy --hang-on-request --hang-ms 600000 \
    --ready "$(tovrin_winpath "$DIR/ready$i")"
  wait_file "$DIR/ready$i" || fail "fake CorelDRAW $i did not start"
done
gui_start || fail "no window"
gui_layout 4 0 || fail "layout"
pid=$(awk '$1 == "instance" { print $3; exit }' <<<"$GUI_LAYOUT")
gui_click $(gui_center 5 512)
wait_lines '^\[Watch\] PID [0-9]+ ready to capture' 3 || fail "the watch did not load the symbols of three instances"

# Under Wine, GetProcessTimes of another process went backwards here: the kernel's count of
# tovrin.exe's process (user + system ticks of all its threads) is what is taken, and
# GetProcessTimes is shown beside it.
ticks() { awk '{ print $14 + $15 }' "/proc/$GUI_PID/stat"; }
cpu_ms() { "$WINE" "$PROBE" cpu | tr -d '\r' | sed -n 's/^cpu_ms //p'; }
hz=$(getconf CLK_TCK)
k0=$(ticks); c0=$(cpu_ms); t0=$(now)
sleep "$SECONDS_WATCHED"
k1=$(ticks); c1=$(cpu_ms); t1=$(now)
[ -n "$k0" ] && [ -n "$k1" ] || fail "no processor time of tovrin.exe"
python3 -c "
k = ($k1 - $k0) / $hz; t = $t1 - $t0
print('(a) watching 3 instances for %.1f s: tovrin.exe used %.2f s of processor time, %.2f %% of one core (goal < 1 %%): %s'
      % (t, k, 100 * k / t, 'met' if 100 * k / t < 1 else 'NOT met'))
print('    (GetProcessTimes under Wine: %s ms)' % ('${c1:-?} - ${c0:-?}'))"
echo "    memory of tovrin.exe with the symbols of three instances loaded: $(awk '/^VmRSS/ { print $2, $3 }' "/proc/$GUI_PID/status")"

"$WINE" "$PROBE" hang "$pid" || fail "could not ask PID $pid to hang"
asked=$(now)
wait_lines '^Samples: 8 over ' 1 || fail "no verdict"
python3 -c "
print('(b) hang (threshold $THRESHOLD s) to the verdict in the report: %.1f to %.1f s (goal: threshold + 4 s)'
      % ($LAST_MISS - $asked, $(now) - $asked))"
grep -E '^\[Watch\] Hang noticed|^Samples:' <<<"$GUI_REPORT" | sed 's/^/    /'
"$WINE" "$PROBE" endhang "$pid"
gui_stop || true

echo "(c) capture_bench:"
TOVRIN_BUILD_DIR=$BUILD timeout 900 "$WINE" "$BUILD/tests/diagnosis/capture_bench.exe" 20 | tr -d '\r' | sed 's/^/    /'
