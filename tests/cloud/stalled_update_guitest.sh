#!/usr/bin/env bash
# Update Signatures in the real tovrin.exe against a web service that accepts the connection
# and never answers: the update ends with the unreachable line within 25 s (the request's
# deadline is 20 s in all), while a probe sends WM_NULL to the window every 100 ms.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/service_lib.sh"
. "$(dirname "$0")/../app/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
fail() { echo "FAIL: $*"; [ -n "${GUI_REPORT:-}" ] && sed 's/^/  report: /' <<<"$GUI_REPORT"; exit 1; }

# The update runs on the action thread: the window answers all through it. The limit leaves
# room for a loaded machine; bench/responsiveness.sh measures against the goal of 100 ms.
LONGEST_SILENCE_MS=1000

work=$(tovrin_tempdir)
mkdir -p "$work/certs" "$work/control"
cloud_make_certs "$work/certs" || fail "openssl"
tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
cloud_trust_ca "$work/certs/ca.pem" || fail "could not trust the test CA"
cloud_start_service "$work/control" "$work/certs" || exit 1
cloud_use_service "$CLOUD_STALL_PORT"
# Off at start, so that no background update runs; on again before the click.
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
"$WINESERVER" -p

gui_start || fail "no window"
gui_layout 4 0 || fail "layout"
read -r x y <<<"$(gui_center 7 302)"
gui_click "$x" "$y"
gui_layout 4 2 || fail "cloud layout"
read -r x y <<<"$(gui_center 5 509)"
[ -n "${y:-}" ] || fail "no Update Signatures button"
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 1 /f >/dev/null 2>&1

"$WINE" "$PROBE" answers 24000 >"$work/answers.txt" 2>/dev/null &
probe=$!
_tovrin_pids+=($probe)
sleep 0.3
start=$(date +%s%N)
gui_click "$x" "$y"
accepted=0
for i in $(seq 100); do [ -s "$work/control/stall.log" ] && { accepted=1; break; }; sleep 0.1; done
[ $accepted -eq 1 ] || fail "the update never reached the service"

# The report, polled until the unreachable line is there or 25 s have passed since the click.
line='[Cloud] Cloud unreachable, keeping current signatures'
seen=0
while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 25000 ]; do
  xdotool key --window "$GUI_WID" ctrl+a ctrl+c
  sleep 0.3
  GUI_REPORT=$("$WINE" "$PROBE" clipboard | tr -d '\r' | sed 's/\\r\\n/\n/g')
  if [ "$(tail -n 1 <<<"$GUI_REPORT")" = "$line" ]; then seen=1; break; fi
done
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ $seen -eq 1 ] || fail "no '$line' within 25 s"
tail -n 2 <<<"$GUI_REPORT" | head -n 1 | grep -qx '\[Cloud\] Updating signatures\.\.\.' || fail "no 'Updating signatures...' before it"
echo "ok: the stalled update ended with the unreachable line after $took ms"

wait "$probe"
longest=$(tr -d '\r' <"$work/answers.txt" | awk '$1 == "longest" { print $2 }')
[ -n "$longest" ] || fail "the probe measured nothing"
[ "$longest" -le $LONGEST_SILENCE_MS ] || fail "the window did not answer for $longest ms"
echo "ok: the window answered all along (longest silence $longest ms)"

gui_stop || fail "exit code"
echo PASS
