#!/usr/bin/env bash
# The printer switch in Tovrin's real window on a private display: the real question box
# answered with the keyboard (No, then Yes), the second press, WM_ENDSESSION and closing the
# window while switched. Printers live in the prefix's registry; no CUPS.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
trap tovrin_cleanup EXIT
HOST=$TOVRIN_HOST
PROBE=$TOVRIN_PROBE
fail() { echo "FAIL: $*"; [ -f "${DUMP:-}" ] && sed 's/^/  dump: /' "$DUMP"; exit 1; }
probe() {   # its output, CR removed; a failure also says the probe's exit status on stderr
  timeout 180 "$WINE" "$PROBE" "$@" | tr -d '\r'
  local rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || echo "(envcheck_probe $1: exit status $rc)" >&2
  return "$rc"
}

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINESERVER" -p
DIR=$TOVRIN_WORK
DUMP=$DIR/dump.txt

dump() {           # the host's report log, status and remembered printer, fresh
  rm -f "$DUMP"
  probe dump >/dev/null || fail "no dump"
  cat "$DUMP"
}
log_lines() { dump | sed -n 's/^log: //p'; }
expect_default() {   # polls a little: the switch runs on Tovrin's action thread
  local i
  for i in $(seq 20); do probe default "$1" >/dev/null 2>&1 && return 0; sleep 0.2; done
  fail "default printer is '$(probe default x)', expected '$1'"
}
# Polls the dump until a line matches the regex: the action's lines reach the window after it.
expect_dump() {   # regex what
  local i
  for i in $(seq 50); do dump | grep -qx -- "$1" && return 0; sleep 0.1; done
  fail "$2"
}

answer_box() {     # key: Return (Yes) or n (No)
  probe box || fail "question box"
  local why
  why=$(tovrin_focus_dialog '^Confirm Temp Switch$' 'Confirm Temp Switch' 20) || fail "$why"
  xdotool key "$1"
  probe nobox || fail "the question box stayed open"
}

probe setup || fail "printers"
tovrin_spawn "$WINE" "$HOST" "$(tovrin_winpath "$DUMP")"
HOST_PID=$TOVRIN_LAST_PID
probe wait || fail "no window"
# The start-up lines (ready line, signature line); the checks below look at what follows them.
START_LOG=$(log_lines)
START_COUNT=$(log_lines | wc -l)

# 1. No: nothing changes, nothing is written.
probe press 504 || fail "press"
answer_box n
[ "$(log_lines)" = "$START_LOG" ] || fail "No wrote something"
dump | grep -qx 'remembered: ' || fail "No remembered a printer"
expect_default "Office Laser"
echo "ok: No changes nothing"

# 2. Yes: switched, with the log line and the status text.
probe press 504 || fail "press"
answer_box Return
expect_default "Microsoft Print to PDF"
expect_dump 'log: \[Printer\] Switched\. Original default: Office Laser (auto-restored on exit)' "switch line"
[ "$(log_lines | tail -n 1)" = '[Printer] Switched. Original default: Office Laser (auto-restored on exit)' ] ||
  fail "switch line"
expect_dump 'status: Temp virtual printer active - auto restored on exit' "status text"
echo "ok: switched to Microsoft Print to PDF"

# 3. A session that does not end changes nothing (one that ends: step 6).
probe endsession 0 || fail "WM_ENDSESSION"
expect_default "Microsoft Print to PDF"
[ "$(log_lines | wc -l)" -eq $((START_COUNT + 1)) ] || fail "WM_ENDSESSION wrote to the log"
echo "ok: WM_ENDSESSION 0 changes nothing"

# 4. The second press restores (no question) and clears the status.
probe set-default "Microsoft Print to PDF" "PORTPROMPT:" || fail "set default"
probe press 504 || fail "press"
for i in $(seq 50); do log_lines | grep -q '^\[Printer\] Restored' && break; sleep 0.1; done
[ "$(log_lines | tail -n 1)" = '[Printer] Restored default printer: Office Laser' ] || fail "restore line"
expect_dump 'status: ' "status not cleared"
dump | grep -qx 'remembered: ' || fail "still remembered"
expect_default "Office Laser"
echo "ok: second press restores"

# 5. Switched again, then the window closes: Office Laser is back and nothing was logged.
probe press 504 || fail "press"
answer_box Return
expect_default "Microsoft Print to PDF"
lines_before=$(log_lines | wc -l)
# The probe reports the host's exit code as Windows sees it (see the probe for why).
closed=$(probe close) || fail "close: $closed"
wait "$HOST_PID"
expect_default "Office Laser"
[ "$(sed -n 's/^log: //p' "$DUMP" | wc -l)" -eq "$lines_before" ] || fail "closing wrote to the log"
echo "ok: closing restores"

# 6. Switched in a new run, then the session ends: the printer goes back, silently, and the
# host ends with exit code 0 (the host writes its dump once more on its way out).
tovrin_spawn "$WINE" "$HOST" "$(tovrin_winpath "$DUMP")"
HOST_PID=$TOVRIN_LAST_PID
probe wait || fail "no window"
probe press 504 || fail "press"
answer_box Return
expect_default "Microsoft Print to PDF"
lines_before=$(log_lines | wc -l)
ended=$(probe endsession-exit) || fail "end of session: $ended"
wait "$HOST_PID"
expect_default "Office Laser"
[ "$(sed -n 's/^log: //p' "$DUMP" | wc -l)" -eq "$lines_before" ] || fail "WM_ENDSESSION wrote to the log"
echo "ok: WM_ENDSESSION restores and ends the run"
echo "PASS"
