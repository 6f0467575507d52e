#!/usr/bin/env bash
# Start-up of the real tovrin.exe with the signature database: the "[Signatures] ..." line with
# and without a cache file, and the background update against the local HTTPS stand-in with
# its hot reload. The report is read through Ctrl+A, Ctrl+C and the clipboard.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/service_lib.sh"
. "$(dirname "$0")/../app/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
READY='Tovrin ready. When CDR hangs, switch to the Diagnose tab and click Capture Now.\r\n'
fail() { echo "FAIL: $*"; exit 1; }

work=$TOVRIN_WORK
mkdir -p "$work/certs" "$work/control"
cloud_make_certs "$work/certs" || fail "openssl"
tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
cloud_trust_ca "$work/certs/ca.pem" || fail "could not trust the test CA"
cloud_start_service "$work/control" "$work/certs" || exit 1
cloud_use_service "$CLOUD_PORT"
cache=$(tovrin_appdata)/Tovrin/signatures.cache.json

switch() { DISPLAY= "$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d "$1" /f >/dev/null 2>&1; }
requests() { [ -f "$work/control/requests.log" ] && wc -l <"$work/control/requests.log" || echo 0; }

start_tovrin() {
  gui_start || fail "no window"
  WID=$GUI_WID
}
stop_tovrin() { gui_stop || fail "exit code"; }
report() {   # the whole report as the clipboard holds it, CR LF shown as \r\n
  xdotool windowactivate --sync "$WID" >/dev/null 2>&1
  sleep 0.2
  xdotool key --window "$WID" ctrl+a ctrl+c
  sleep 0.3
  "$WINE" "$PROBE" clipboard | tr -d '\r'
}

# 1. Switch off, a valid cache file: loaded, exactly two lines, nothing sent.
switch 0
mkdir -p "$(dirname "$cache")"
printf '{"version":3,"rules":[{"id":"x1","title":"A"},{"id":"x2","title":"B"},{"id":"print-spool-001","title":"C"}]}' >"$cache"
start_tovrin
clip=$(report)
[ "$clip" = "${READY}[Signatures] Loaded locally cached signature database (6 rules)\\r\\n" ] || fail "cached start-up: $clip"
stop_tovrin
[ "$(requests)" -eq 0 ] || fail "a request was sent with the switch off"
echo "ok: cached signatures, switch off"

# 2. Switch off, an unusable cache file: the built-in rules.
printf '{"rules":[]}' >"$cache"
start_tovrin
clip=$(report)
[ "$clip" = "${READY}[Signatures] Using built-in base signature database (4 rules)\\r\\n" ] || fail "built-in start-up: $clip"
stop_tovrin
echo "ok: built-in signatures"

# 3. Switch on, no cache: the background update writes the cache and the window reloads it.
rm -f "$cache"
doc='{"version":7,"rules":['
for i in 1 2 3 4 5 6 7 8; do doc+="{\"id\":\"bg$i\",\"title\":\"T$i\"}"; [ $i -lt 8 ] && doc+=','; done
doc+=']}'
printf '%s' "$doc" >"$work/control/body"
switch 1
start_tovrin
expected="${READY}[Signatures] Using built-in base signature database (4 rules)\\r\\n[Cloud] Signatures hot-updated to v7 in background (12 rules).\\r\\n"
for i in $(seq 30); do
  clip=$(report)
  [ "$clip" = "$expected" ] && break
  sleep 0.5
done
[ "$clip" = "$expected" ] || fail "hot update: $clip"
[ "$(cat "$cache")" = "$doc" ] || fail "cache file: $(cat "$cache")"
stop_tovrin
echo "ok: background update and hot reload"

# 4. Switch on, the service answers 404: the request is made, nothing is logged or cached.
rm -f "$cache"
echo 404 >"$work/control/status"
before=$(requests)
start_tovrin
for i in $(seq 50); do [ "$(requests)" -gt "$before" ] && break; sleep 0.2; done
[ "$(requests)" -gt "$before" ] || fail "no background request"
sleep 1
clip=$(report)
[ "$clip" = "${READY}[Signatures] Using built-in base signature database (4 rules)\\r\\n" ] || fail "failed update: $clip"
[ ! -e "$cache" ] || fail "cache written after a 404"
stop_tovrin
echo "ok: failed background update is silent"
echo PASS
