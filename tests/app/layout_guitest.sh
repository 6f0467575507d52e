#!/usr/bin/env bash
# Drives the real tovrin.exe on a private display and checks what it draws by pixels, at
# positions taken from the layout (window_probe layout): tabs, hover, language chips, report
# selection, copy, clear and the wheel; then the same clicks at 144 DPI.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
SHOTS=${TOVRIN_SHOTS:-$TOVRIN_WORK}
mkdir -p "$SHOTS"
fail() { echo "FAIL: $*"; [ -n "${TOVRIN_SHOTS:-}" ] && echo "screenshots: $SHOTS"; exit 1; }
shot=$SHOTS/current.png

ACCENT=E8590C TINT=FDEEE6 SURFACE=FFFFFF BACKGROUND=F5F6F8

# Polls (up to 10 s) until the pixel has the colour; leaves the last screenshot in $shot.
wait_pixel() { gui_wait_pixel "$shot" "$@"; }   # x y hex

# Runs a check every 0.25 s until it succeeds, for up to 10 s.
poll() {
  local i
  for i in $(seq 40); do
    "$@" && return 0
    sleep 0.25
  done
  return 1
}

# The clipboard's text (CR and LF written as \r and \n) into $clip; true when it equals $1.
clip_is() { clip=$("$WINE" "$PROBE" clipboard | tr -d '\r'); [ "$clip" = "$1" ]; }
clip_filled() { all=$("$WINE" "$PROBE" clipboard | tr -d '\r'); [ -n "$all" ]; }

# Clicks every tab and checks that exactly the clicked one is filled with the accent.
check_tabs() {   # lang scale
  local lang=$1 k=$2 t i l top r b x y
  gui_layout "$lang" 0 || fail "layout"
  for t in 0 1 2 3; do
    gui_click $(gui_center 7 $((300 + t)))
    read -r l top r b _ <<<"$(gui_region 7 $((300 + t)))"
    x=$(( (l + r) / 2 )); y=$(( top + 4 * k ))
    wait_pixel "$x" "$y" "$ACCENT" || fail "tab $t is not accent-filled after its click (lang $lang)"
    for i in 0 1 2 3; do
      [ "$i" = "$t" ] && continue
      read -r l top r b _ <<<"$(gui_region 7 $((300 + i)))"
      [ "$(gui_pixel "$shot" $(( (l + r) / 2 )) $(( top + 4 * k )))" != "$ACCENT" ] ||
        fail "tab $i is accent-filled while tab $t is current"
    done
    cp "$shot" "$SHOTS/tab$t-lang$lang-scale$k.png"
  done
}

tovrin_xvfb || exit 1

# ---- 96 DPI, English
tovrin_wine_prefix || exit 1
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
gui_start || fail "no window"
check_tabs 4 1
echo "ok: tabs at 96 DPI"

# Hover: a secondary button turns accent_tint under the pointer.
gui_click $(gui_center 7 300)
gui_layout 4 0
read -r l top r b _ <<<"$(gui_region 5 500)"
hx=$((l + 6)); hy=$(( (top + b) / 2 ))
gui_park_pointer
wait_pixel "$hx" "$hy" "$SURFACE" || fail "Refresh is not white before hovering"
xdotool mousemove --window "$GUI_WID" $((l + 10)) "$hy"
wait_pixel "$hx" "$hy" "$TINT" || fail "hovered Refresh is not accent_tint"
gui_park_pointer
wait_pixel "$hx" "$hy" "$SURFACE" || fail "Refresh stays tinted after the pointer left"
echo "ok: hover"

