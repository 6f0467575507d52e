# Helpers for driving Tovrin's window from shell scripts (GUI tests, run.sh --shots).
# Needs scripts/lib/wine.sh sourced, $PROBE (window_probe.exe) and $EXE (tovrin.exe).

# Sets the interface language of the current prefix before Tovrin starts.
gui_set_language() {   # lang
  local dir
  dir=$(tovrin_appdata)/Tovrin
  mkdir -p "$dir"
  printf '{"lang":%s}\r\n' "$1" >"$dir/config.json"
}

# Makes every DPI query of the current prefix answer this DPI.
gui_set_dpi() {   # dpi
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

# Starts tovrin.exe and waits for its window: sets GUI_PID and GUI_WID.
# On failure it says on stderr which step failed. The limits are generous: the first start in a
# fresh prefix, with other tests starting theirs, took more than 30 s on a busy 2-core machine.
gui_start() {
  tovrin_spawn "$WINE" "$EXE"
  GUI_PID=$TOVRIN_LAST_PID
  if ! "$WINE" "$PROBE" wait 120 >/dev/null; then
    local rc
    if kill -0 "$GUI_PID" 2>/dev/null; then
      echo "gui_start: tovrin.exe runs, but no window of it was found within 120 s" >&2
    else
      wait "$GUI_PID"; rc=$?
      echo "gui_start: tovrin.exe ended (exit status $rc) before its window was found" >&2
    fi
    return 1
  fi
  GUI_WID=$(tovrin_find_window '^Tovrin' 60)
  [ -n "$GUI_WID" ] || { echo "gui_start: Windows has the window, but X showed none named Tovrin within 60 s" >&2; return 1; }
  gui_wait_painted || { echo "gui_start: the window did not show its first frame within 60 s" >&2; return 1; }
}

# Closes the window; fails unless tovrin.exe ended with exit code 0. The probe reads the code
# through Windows: Wine may SIGKILL a process that is slow to finish exiting.
gui_stop() {
  local out
  out=$("$WINE" "$PROBE" close) || { echo "$out" >&2; wait "$GUI_PID"; return 1; }
  wait "$GUI_PID"
  return 0
}

# The window's client area as a PNG.
gui_shot() {   # file
  import -window "$GUI_WID" "$1"
}

# Hex colour (RRGGBB) of one pixel of a PNG.
gui_pixel() {   # file x y
  convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}

# Darkest pixel of a rectangle of a PNG, as "r g b".
gui_darkest() {   # file left top right bottom
  convert "$1" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage txt:- | python3 -c '
import re, sys
best = None
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if line.startswith("#") or not m: continue
    c = tuple(int(v) for v in m.groups()[:3])
    if best is None or sum(c) < sum(best): best = c
print(*best)'
}

# Exit 0 when an "r g b" colour is within the tolerance of a hex colour on every channel.
gui_near() {   # "r g b" hex tolerance
  local r g b
  read -r r g b <<<"$1"
  python3 -c "import sys; h='$2'; t=int('$3'); c=[int(h[i:i+2],16) for i in (0,2,4)]
sys.exit(0 if all(abs(a-b)<=t for a,b in zip(c,[$r,$g,$b])) else 1)"
}

# Polls (about 10 s) until a pixel of the window has a colour; the last screenshot stays in FILE.
gui_wait_pixel() {   # file x y hex
  local i
  for i in $(seq 50); do
    gui_shot "$1"
    [ "$(gui_pixel "$1" "$2" "$3")" = "$4" ] && return 0
    sleep 0.2
  done
  return 1
}

# Polls (up to 60 s) until the window shows the background colour at its top-left corner (the
# first frame through Direct2D takes a moment under Wine). The last screenshot stays in the work
# folder.
gui_wait_painted() {
  local deadline=$(( $(date +%s) + 60 )) f
  f=$TOVRIN_WORK/first-frame.png
  until gui_shot "$f" && [ "$(gui_pixel "$f" 2 2)" = F5F6F8 ]; do
    [ "$(date +%s)" -ge "$deadline" ] && return 1
    sleep 0.25
  done
}

# Clicks the tab of a page and waits until the window draws that tab as the current one. Clicks
# and hovers are hit-tested against the regions of the window's last frame, so anything aimed
# at the page's buttons waits for this. The tab comes from the last gui_layout (tabs sit in the
# same place on every page); the screenshot stays in the work folder as page.png.
gui_show_page() {   # tab
  local l t r b
  read -r l t r b _ <<<"$(gui_region 7 $((300 + $1)))"
  [ -n "${b:-}" ] || return 1
  gui_click $(( (l + r) / 2 )) $(( (t + b) / 2 ))
  gui_wait_pixel "$TOVRIN_WORK/page.png" $(( (l + r) / 2 )) $((t + 4)) E8590C
}

# Tovrin's layout for a language and tab, in client pixels, into GUI_LAYOUT (see window_probe).
gui_layout() {   # lang tab [clip]
  GUI_LAYOUT=$("$WINE" "$PROBE" layout "$@" | tr -d '\r')
  [ -n "$GUI_LAYOUT" ]
}

# "left top right bottom selected" of a region of the last gui_layout.
gui_region() {   # kind id
  awk -v k="$1" -v i="$2" '$1 == "region" && $2 == k && $3 == i { print $4, $5, $6, $7, $8; exit }' <<<"$GUI_LAYOUT"
}

# "x y" of a region's centre.
gui_center() {   # kind id
  gui_region "$1" "$2" | awk '{ printf "%d %d\n", ($1 + $3) / 2, ($2 + $4) / 2 }'
}

gui_rect() {   # name -> "left top right bottom"
  awk -v n="$1" '$1 == "rect" && $2 == n { print $3, $4, $5, $6; exit }' <<<"$GUI_LAYOUT"
}

# What Tovrin says of its running action and status line (window_probe status), into
# GUI_STATUS: the lines running=NAME (slim, printer, ...; none), cancellable=0|1, progress=TEXT, status=TEXT.
gui_status() {
  GUI_STATUS=$("$WINE" "$PROBE" status | tr -d '\r')
  [ -n "$GUI_STATUS" ]
}

# One field of the last gui_status.
gui_status_field() {   # name
  sed -n "s/^$1=//p" <<<"$GUI_STATUS"
}

# Waits until Tovrin runs no action, up to SECONDS (30).
gui_wait_idle() {   # [seconds]
  "$WINE" "$PROBE" idle "${1:-30}" >/dev/null
}

gui_click() {   # x y
  xdotool mousemove --window "$GUI_WID" "$1" "$2" click 1
}

# Moves the pointer onto the header, where nothing is hovered.
gui_park_pointer() {
  xdotool mousemove --window "$GUI_WID" 600 8
}

# The text of a region of the last gui_layout.
gui_label() {   # kind id
  awk -v k="$1" -v i="$2" '$1 == "label" && $2 == k && $3 == i { sub(/^label [0-9]+ [0-9]+ /, ""); print; exit }' \
    <<<"$GUI_LAYOUT"
}

# The report as Tovrin copies it (Ctrl+A, Ctrl+C), one line per line, into GUI_REPORT. Polls
# (about 10 s) until some line matches the extended regex, when one is given. The copy sets
# Tovrin's status text to "Report copied (N lines)". A literal "\r" or "\n" in a line (a path
# such as C:\new) reads as a line break.
gui_copy_report() {   # [regex]
  local i
  for i in $(seq 20); do
    xdotool windowactivate --sync "$GUI_WID" >/dev/null 2>&1
    xdotool key --window "$GUI_WID" ctrl+a ctrl+c
    sleep 0.2
    GUI_REPORT=$("$WINE" "$PROBE" clipboard | tr -d '\r' | sed 's/\\r\\n/\n/g')
    if [ -n "${1:-}" ]; then grep -qE -- "$1" <<<"$GUI_REPORT" && return 0
    else [ -n "$GUI_REPORT" ] && return 0
    fi
    sleep 0.3
  done
  return 1
}

# Whether a screenshot shows a text of one of Tovrin's formats (body, note, button, status,
# report; dark ink on a light ground) inside a rectangle: the ink is as wide as the text
# measures and blank where each of its spaces falls. Two labels of equal width with their
# words in other places (such as net_on and net_off) tell apart.
gui_text_shown() {   # file left top right bottom format text
  local metrics
  metrics=$("$WINE" "$PROBE" measure "$6" "$7" | tr -d '\r') || return 1
  convert "$1" -crop "$(($4 - $2 - 6))x$(($5 - $3 - 6))+$(($2 + 3))+$(($3 + 3))" +repage txt:- |
    python3 -c '
import re, sys
width, spaces = 0, []
for line in sys.argv[1].splitlines():
    f = line.split()
    if f[0] == "width": width = int(f[1])
    elif f[0] == "space": spaces.append((int(f[1]), int(f[2])))
ink = set()
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if m and sum(int(v) for v in m.groups()[2:]) < 600: ink.add(int(m.group(1)))
if not ink: sys.exit("no ink")
left, right = min(ink), max(ink)
shown = right - left + 1
if abs(shown - width) > 5: sys.exit("ink %d px wide, text %d px" % (shown, width))
# The text starts half its unused side bearings before the first ink.
origin = left - (width - shown) / 2
for a, b in spaces:
    c = int(origin + (a + b) / 2)
    if all(x in ink for x in (c - 1, c, c + 1)):
        sys.exit("ink where the space at %d..%d falls" % (a, b))
' "$metrics"
}
