#!/usr/bin/env bash
# The Fix page of the real tovrin.exe with a network printer as the default: Check Now rates
# it HIGH RISK, Temp Switch asks its real question (No changes nothing, Yes switches to
# Microsoft Print to PDF with the log line and the status text), and closing the window puts
# Office Laser back. Printers live in the prefix's registry; no CUPS.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/../app/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
BOX_PROBE=$TOVRIN_BOX_PROBE
fail() { echo "FAIL: $*"; [ -n "${GUI_REPORT:-}" ] && sed 's/^/  report: /' <<<"$GUI_REPORT"; exit 1; }

TINT=FDEEE6
CAPTION='Confirm Temp Switch'
QUESTION='Temporarily switch the default printer to Microsoft Print to PDF?\nYour original default printer is restored automatically when Tovrin exits.\n\nContinue?'
WINDOWS_KEY='HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows'

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINESERVER" -p
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
DIR=$TOVRIN_WORK
shot=$DIR/shot.png

# Office Laser on an IP port (the default) and Microsoft Print to PDF, the way the spooler keeps them.
cat >"$DIR/printers.reg" <<'EOF'
REGEDIT4

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\Office Laser]
"Name"="Office Laser"
"Port"="IP_10.0.0.5"
"Printer Driver"="Generic / Text Only"
"Attributes"=dword:00000040
"Status"=dword:00000000

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\Microsoft Print to PDF]
"Name"="Microsoft Print to PDF"
"Port"="PORTPROMPT:"
"Printer Driver"="Generic / Text Only"
"Attributes"=dword:00000040
"Status"=dword:00000000

[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Devices]
"Office Laser"="winspool,IP_10.0.0.5"
"Microsoft Print to PDF"="winspool,PORTPROMPT:"

[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Windows]
"Device"="Office Laser,winspool,IP_10.0.0.5"
EOF
"$WINE" reg import "$(tovrin_winpath "$DIR/printers.reg")" >/dev/null 2>&1 || fail "printers"

device() { "$WINE" reg query "$WINDOWS_KEY" /v Device 2>/dev/null | tr -d '\r' | sed -n 's/^ *Device *REG_SZ *//p'; }
expect_device() {   # value; polls a little: the switch runs on Tovrin's thread
  local i
  for i in $(seq 20); do [ "$(device)" = "$1" ] && return 0; sleep 0.2; done
  fail "default printer is '$(device)', expected '$1'"
}
OFFICE='Office Laser,winspool,IP_10.0.0.5'
PDF='Microsoft Print to PDF,winspool,PORTPROMPT:'
expect_device "$OFFICE"

click() { read -r x y <<<"$(gui_center "$1" "$2")"; [ -n "${y:-}" ] || fail "no region $1 $2"; gui_click "$x" "$y"; }

# Presses Temp Switch, checks the question box and answers it (n: No, Return: Yes).
temp_switch() {   # key
  click 5 504
  local seen why i
  seen=$(timeout 90 "$WINE" "$BOX_PROBE" "$CAPTION" | tr -d '\r') || fail "no question box"
  for want in "owner=TovrinMain" "icon=question" "text=$QUESTION" "buttons=&Yes,&No"; do
    grep -qxF -- "$want" <<<"$seen" || fail "question box: want '$want', saw: $seen"
  done
  why=$(tovrin_focus_dialog "^$CAPTION\$" "$CAPTION" 20) || fail "$why"
  xdotool key --clearmodifiers "$1"
  for i in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name "^$CAPTION\$" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  fail "the question box stayed open"
}

gui_start || fail "no window"
gui_layout 4 0 || fail "layout"
gui_show_page 1 || fail "the Fix page is not shown"
gui_layout 4 1 || fail "layout"
read -r sl st sr sb <<<"$(gui_rect status_bar)"

# 1. Check Now, then Temp Switch answered No: the printer and the status stay as they were.
click 5 501
gui_wait_idle || fail "Check Now did not end"
temp_switch n
expect_device "$OFFICE"
gui_park_pointer
gui_shot "$shot"
gui_text_shown "$shot" "$sl" "$st" "$sr" "$sb" status "Ready" || fail "No set a status text"
echo "ok: No changes nothing"

# 2. Yes: switched, and the status bar says so.
temp_switch Return
expect_device "$PDF"
STATUS='Temp virtual printer active - auto restored on exit'
for i in $(seq 25); do
  gui_park_pointer
  gui_shot "$shot"
  [ "$(gui_pixel "$shot" $((sl + 8)) $(( (st + sb) / 2 )))" = "$TINT" ] &&
    gui_text_shown "$shot" "$sl" "$st" "$sr" "$sb" status "$STATUS" 2>/dev/null && break
  sleep 0.2
done
gui_text_shown "$shot" "$sl" "$st" "$sr" "$sb" status "$STATUS" || fail "status text not shown"
echo "ok: Yes switches to Microsoft Print to PDF, status shown"

# 3. The report after the start-up lines: the check block, then only the switch line (the
# No wrote nothing).
gui_copy_report '^\[Printer\] Switched' || fail "no switch line"
python3 - "$GUI_REPORT" <<'EOF' || fail "report"
import re, sys
lines = sys.argv[1].split("\n")
start = lines.index("===== Environment Check =====")
tail = "\n".join(lines[start:])
advice = r"(\n    -> [^\n]+)?"
want = (r"===== Environment Check =====\n"
        r"\[HIGH RISK\] Default printer: Office Laser\n"
        r"    -> Your default printer is a network printer or offline - the No\.1 cause of slow startup and "
        r"random freezes\. Temporarily switch to Microsoft Print to PDF via the Fix tab\.\n"
        r"\[(OK|WARN|HIGH RISK)\] Installed fonts: [0-9]+ fonts" + advice + "\n"
        r"\[WARN\] GDI handle quota: 10000\n"
        r"    -> Large documents can hit this ceiling \(watch it on the Dashboard\)\. Advanced users may raise "
        r"the registry value GDIProcessHandleQuota to 20000 and reboot\.\n"
        r"\[(OK|WARN)\] Physical memory: [1-9][0-9]* MB" + advice + "\n"
        r"\n"
        r"\[Printer\] Switched\. Original default: Office Laser \(auto-restored on exit\)")
if not re.fullmatch(want, tail):
    sys.exit("unexpected block:\n" + tail)
if start != 2 or not lines[1].startswith("[Signatures] "):
    sys.exit("unexpected lines before the block")
EOF
sed "s/^/  report: /" <<<"$GUI_REPORT"
echo "ok: environment check block and the switch line"

# 4. Closing the window while switched puts Office Laser back.
gui_stop; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
expect_device "$OFFICE"
echo "ok: closing restores Office Laser"
echo "PASS"
