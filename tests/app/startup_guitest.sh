#!/usr/bin/env bash
# Starts the real tovrin.exe in a fresh prefix on a private display and checks the window,
# the start-up report (through the clipboard), the exit code and the saved language.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
fail() { echo "FAIL: $*"; exit 1; }

tovrin_xvfb || exit 1

start_tovrin() { gui_start || fail "no window"; }
stop_tovrin() { gui_stop; }   # fails unless tovrin.exe ended with exit code 0

# 1. Size, minimum size, the start-up report, exit code and config.json.
tovrin_wine_prefix || exit 1
# Network switch off: no background update, so the report holds exactly the two start-up lines.
DISPLAY= "$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
start_tovrin
"$WINE" "$PROBE" title 4 || fail "English title expected"
"$WINE" "$PROBE" size 1040 880 || fail "window size at 96 DPI"
"$WINE" "$PROBE" mintrack 880 640 || fail "minimum track size"
wid=$GUI_WID
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
sleep 0.3
xdotool key --window "$wid" ctrl+a ctrl+c
expected='Tovrin ready. When CDR hangs, switch to the Diagnose tab and click Capture Now.\r\n[Signatures] Using built-in base signature database (4 rules)\r\n'
for i in $(seq 40); do   # the copy happens on Tovrin's thread; give it up to 10 s
  clip=$("$WINE" "$PROBE" clipboard | tr -d '\r')
  [ "$clip" = "$expected" ] && break
  sleep 0.25
done
[ "$clip" = "$expected" ] || fail "clipboard: $clip"
# The X side sees the same text.
xclip -o -selection clipboard | grep -q '^Tovrin ready\.' || fail "X clipboard"
stop_tovrin; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
config=$(tovrin_appdata)/Tovrin/config.json
[ "$(od -An -c "$config" | tr -s ' ')" = "$(printf '{"lang":4}\r\n' | od -An -c | tr -s ' ')" ] || fail "config.json: $(cat -A "$config")"
echo "ok: window, report copy, exit code, config.json"

# 2. A saved language wins.
printf '{"lang":11}\r\n' >"$config"
start_tovrin
"$WINE" "$PROBE" title 11 || fail "Russian title expected"
stop_tovrin || fail "exit code"
echo "ok: saved language"

# 3. An out-of-range saved language falls back to the user interface language (German).
printf '{"lang":99}\r\n' >"$config"
export LC_ALL=de_DE.UTF-8
start_tovrin
"$WINE" "$PROBE" title 6 || fail "German title expected"
stop_tovrin || fail "exit code"
echo "ok: system language fallback"
echo "PASS"
