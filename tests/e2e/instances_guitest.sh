#!/usr/bin/env bash
# The Diagnose page of the real tovrin.exe with two fake CorelDRAWs: Refresh lists both, a
# click on a row selects it, Dashboard measures the selected one, and after a target ends the
# selection follows the position. The first target hangs in its plug-in, so the Dashboard line
# ("Responsive: NO" or "yes") tells which instance was measured.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/../app/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
FAKE=$TOVRIN_BUILD_DIR/fake_cdr
fail() { echo "FAIL: $*"; [ -n "${GUI_REPORT:-}" ] && sed 's/^/  report: /' <<<"$GUI_REPORT"; exit 1; }

ACCENT=E8590C TINT=FDEEE6 SURFACE=FFFFFF

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINESERVER" -p
# No background download: the report holds only what the buttons write.
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
DIR=$TOVRIN_WORK
shot=$DIR/shot.png

wait_file() { local i; for i in $(seq 300); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }
# A click, then the wait for the action it started (none for a row): the next click must not
# find the last action still running.
click() {
  read -r x y <<<"$(gui_center "$1" "$2")"; [ -n "${y:-}" ] || fail "no region $1 $2"; gui_click "$x" "$y"
  gui_wait_idle || fail "the action of $1 $2 did not end"
}

# Presses Dashboard; DASH is the new "[Dashboard]" line (the n-th one of the run).
DASHBOARDS=0
dashboard() {
  DASHBOARDS=$((DASHBOARDS + 1))
  click 5 503
  gui_copy_report "^\[Dashboard\]" || fail "no Dashboard line"
  local i
  for i in $(seq 10); do
    [ "$(grep -c '^\[Dashboard\]' <<<"$GUI_REPORT")" -ge "$DASHBOARDS" ] && break
    gui_copy_report
  done
  [ "$(grep -c '^\[Dashboard\]' <<<"$GUI_REPORT")" -eq "$DASHBOARDS" ] || fail "Dashboard line $DASHBOARDS missing"
  DASH=$(grep '^\[Dashboard\]' <<<"$GUI_REPORT" | tail -n 1)
}
measured() {   # yes|NO: the Dashboard line of an instance that answers or hangs
  printf '^\\[Dashboard\\] GDI handles: [0-9]+ \\(OK\\)  Working set: [1-9][0-9]* MB  Private: [0-9]+ MB  Responsive: %s$' "$1"
}

# Waits until the probe finds n CorelDRAW instances and takes the layout.
wait_instances() {   # n
  local i
  for i in $(seq 50); do
    gui_layout 4 0 || fail "layout"
    [ "$(grep -c '^instance ' <<<"$GUI_LAYOUT")" -eq "$1" ] && return 0
    sleep 0.2
  done
  fail "the probe does not see $1 instance(s): $(grep '^instance ' <<<"$GUI_LAYOUT")"
}

