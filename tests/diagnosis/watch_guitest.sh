#!/usr/bin/env bash
# The hang watch in the real window, in one run of Tovrin with three fake CorelDRAWs that answer
# when it starts watching: one exits (its line, no capture); one hangs busy in its plug-in (an
# episode whose samples read "(busy)", then a dump
# that our own reader reads), recovers, and hangs again (a second episode); one hangs in its
# print DLL's wait ("(blocked)"). Turned off, the watch says it stopped.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/../app/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
FAKE=$TOVRIN_BUILD_DIR/fake_cdr
DIR=$(tovrin_tempdir)
THRESHOLD=2
fail() {
  echo "FAIL: $*"
  echo "$GUI_REPORT" | sed 's/^/  report: /'
  gui_status && echo "$GUI_STATUS" | sed 's/^/  status: /'
  exit 1
}
GUI_REPORT=""

# Up to three minutes: the first program in a fresh prefix starts slowly on a busy machine.
wait_file() { local i; for i in $(seq 1800); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }

# The dump of a pid once it is complete (it is renamed to its name then), up to SECONDS: under
# Wine a dump can take from seconds to a minute, and the report is not copied meanwhile.
wait_dump() {   # pid seconds
  local deadline=$(( $(date +%s) + $2 )) f
  while :; do
    f=$(ls "$DUMPS"/CorelDRW_"$1"_*.dmp 2>/dev/null | head -n 1)
    [ -n "$f" ] && { echo "$f"; return 0; }
    [ "$(date +%s)" -ge "$deadline" ] && return 1
    sleep 0.5
  done
}
now() { date +%s.%N; }
count() { grep -cE -- "$1" <<<"$GUI_REPORT"; }

# The report as Tovrin copies it. Here, after the print target's hang, Wine's clipboard read
# from another Windows program came back empty while X had the text: X is asked then.
copy_report() {
  gui_copy_report >/dev/null 2>&1 && return 0
  GUI_REPORT=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
}

# Polls the report (up to SECONDS) until the extended regex matches N lines. LAST_MISS is the
# time of the last copy that did not have them yet: they came after it.
wait_lines() {   # regex n seconds
  echo "  $(date +%T) waiting for: $1"
  local deadline=$(( $(date +%s) + $3 )) at
  LAST_MISS=$(now)
  while :; do
    at=$(now)
    copy_report
    [ "$(count "$1")" -ge "$2" ] && return 0
    LAST_MISS=$at
    [ "$(date +%s)" -ge "$deadline" ] && return 1
  done
}

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINESERVER" -p
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Tovrin' /v HangSeconds /d $THRESHOLD /f >/dev/null 2>&1

# Three variants of the fake, so the layout's instance lines tell them apart by their path.
start_target() {   # name exe args...
  local name=$1 exe=$2
  shift 2
  tovrin_spawn "$WINE" "$exe" --hang-on-request --hang-ms 600000 "$@" --ready "$(tovrin_winpath "$DIR/$name.ready")"
  eval "${name}_unix=$TOVRIN_LAST_PID"
  wait_file "$DIR/$name.ready" || fail "the fake CorelDRAW $name did not start"
}
start_target busy "$FAKE/CorelDRW.exe" --hang busy
start_target print "$FAKE/nover/CorelDRW.exe" --hang print
start_target leaver "$FAKE/case/corelDRW.EXE" --hang plugin

gui_start || fail "no window"
DUMPS="$(dirname "$(tovrin_appdata)")/Local/Tovrin/dumps"
gui_layout 4 0 || fail "layout"
pid_of() { awk -v p="$1" '$1 == "instance" && tolower($4) ~ p { print $3; exit }' <<<"$GUI_LAYOUT"; }
busy=$(pid_of 'fake_cdr\\\\coreldrw')
print=$(pid_of 'nover')
leaver=$(pid_of 'case')
[ -n "$busy" ] && [ -n "$print" ] && [ -n "$leaver" ] || fail "the three targets are not listed: $GUI_LAYOUT"

read -r x y <<<"$(gui_center 5 512)"
[ -n "${x:-}" ] || fail "no Watch for hangs button in the layout"
gui_click "$x" "$y"
wait_lines "^\[Watch\] Started: watching 3 CDR instances \(PID [0-9, ]+\), hang threshold $THRESHOLD s$" 1 30 ||
  fail "no start line"

# A target that exits while watched: its line, and nothing captured.
kill "$leaver_unix"
wait_lines "^\[Watch\] PID $leaver exited" 1 30 || fail "no line for the target that exited"

