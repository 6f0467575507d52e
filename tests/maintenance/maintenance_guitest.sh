#!/usr/bin/env bash
# The Fix-page commands with their real message boxes and the real open-file dialog, in
# Tovrin's main window on a private display: every question is checked (caption, text,
# icon, buttons, owner), answered No (nothing changes) and then Yes (the command runs).
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
trap tovrin_cleanup EXIT
DRIVER=$TOVRIN_DRIVER
BOX_PROBE=$TOVRIN_BOX_PROBE
PROBE=$TOVRIN_PROBE                  # window_probe, for the buttons of the real tovrin.exe
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
. "$(dirname "$0")/../app/gui_lib.sh"
fail() { echo "FAIL: $*"; exit 1; }

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
out=$TOVRIN_WORK
appdata=$(tovrin_appdata)
lines=$out/lines.txt
winlines=$(tovrin_winpath "$lines")

# Starts the driver on one command; waits for it after the answer.
# The driver writes lines.txt.done when it has done everything: Wine may SIGKILL it on its way
# out, so the shell's exit status alone does not say whether it failed.
start() { rm -f "$lines" "$lines.done"; tovrin_spawn "$WINE" "$DRIVER" "$@" "$winlines"; DRIVER_PID=$TOVRIN_LAST_PID; }
finish() {
  local rc=0
  timeout 60 tail --pid="$DRIVER_PID" -f /dev/null
  wait "$DRIVER_PID" || rc=$?
  [ $rc -eq 0 ] || [ -f "$lines.done" ] || fail "driver exit code $rc"
}
# Checks the box with that caption and prints what the probe saw.
probe_box() {   # caption expected-owner expected-icon expected-text
  local seen
  seen=$(timeout 90 "$WINE" "$BOX_PROBE" "$1" | tr -d '\r') || fail "no box '$1'"
  grep -qxF "owner=$2" <<<"$seen" || fail "owner of '$1': $seen"
  grep -qxF "icon=$3" <<<"$seen" || fail "icon of '$1': $seen"
  grep -qxF "text=$4" <<<"$seen" || fail "text of '$1': $seen"
  grep -qxF "buttons=&Yes,&No" <<<"$seen" || fail "buttons of '$1': $seen"
}
answer() {   # caption key
  local why
  why=$(tovrin_focus_dialog "^$1\$" "$1" 20) || fail "$why"
  xdotool key --clearmodifiers "$2"
}

# 0. The real buttons of the Fix page reach the commands (nothing installed, no backup yet).
gui_start || fail "tovrin.exe did not start"
gui_layout 4 1 || fail "layout"
gui_show_page 1 || fail "the Fix page is not shown"
for id in 505 506; do
  c=$(for k in 5 6; do gui_center $k $id; done | head -n 1)
  [ -n "$c" ] || fail "no button $id"
  read -r x y <<<"$c"; gui_click "$x" "$y"
  gui_wait_idle || fail "button $id: the action did not end"
done
gui_copy_report '^\[Restore\] No backup available\.$' || fail "report after the buttons: $GUI_REPORT"
[ "$(tail -n 2 <<<"$GUI_REPORT")" = $'[Cleanup] No installed CDR version found.\n[Restore] No backup available.' ] ||
  fail "report after the buttons: $GUI_REPORT"
gui_stop || fail "tovrin.exe exit code"
echo "ok: Fix page buttons"

# 1. Cleanup while CorelDRAW runs: the warning, No, then Yes.
version="$appdata/Corel/CorelDRAW Graphics Suite 2024"
mkdir -p "$version/Temp/sub" && head -c 3000 /dev/zero >"$version/Temp/sub/t.tmp"
clean_text='CorelDRAW is running. It is recommended to close CDR before cleaning the cache,\notherwise some files will be skipped because they are in use.\n\nContinue anyway?'
start clean running
probe_box Notice TovrinMain warning "$clean_text"
answer Notice n
finish
[ ! -s "$lines" ] || fail "No wrote lines: $(cat "$lines")"
[ -f "$version/Temp/sub/t.tmp" ] || fail "No moved the cache"
[ ! -e "$appdata/Tovrin/backup" ] || fail "No made a backup run"
start clean running
probe_box Notice TovrinMain warning "$clean_text"
answer Notice Return
finish
grep -qxF '[Cleanup] Found 1 CDR version(s), cleaning...' "$lines" || fail "cleanup lines: $(cat "$lines")"
grep -qxF '  [CorelDRAW Graphics Suite 2024] moved 1 item(s), freed ~2 KB' "$lines" || fail "cleanup lines: $(cat "$lines")"
[ ! -e "$version/Temp" ] || fail "Temp still there"
start restore
finish
grep -q '^\[Restore\] Restored from C:\\users\\.*\\Tovrin\\backup\\[0-9]\{8\}_[0-9]\{6\}_2024\.$' "$lines" || fail "restore: $(cat "$lines")"
[ -f "$version/Temp/sub/t.tmp" ] || fail "Temp not restored"
echo "ok: cleanup question, No and Yes, restore"