# Takes a screenshot once the window has painted the rows (radio marks) as expected:
# one letter per row, s selected, u not. Checks the row texts as drawn.
expect_rows() {   # pattern, e.g. "su"
  local i row n=${#1} ok l t r b
  for i in $(seq 25); do
    gui_park_pointer
    gui_shot "$shot"
    ok=1
    for ((row = 0; row < n; row++)); do
      read -r l t r b _ <<<"$(gui_region 8 $((4000 + row)))"
      local mark back
      mark=$(gui_pixel "$shot" $((l + 18)) $(( (t + b) / 2 )))
      back=$(gui_pixel "$shot" $((r - 12)) $(( (t + b) / 2 )))
      if [ "${1:row:1}" = s ]; then
        [ "$mark" = "$ACCENT" ] && [ "$back" = "$TINT" ] || ok=0
      else
        [ "$mark" = "$SURFACE" ] && [ "$back" = "$SURFACE" ] || ok=0
      fi
    done
    [ $ok = 1 ] && break
    sleep 0.2
  done
  [ $ok = 1 ] || fail "rows are not drawn as '$1' (mark $mark, ground $back at row $row)"
  for ((row = 0; row < n; row++)); do
    read -r l t r b _ <<<"$(gui_region 8 $((4000 + row)))"
    gui_text_shown "$shot" $((l + 32)) "$t" $((r - 8)) "$b" body "$(gui_label 8 $((4000 + row)))" ||
      fail "row $row does not show '$(gui_label 8 $((4000 + row)))'"
  done
  # The Capture button sits below the rows, so its lower edge moves with their number.
  read -r l t r b _ <<<"$(gui_region 6 502)"
  [ "$(gui_pixel "$shot" $(( (l + r) / 2 )) $((b - 4)))" = "$ACCENT" ] || fail "Capture button not below $n row(s)"
}

# 0. Nothing running: no row, the note, and Dashboard asks for a selection.
gui_start || fail "no window"
wait_instances 0
[ -z "$(gui_region 8 4000)" ] || fail "a row without CorelDRAW"
gui_shot "$shot"
read -r l t r b _ <<<"$(gui_region 3 0)"
gui_text_shown "$shot" "$l" "$t" "$r" "$b" note "No running CorelDRAW detected" || fail "no-instance note not shown"
dashboard
[ "$DASH" = '[Dashboard] Please select a CDR instance first.' ] || fail "Dashboard without instances: $DASH"
echo "ok: no instance"

# 1. Two targets; Refresh lists both, in start order, and selects the first (from none).
tovrin_spawn "$WINE" "$FAKE/CorelDRW.exe" --hang plugin --delay-ms 0 --hang-ms 120000 \
  --hanging "$(tovrin_winpath "$DIR/hanging")"
wait_file "$DIR/hanging" || fail "the first target did not hang"
tovrin_spawn "$WINE" "$FAKE/case/corelDRW.EXE" --ready "$(tovrin_winpath "$DIR/ready")"
wait_file "$DIR/ready" || fail "the second target did not start"
wait_instances 2
read -r _ _ PID0 PATH0 <<<"$(grep '^instance 0 ' <<<"$GUI_LAYOUT")"
read -r _ _ PID1 PATH1 <<<"$(grep '^instance 1 ' <<<"$GUI_LAYOUT")"
[[ $PATH0 == *'\fake_cdr\CorelDRW.exe' && $PATH1 == *'\case\corelDRW.EXE' ]] ||
  fail "instances not in start order: $PATH0, $PATH1"
[ "$(gui_label 8 4000)" = "PID $PID0    v24.5.0.686" ] || fail "row 0: $(gui_label 8 4000)"
[ "$(gui_label 8 4001)" = "PID $PID1    v24.5.0.686" ] || fail "row 1: $(gui_label 8 4001)"
click 5 500
expect_rows su
dashboard
grep -qE "$(measured NO)" <<<"$DASH" || fail "Dashboard of the hung first instance: $DASH"
echo "ok: Refresh lists PID $PID0 and PID $PID1, the first selected and measured (hung)"

# 2. A click on the second row selects it; Dashboard measures it.
click 8 4001
expect_rows us
[ -n "${TOVRIN_SHOTS:-}" ] && cp "$shot" "$TOVRIN_SHOTS/diagnose-two-rows.png"
dashboard
grep -qE "$(measured yes)" <<<"$DASH" || fail "Dashboard of the second instance: $DASH"
# A refresh that still finds both keeps the selection where it is.
click 5 500
expect_rows us
dashboard
grep -qE "$(measured yes)" <<<"$DASH" || fail "Dashboard after a refresh with both running: $DASH"
echo "ok: second row selected and measured; a refresh keeps it"

# Ends a fake target by its Windows pid. Under load Wine's taskkill sometimes reports a
# failure for a process it then ends anyway, so it is retried; the list must show the result.
end_target() {
  local try
  for try in 1 2 3; do
    "$WINE" taskkill /f /pid "$1" >/dev/null 2>&1 && return 0
    sleep 0.5
  done
  return 0
}

# 3. The first target ends: the selection (index 1) falls back to index 0, the remaining one.
end_target "$PID0"
wait_instances 1
[ "$(gui_label 8 4000)" = "PID $PID1    v24.5.0.686" ] || fail "remaining row: $(gui_label 8 4000)"
click 5 500
expect_rows s
dashboard
grep -qE "$(measured yes)" <<<"$DASH" || fail "Dashboard after the first instance ended: $DASH"
echo "ok: after PID $PID0 ended, PID $PID1 is row 0 and selected"

# 4. The second ends too: no row, no selection.
end_target "$PID1"
wait_instances 0
click 5 500
for i in $(seq 25); do
  gui_shot "$shot"
  read -r l t r b _ <<<"$(gui_region 3 0)"
  gui_text_shown "$shot" "$l" "$t" "$r" "$b" note "No running CorelDRAW detected" 2>/dev/null && break
  sleep 0.2
done
gui_text_shown "$shot" "$l" "$t" "$r" "$b" note "No running CorelDRAW detected" || fail "no-instance note after both ended"
dashboard
[ "$DASH" = '[Dashboard] Please select a CDR instance first.' ] || fail "Dashboard with no selection: $DASH"
echo "ok: both ended, no selection"

gui_stop; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
echo "PASS"
