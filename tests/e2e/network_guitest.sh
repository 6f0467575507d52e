#!/usr/bin/env bash
# The Cloud page of the real tovrin.exe from a fresh installation (network switch on): the
# network button turns the switch off and on again (registry value, report line, the label it
# draws), and Update Signatures honours the switch at every press.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/../app/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
fail() { echo "FAIL: $*"; [ -n "${GUI_REPORT:-}" ] && sed 's/^/  report: /' <<<"$GUI_REPORT"; exit 1; }

NET_ON='Network: ON (click to disable)'
NET_OFF='Network: OFF (click to enable)'

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINESERVER" -p
DIR=$TOVRIN_WORK
shot=$DIR/shot.png
# The web service is a loopback port that nobody listens on: the start-up download and an
# update with the switch on fail at once.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$WINE" reg add 'HKCU\Software\Tovrin' /v ServicePort /t REG_DWORD /d "$port" /f >/dev/null 2>&1
switch() { "$WINE" reg query 'HKCU\Software\Tovrin' /v NetworkEnabled 2>/dev/null | tr -d '\r' | awk '$1 == "NetworkEnabled" { print $2, $3 }'; }
[ -z "$(switch)" ] || fail "the prefix already has a network switch: $(switch)"

# A click, then the wait for the action it started (none for a row): the next click must not
# find the last action still running.
click() {
  read -r x y <<<"$(gui_center "$1" "$2")"; [ -n "${y:-}" ] || fail "no region $1 $2"; gui_click "$x" "$y"
  gui_wait_idle || fail "the action of $1 $2 did not end"
}

# Waits until a region shows a text in the window (and, when given, does not show another).
expect_drawn() {   # kind id format text [other]
  local i l t r b
  read -r l t r b _ <<<"$(gui_region "$1" "$2")"
  for i in $(seq 25); do
    gui_park_pointer
    gui_shot "$shot"
    gui_text_shown "$shot" "$l" "$t" "$r" "$b" "$3" "$4" 2>/dev/null && break
    sleep 0.2
  done
  gui_text_shown "$shot" "$l" "$t" "$r" "$b" "$3" "$4" || fail "region $1 $2 does not show '$4'"
  if [ -n "${5:-}" ] && gui_text_shown "$shot" "$l" "$t" "$r" "$b" "$3" "$5" 2>/dev/null; then
    fail "region $1 $2 could as well show '$5'"
  fi
}
expect_switch() {   # "REG_SZ 0" or "REG_SZ 1"
  local i
  for i in $(seq 20); do [ "$(switch)" = "$1" ] && return 0; sleep 0.2; done
  fail "NetworkEnabled is '$(switch)', expected '$1'"
}
expect_last() {   # the newest report line
  gui_copy_report "^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$1")\$" || fail "no line '$1'"
  [ "$(tail -n 1 <<<"$GUI_REPORT")" = "$1" ] || fail "last line is not '$1'"
}

gui_start || fail "no window"
gui_layout 4 0 || fail "layout"
gui_show_page 2 || fail "the Cloud page is not shown"
gui_layout 4 2 || fail "layout"

# 1. A fresh installation has the network on.
[ "$(gui_label 5 511)" = "$NET_ON" ] || fail "probe's label: $(gui_label 5 511)"
expect_drawn 5 511 button "$NET_ON" "$NET_OFF"
echo "ok: fresh installation: network on"

# 2. The button turns it off: "0" in the registry, the line, the other label.
click 5 511
expect_switch "REG_SZ 0"
expect_last '[Cloud] Network disabled. Signature updates and submissions stop; local features are unaffected.'
expect_drawn 5 511 button "$NET_OFF" "$NET_ON"
echo "ok: switched off"

# 3. Update Signatures with the switch off sends nothing and says so, also on the page.
click 5 509
expect_last '[Cloud] Network disabled (can be enabled in settings)'
grep -x -B1 '\[Cloud\] Network disabled (can be enabled in settings)' <<<"$GUI_REPORT" |
  grep -qx '\[Cloud\] Updating signatures\.\.\.' || fail "no 'Updating signatures...' before it"
expect_drawn 3 0 note '(can be enabled in settings)'
echo "ok: update with the switch off"

# 4. On again: "1", the line, the label; the next update goes to the (unreachable) service.
click 5 511
expect_switch "REG_SZ 1"
expect_last '[Cloud] Network enabled. Signature updates and submissions resume; local features are unaffected.'
expect_drawn 5 511 button "$NET_ON" "$NET_OFF"
click 5 509
expect_last '[Cloud] Cloud unreachable, keeping current signatures'
expect_drawn 3 0 note 'Cloud unreachable, keeping current signatures'
echo "ok: switched on; the update tries the service"

# The whole report after the two start-up lines: nothing else was written (the start-up
# download failed silently).
expected='[Cloud] Network disabled. Signature updates and submissions stop; local features are unaffected.
[Cloud] Updating signatures...
[Cloud] Network disabled (can be enabled in settings)
[Cloud] Network enabled. Signature updates and submissions resume; local features are unaffected.
[Cloud] Updating signatures...
[Cloud] Cloud unreachable, keeping current signatures'
[ "$(sed -n '3,$p' <<<"$GUI_REPORT")" = "$expected" ] || fail "report"
sed -n '1p' <<<"$GUI_REPORT" | grep -q '^Tovrin ready\.' || fail "first line"
sed -n '2p' <<<"$GUI_REPORT" | grep -q '^\[Signatures\] ' || fail "second line"
echo "ok: report"

gui_stop; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
echo "PASS"
