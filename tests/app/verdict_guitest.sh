#!/usr/bin/env bash
# Capture Now in the real tovrin.exe against a fake CorelDRAW hung in its print DLL: the verdict
# is drawn inside the verdict card (its title in the danger red of a high severity, its
# confidence under the advice), and the report view starts at the diagnosis block. Positions
# come from the layout (window_probe layout), what is drawn from the window's pixels.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
TARGET=$TOVRIN_BUILD_DIR/fake_cdr/CorelDRW.exe
DIR=$(tovrin_tempdir)
shot=$DIR/verdict.png
fail() { echo "FAIL: $*"; [ -f "$shot" ] && cp "$shot" "${TOVRIN_SHOTS:-/tmp}/verdict-failed.png" 2>/dev/null; exit 1; }

wait_file() { local i; for i in $(seq 600); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }

# "left top right bottom" of the region NAME in the last layout.
named() { awk -v n="$1" '$1 == "region" && $9 == n { print $4, $5, $6, $7; exit }' <<<"$GUI_LAYOUT"; }


tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINESERVER" -p
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1

# The target answers until it is asked to hang, so Tovrin lists it with its window at start-up.
tovrin_spawn "$WINE" "$TARGET" --hang print --hang-on-request --hang-ms 120000 \
  --ready "$(tovrin_winpath "$DIR/ready")" --hanging "$(tovrin_winpath "$DIR/hanging")"
wait_file "$DIR/ready" || fail "the fake CorelDRAW did not start"
gui_start || fail "no window"
gui_layout 4 0 || fail "layout"
pid=$(awk '$1 == "instance" { print $3; exit }' <<<"$GUI_LAYOUT")
[ -n "$pid" ] || fail "the fake CorelDRAW is not listed"
"$WINE" "$PROBE" hang "$pid" || fail "could not ask the target to hang"
wait_file "$DIR/hanging" || fail "the fake CorelDRAW did not hang"

# Before any capture the verdict card says so.
read -r l t r b <<<"$(named verdict_none)"
[ -n "${b:-}" ] || fail "no 'no diagnosis yet' text before the capture"
gui_park_pointer
gui_shot "$shot"
gui_text_shown "$shot" $((l - 4)) "$t" $((r + 4)) "$b" note "No diagnosis yet." ||
  fail "'No diagnosis yet.' is not drawn in the verdict card"

gui_click $(gui_center 6 502)
gui_copy_report '^--- Top 8 frames ---' || fail "no diagnosis block in the report"
grep -qx '\[Stuck in print spooling\] (severity: high)' <<<"$GUI_REPORT" || fail "verdict line: $GUI_REPORT"

# Where Tovrin draws the verdict of a print hang (the built-in rule for the whole category:
# medium confidence), and the report with its diagnosis heading at the top of the view.
gui_layout 4 0 clip heading verdict "Stuck in print spooling" high medium || fail "layout with the verdict"
read -r vl vt vr vb <<<"$(named verdict_title)"
read -r dl dt dr db <<<"$(awk '$1 == "card" && $6 == "Diagnose" { print $2, $3, $4, $5; exit }' <<<"$GUI_LAYOUT")"
read -r cl ct cr cb <<<"$(awk -v y="$vt" '$1 == "card" && $3 < y && $5 > y { print $2, $3, $4, $5; exit }' <<<"$GUI_LAYOUT")"
[ -n "${cb:-}" ] && [ -n "${db:-}" ] || fail "no verdict card in the layout"
[ "$ct" -gt "$db" ] || fail "the verdict card ($ct) is not under the capture card ($db)"
[ "$vr" -le "$cr" ] && [ "$vb" -le "$cb" ] && [ "$vl" -ge "$cl" ] || fail "the verdict title leaves its card"
read -r al at ar ab <<<"$(gui_rect report_area)"
[ "$cb" -lt "$at" ] || fail "the verdict card reaches the report"

# The window shows it. Poll: the capture's lines arrive, the repaint follows.
drawn() {
  gui_park_pointer
  gui_shot "$shot"
  gui_text_shown "$shot" $((vl - 4)) "$vt" $((vr + 4)) "$vb" cardtitle "Stuck in print spooling" || return 1
  gui_near "$(gui_darkest "$shot" "$vl" "$vt" "$vr" "$vb")" C82332 45 || return 1
  read -r fl ft fr fb <<<"$(named verdict_confidence)"
  gui_text_shown "$shot" $((fl - 4)) "$ft" $((fr + 4)) "$fb" note "Confidence: Medium" || return 1
  # The first line in view is the diagnosis heading.
  read -r line top bottom <<<"$(awk '$1 == "slot" { print $2, $3, $4; exit }' <<<"$GUI_LAYOUT")"
  [ "$(sed -n "$((line + 1))p" <<<"$GUI_REPORT")" = "===== Diagnosis =====" ] || return 2
  gui_text_shown "$shot" $((al + 10)) "$top" $((ar - 12)) "$bottom" report "===== Diagnosis ====="
}
ok=""
for i in $(seq 40); do
  drawn && { ok=1; break; }
  [ $? -eq 2 ] && fail "the probe's view does not start at the heading"
  sleep 0.25
done
[ -n "$ok" ] || fail "verdict or report view not as expected: $(drawn 2>&1)"
cp "$shot" "${TOVRIN_SHOTS:-$DIR}/verdict.png" 2>/dev/null
echo "ok: the verdict in its card, the report at the diagnosis heading"

gui_stop || fail "exit code"
echo "PASS"
