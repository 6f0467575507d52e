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
# The smallest window is 880 wide and at least 640 high, as high as the tallest page needs above
# a report text area of at least 120: there no card reaches the report on any page.
read -r _ min_w _ min_h <<<"$("$WINE" "$PROBE" shrink | tr -d '\r')"
[ "${min_w:-0}" = 880 ] && [ "${min_h:-0}" -ge 640 ] || fail "minimum track size ${min_w:-?} x ${min_h:-?}"
for tab in 0 1 2 3; do
  gui_layout 4 $tab || fail "layout at the minimum size"
  read -r _ area_top _ area_bottom <<<"$(gui_rect report_area)"
  read -r _ header_top _ _ <<<"$(gui_rect report_header)"
  [ $((area_bottom - area_top)) -ge 120 ] || fail "report text area $((area_bottom - area_top)) high on page $tab"
  lowest=$(awk '$1 == "card" { if ($5 > m) m = $5 } END { print m + 0 }' <<<"$GUI_LAYOUT")
  [ "$lowest" -le "$header_top" ] || fail "page $tab reaches $lowest, under the report at $header_top"
done
echo "ok: minimum size $min_w x $min_h"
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