# The watch loads the symbols of what it watches before anything hangs.
wait_lines "^\[Watch\] PID ($busy|$print) ready to capture \(symbols loaded in [0-9.]+ s\)$" 2 120 ||
  fail "the symbols of the targets were not loaded"

# A busy hang: noticed, sampled and folded within the threshold + 4 s of the request.
"$WINE" "$PROBE" hang "$busy" || fail "could not ask the busy target to hang"
asked=$(now)
wait_lines '^Samples: 8 over ' 1 60 || fail "no episode for the busy hang"
# The verdict came between the last copy without it and the one with it.
seen=$(python3 -c "print(round($(now) - $asked, 1))")
missed=$(python3 -c "print(round($LAST_MISS - $asked, 1))")
# How soon is a figure of bench/watch_bench.sh (goal: the threshold + 4 s); here it is shown.
echo "  busy hang: the verdict was in the report after ${missed} to ${seen} s from the request"
count "^\[Watch\] Hang noticed: PID $busy has not answered for " | grep -qx 1 || fail "no hang line for PID $busy"
grep -A1 -x '===== Diagnosis =====' <<<"$GUI_REPORT" |
  grep -qE '^Samples: 8 over [0-9.]+ s; [0-9]+ different innermost frames, [0-9]+ shared outer frames? \(busy\)$' ||
  fail "the busy hang does not read busy"
grep -qx '\[Stuck in a third-party plugin\] (severity: high)' <<<"$GUI_REPORT" || fail "busy verdict"

# Its dump comes after the samples; our reader reads its threads, modules and the hung stack.
dump=$(wait_dump "$busy" 180) || fail "no dump of PID $busy in $DUMPS"
wait_lines "^\[Dump\] Saved .*CorelDRW_${busy}_[0-9_]+\.dmp \([0-9.]+ [KMG]?B(ytes)?\)$" 1 30 || fail "no dump line"
"$WINE" "$TOVRIN_DUMP_CHECK" "$(tovrin_winpath "$dump")" "$busy" | tr -d '\r' | sed 's/^/  dump_check: /'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "our reader does not read the dump"
if command -v lldb-15 >/dev/null; then
  timeout 120 lldb-15 --batch -c "$dump" -o "image list" 2>&1 | grep -qiE '\\CorelDRW\.exe *$' ||
    fail "lldb does not list CorelDRW.exe in the dump"
fi

# One episode per hang: the hang goes on, no second one. It recovers, and the watch re-arms.
"$WINE" "$PROBE" endhang "$busy" || fail "could not end the busy hang"
wait_lines "^\[Watch\] PID $busy answers again after " 1 60 || fail "no line when the target answered again"
[ "$(count '^Samples: ')" -eq 1 ] || fail "more than one episode for one hang"

# A hang in a wait reads blocked.
"$WINE" "$PROBE" hang "$print" || fail "could not ask the print target to hang"
wait_lines '^Samples: 8 over ' 2 60 || fail "no episode for the print hang"
grep -qE '^Samples: 8 over [0-9.]+ s; the same innermost frame in 8 of 8 \(blocked\)$' <<<"$GUI_REPORT" ||
  fail "the print hang does not read blocked"
grep -qx '\[Stuck in print spooling\] (severity: high)' <<<"$GUI_REPORT" || fail "print verdict"
wait_dump "$print" 180 >/dev/null || fail "no dump of the print target"
wait_lines "^\[Dump\] Saved .*CorelDRW_${print}_" 1 30 || fail "no dump line of the print target"

# The busy target hangs again: a second episode of its own.
"$WINE" "$PROBE" hang "$busy" || fail "could not ask the busy target to hang again"
wait_lines "^\[Watch\] Hang noticed: PID $busy " 2 60 || fail "no second hang line for PID $busy"
wait_lines '^Samples: 8 over ' 3 60 || fail "no second episode for PID $busy"
[ "$(count "^\[Watch\] Hang noticed: PID $leaver ")" -eq 0 ] || fail "the target that exited was captured"

# Off: the thread stops and says so (after the dump it may be writing). The list has one
# instance less now, so the button is found again.
gui_layout 4 0 || fail "layout"
read -r x y <<<"$(gui_center 5 512)"
gui_click "$x" "$y"
wait_lines '^\[Watch\] Stopped after .*; 3 hangs noticed$' 1 180 || fail "no stop line"
"$WINE" "$PROBE" endhang "$busy"
"$WINE" "$PROBE" endhang "$print"
echo "ok: three episodes, one exit, the dumps read"

gui_stop; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
echo "PASS"