# 2. Settings while CorelDRAW runs.
key='HKCU\Software\Corel\CorelDRAW\18.0'
"$WINE" reg add "$key\\Draw\\Preferences" /v UndoLevel /t REG_DWORD /d 100 /f >/dev/null 2>&1
"$WINE" reg add "$key\\Draw\\State" /f >/dev/null 2>&1
undo() { "$WINE" reg query "$key\\Draw\\Preferences" /v UndoLevel 2>/dev/null | tr -d '\r' | awk '/UndoLevel/ {print $3}'; }
settings_text='Settings should be optimized while CDR is closed\n(otherwise CDR overwrites them on exit).\n\nClose CDR first, or continue anyway?'
start optimize running
probe_box Notice TovrinMain warning "$settings_text"
answer Notice n
finish
[ ! -s "$lines" ] || fail "No wrote lines: $(cat "$lines")"
[ "$(undo)" = 0x64 ] || fail "No changed UndoLevel: $(undo)"
start optimize running
probe_box Notice TovrinMain warning "$settings_text"
answer Notice Return
finish
grep -qxF '    Adjusted Undo levels 100 -> 30' "$lines" || fail "settings lines: $(cat "$lines")"
grep -qxF '[Settings] Restart CDR to take effect.' "$lines" || fail "settings lines: $(cat "$lines")"
[ "$(undo)" = 0x1e ] || fail "UndoLevel: $(undo)"
ls "$appdata"/Tovrin/regbackup/settings_*.reg >/dev/null 2>&1 || fail "no .reg export"
echo "ok: settings question, No and Yes"

# 3. Slim: the real dialog, then the question (owned by the main window).
docs="$WINEPREFIX/drive_c/slimgui"
mkdir -p "$docs"
# The documents are written before the driver returns; its exit status may be Wine's SIGKILL.
"$WINE" "$DRIVER" makedoc 'C:\slimgui\a.cdr'; "$WINE" "$DRIVER" makedoc 'C:\slimgui\b.cdr'
[ -s "$docs/a.cdr" ] && [ -s "$docs/b.cdr" ] || fail "makedoc"
before=$(md5sum "$docs/a.cdr" "$docs/b.cdr")
slim_title='Select CDR files to slim (multi-select supported)'
slim_text='File slimming will be performed on the selected files:\n  - Strip view snapshots (clears ALL saved views in View Manager, including yours)\n  - Clear redundant color styles (verified: object colors unaffected)\n  - Delete preview/thumbnail caches (auto-rebuilt by CDR on open)\nEach file is backed up as .tovrinbak next to the original first.\nMake sure these files are NOT open in CDR right now. Continue?'
choose() {   # types into the open-file dialog's name box and confirms
  local why
  why=$(tovrin_focus_dialog 'Select CDR files' "$slim_title" 35) || fail "open-file dialog: $why"
  xdotool type --delay 30 "$1"
  xdotool key Return
}
start slim
choose 'C:\slimgui\a.cdr'
probe_box 'File Slimming Confirmation' TovrinMain question "$slim_text"
answer 'File Slimming Confirmation' n
finish
[ ! -s "$lines" ] || fail "No wrote lines: $(cat "$lines")"
[ "$(md5sum "$docs/a.cdr" "$docs/b.cdr")" = "$before" ] || fail "No changed a document"
ls "$docs"/*.tovrinbak >/dev/null 2>&1 && fail "No made a backup"

start slim
choose 'C:\slimgui\'
sleep 1
choose '"a.cdr" "b.cdr"'
probe_box 'File Slimming Confirmation' TovrinMain question "$slim_text"
answer 'File Slimming Confirmation' Return
finish
for n in a b; do
  grep -qxF "[Check] $n.cdr: views 2 | color styles 2 | previews 1 (0.1KB) | root.dat 0.1KB" "$lines" || fail "check line $n: $(cat "$lines")"
  grep -q "^  \[OK\] $n.cdr: .*KB -> .*KB (views 2 removed, colors 2 cleared, previews 1 removed)$" "$lines" || fail "OK line $n: $(cat "$lines")"
  ls "$docs"/$n.cdr.*.tovrinbak >/dev/null 2>&1 || fail "no backup of $n"
done
grep -qxF '[Slim] Done: succeeded 2 / already clean 0 / failed or skipped 0. Backups are .tovrinbak files next to originals.' "$lines" || fail "summary: $(cat "$lines")"
echo "ok: slim dialog (two files), question No and Yes"
echo "PASS"