# Report: read the lines through Ctrl+A Ctrl+C, then click, drag and copy with the button.
xdotool windowactivate --sync "$GUI_WID" >/dev/null 2>&1
xdotool key --window "$GUI_WID" ctrl+a ctrl+c
poll clip_filled || fail "empty report"
gui_layout 4 0 clip || fail "layout with lines"
mapfile -t slots < <(awk '$1 == "slot" { print $2, $3, $4 }' <<<"$GUI_LAYOUT")
[ ${#slots[@]} -ge 2 ] || fail "fewer than two report lines in view"
read -r first ftop fbot <<<"${slots[0]}"
read -r last ltop lbot <<<"${slots[${#slots[@]} - 1]}"
read -r al at ar ab <<<"$(gui_rect report_area)"
lx=$((al + 300)) fy=$(( (ftop + fbot) / 2 )) ly=$(( (ltop + lbot) / 2 ))
# Ctrl+A selected everything: a click on the first line selects that line alone.
gui_click "$lx" "$fy"
gui_park_pointer
wait_pixel $((al + 4)) "$ly" "$SURFACE" || fail "the last line stays highlighted after a click on the first"
[ "$(gui_pixel "$shot" $((al + 4)) "$fy")" = "$TINT" ] || fail "clicked line not highlighted"
gui_click $(gui_center 5 980)
expect=$(sed -n "$((first + 1))p" <<<"$(sed 's/\\r\\n/\n/g' <<<"$all")")
poll clip_is "$expect\\r\\n" || fail "copy of the clicked line: $clip"
# A drag from the last visible line up to the first selects the range. Each step waits until
# the window shows it: while a window manager has not yet let the press through, the X server
# holds the pointer's events back, and moves made meanwhile (the drag's path, the parking move
# after it) reach the window as one move to where the pointer ended up.
xdotool mousemove --window "$GUI_WID" "$lx" "$ly" mousedown 1
wait_pixel $((al + 4)) "$fy" "$SURFACE" || fail "the press on the last line did not select it alone"
xdotool mousemove --window "$GUI_WID" "$lx" $(( (ftop + ltop) / 2 )) mousemove --window "$GUI_WID" "$lx" "$fy"
wait_pixel $((al + 4)) "$fy" "$TINT" || fail "dragged range not highlighted"
[ "$(gui_pixel "$shot" $((al + 4)) "$ly")" = "$TINT" ] || fail "the drag's first line lost its highlight"
xdotool mouseup 1
gui_park_pointer
gui_click $(gui_center 5 980)
n=$((last - first + 1))
expect=$(sed 's/\\r\\n/\n/g' <<<"$all" | sed -n "$((first + 1)),$((last + 1))p" | sed 's/$/\\r\\n/' | tr -d '\n')
poll clip_is "$expect" || fail "copy of the dragged range: $clip"
# The status bar appears, its text ("Report copied (N lines)") in text_muted, not amber.
read -r sl st sr sb <<<"$(gui_rect status_bar)"
gui_park_pointer
wait_pixel $((sl + 8)) $(( (st + sb) / 2 )) "$TINT" || fail "no status bar after copying"
d=$(gui_darkest "$shot" $((sl + 12)) $((st + 4)) $((sl + 260)) $((sb - 4)))
gui_near "$d" 5C6470 40 || fail "status text colour $d is not text_muted"
cp "$shot" "$SHOTS/copied.png"
echo "ok: report click, drag and copy ($n lines), grey status"

# The wheel over the report with every line in view changes nothing; the text stays. The
# window handles its input in order: once the Clear button shows the hover that follows the
# wheel, the wheel has been handled and drawn.
xdotool mousemove --window "$GUI_WID" "$lx" "$fy" click 4 click 4 click 5
read -r cl ct cr cb _ <<<"$(gui_region 5 981)"
xdotool mousemove --window "$GUI_WID" $((cl + 8)) $(( (ct + cb) / 2 ))
wait_pixel $((cl + 3)) $(( (ct + cb) / 2 )) "$TINT" || fail "Clear is not tinted under the pointer"
d=$(gui_darkest "$shot" $((al + 14)) "$ftop" $((al + 300)) "$fbot")
gui_near "$d" 3B4350 60 || gui_near "$d" 161A22 60 || fail "first line gone after the wheel ($d)"

# Clear: the lines disappear; a copy afterwards leaves the clipboard alone.
gui_click $(gui_center 5 981)
gui_park_pointer
report_blank() { gui_shot "$shot"; d=$(gui_darkest "$shot" $((al + 14)) "$ftop" $((al + 300)) "$fbot"); gui_near "$d" FFFFFF 8; }
poll report_blank || fail "report not empty after Clear ($d)"
wait_pixel $((sl + 8)) $(( (st + sb) / 2 )) "$TINT" || fail "no status bar after clearing"
d=$(gui_darkest "$shot" $((sl + 12)) $((st + 4)) $((sl + 200)) $((sb - 4)))
gui_near "$d" 5C6470 40 || fail "'Report cleared' is not text_muted ($d)"
echo "ok: clear"

# A language chip: the title and config.json follow; tabs are laid out in the new language, and
# are clicked once the window has drawn that layout.
gui_layout 4 3
gui_show_page 3 || fail "the About page is not shown"
read -r l top r b _ <<<"$(gui_region 9 4100)"
gui_click $(( (l + r) / 2 )) $(( (top + b) / 2 ))
gui_park_pointer
wait_pixel $((l + 6)) $(( (top + b) / 2 )) "$ACCENT" || fail "the Simplified Chinese chip is not shown selected"
poll "$WINE" "$PROBE" title 0 >/dev/null || fail "title is not the Simplified Chinese app_title"
config=$(tovrin_appdata)/Tovrin/config.json
[ "$(tr -d '\r\n' <"$config")" = '{"lang":0}' ] || fail "config.json: $(cat "$config")"
check_tabs 0 1
echo "ok: language chip"
gui_stop || fail "exit code $?"

# ---- 144 DPI: 1560 x 1320 pixels, the same clicks on the same regions
tovrin_wine_prefix || exit 1
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
gui_set_dpi 144
gui_start || fail "no window at 144 DPI"
"$WINE" "$PROBE" size 1560 1320 >/dev/null || fail "window size at 144 DPI: $("$WINE" "$PROBE" size 1560 1320)"
gui_layout 4 0
grep -q '^client [0-9]* [0-9]* 144$' <<<"$GUI_LAYOUT" || fail "DPI seen by the probe: $(head -n 1 <<<"$GUI_LAYOUT")"
check_tabs 4 1
gui_click $(gui_center 7 300)
# The pointer comes onto the button only once the page is drawn, so that the move is
# hit-tested against this page's regions.
read -r l top r b _ <<<"$(gui_region 7 300)"
wait_pixel $(( (l + r) / 2 )) $((top + 4)) "$ACCENT" || fail "Diagnose tab not current at 144 DPI"
read -r l top r b _ <<<"$(gui_region 5 503)"
gui_park_pointer
wait_pixel $((l + 9)) $(( (top + b) / 2 )) "$SURFACE" || fail "button is not white before hovering at 144 DPI"
xdotool mousemove --window "$GUI_WID" $((l + 14)) $(( (top + b) / 2 ))
wait_pixel $((l + 9)) $(( (top + b) / 2 )) "$TINT" || fail "hover at 144 DPI"
gui_stop || fail "exit code at 144 DPI"
echo "ok: 144 DPI"
echo "PASS"
