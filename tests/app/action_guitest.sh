#!/usr/bin/env bash
# The action thread in the real tovrin.exe: a slim batch of generated documents through the real
# dialog and question shows its progress; a click on another action meanwhile only says "busy";
# Esc stops the batch between two files and closing the window stops it there too (exit code 0):
# each document is then either untouched or slimmed with its backup. While a question box shows,
# no second one opens and no other action starts; closing the window then ends the box.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/gui_lib.sh"
trap tovrin_cleanup EXIT
EXE=$TOVRIN_BUILD_DIR/tovrin.exe
PROBE=$TOVRIN_PROBE
BOX_PROBE=$TOVRIN_BOX_PROBE
fail() { echo "FAIL: $*"; [ -n "${GUI_REPORT:-}" ] && sed 's/^/  report: /' <<<"$GUI_REPORT"; exit 1; }

BUSY='Another action is still running - please wait for it to finish'
SLIM_TITLE='Select CDR files to slim (multi-select supported)'
CONFIRM='File Slimming Confirmation'
NAMES=(big s1 s2 s3 s4)

tovrin_xvfb || exit 1
tovrin_wine_prefix || exit 1
"$WINE" reg add 'HKCU\Software\Tovrin' /v NetworkEnabled /d 0 /f >/dev/null 2>&1
"$WINESERVER" -p

# The documents: a large one first, so that a stop asked for during it lands between it and the
# next, then four small ones. Pristine copies stay outside the prefix.
pristine=$TOVRIN_WORK/pristine
docs=$WINEPREFIX/drive_c/docs
mkdir -p "$pristine" "$docs"
python3 "$(dirname "$0")/make_document.py" "$pristine/big.cdr" 60 1 || fail "make_document"
for i in 1 2 3 4; do python3 "$(dirname "$0")/make_document.py" "$pristine/s$i.cdr" 6 $((i + 1)) || fail "make_document"; done
fresh_documents() {
  rm -f "$docs"/*
  cp "$pristine"/*.cdr "$docs/"
}

# Every document is either as it was, without a backup, or slimmed with one backup that holds
# what it was. Sets SLIMMED to the number slimmed.
check_documents() {
  local n original backups
  SLIMMED=0
  for n in "${NAMES[@]}"; do
    original=$(md5sum <"$pristine/$n.cdr")
    backups=("$docs/$n.cdr".*.tovrinbak)
    if [ "$(md5sum <"$docs/$n.cdr")" = "$original" ]; then
      [ ! -e "${backups[0]}" ] || fail "$n.cdr is untouched but has a backup"
    else
      [ ${#backups[@]} -eq 1 ] && [ -e "${backups[0]}" ] || fail "$n.cdr changed without exactly one backup"
      [ "$(md5sum <"${backups[0]}")" = "$original" ] || fail "the backup of $n.cdr is not the document as it was"
      python3 - "$docs/$n.cdr" <<'EOF' || fail "$n.cdr is not a whole slimmed document"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
assert not any(n.startswith("previews/") for n in z.namelist())
EOF
      SLIMMED=$((SLIMMED + 1))
    fi
  done
  ls "$docs" | grep -q '\.tmp' && fail "a temporary file was left: $(ls "$docs")"
  return 0
}

# The centre of a button (a primary or a secondary one) in the last layout.
button_center() {   # id
  local c
  c=$(for k in 5 6; do gui_center $k "$1"; done | head -n 1)
  [ -n "$c" ] || fail "no button $1"
  printf '%s' "$c"
}
click() { read -r x y <<<"$(button_center "$1")"; gui_click "$x" "$y"; }

# Types into the open-file dialog's name box and confirms.
type_in_dialog() {   # text
  local why
  why=$(tovrin_focus_dialog 'Select CDR files' "$SLIM_TITLE") || fail "open-file dialog: $why"
  xdotool type --delay 20 "$1"
  xdotool key Return
}
answer() {   # caption key
  local why
  why=$(tovrin_focus_dialog "^$1\$" "$1") || fail "$why"
  xdotool key --clearmodifiers "$2"
}
# The Slim button, the five documents in the dialog, Yes.
start_batch() {
  click 508
  type_in_dialog 'C:\docs\'
  sleep 1
  type_in_dialog '"big.cdr" "s1.cdr" "s2.cdr" "s3.cdr" "s4.cdr"'
  answer "$CONFIRM" Return
}
# Polls the status query until the progress matches the extended regex (up to about 30 s).
wait_progress() {   # regex
  local i
  for i in $(seq 150); do
    gui_status && grep -qE -- "$1" <<<"$(gui_status_field progress)" && return 0
    sleep 0.1
  done
  fail "no progress like '$1'; last status: $GUI_STATUS"
}

gui_start || fail "no window"
gui_layout 4 0 || fail "layout"
gui_show_page 1 || fail "the Fix page is not shown"
gui_layout 4 1 || fail "layout"

# 1. Progress while the batch runs; a click on Restore meanwhile only says "busy".
fresh_documents
start_batch
wait_progress '^Slimming file [1-5] of 5: (big|s[1-4])\.cdr \([0-9]+%\)$'
[ "$(gui_status_field running)" = slim ] || fail "running: $GUI_STATUS"
[ "$(gui_status_field cancellable)" = 1 ] || fail "not cancellable: $GUI_STATUS"
echo "ok: progress shown: $(gui_status_field progress)"
click 506
for i in $(seq 50); do
  gui_status && [ "$(gui_status_field status)" = "$BUSY" ] && break
  [ "$(gui_status_field running)" = none ] && fail "the batch ended before the click on Restore was seen"
  sleep 0.1
done
[ "$(gui_status_field status)" = "$BUSY" ] || fail "no busy text after the click: $GUI_STATUS"
gui_wait_idle 120 || fail "the batch did not end"
gui_copy_report '^\[Slim\] Done: ' || fail "no summary"
grep -qxF '[Slim] Done: succeeded 5 / already clean 0 / failed or skipped 0. Backups are .tovrinbak files next to originals.' \
  <<<"$GUI_REPORT" || fail "summary"
grep -q '^\[Restore\]' <<<"$GUI_REPORT" && fail "Restore ran while the batch did"
check_documents
[ $SLIMMED -eq 5 ] || fail "$SLIMMED of 5 slimmed"
echo "ok: the click on Restore said '$BUSY' and ran nothing; all five slimmed with backups"

# 2. Esc during the first document: the batch stops before the next one.
fresh_documents
start_batch
wait_progress '^Slimming file 1 of 5: '
xdotool windowactivate --sync "$GUI_WID" >/dev/null 2>&1
xdotool key --window "$GUI_WID" Escape
gui_wait_idle 120 || fail "the batch did not end after Esc"
gui_copy_report '^\[Slim\] Cancelled: ' || fail "no cancelled line"
cancelled=$(grep '^\[Slim\] Cancelled: ' <<<"$GUI_REPORT" | tail -n 1)
[[ $cancelled =~ ^\[Slim\]\ Cancelled:\ ([0-4])\ of\ 5\ files\ done,\ ([1-5])\ left\ untouched\.$ ]] || fail "$cancelled"
done_files=${BASH_REMATCH[1]}
[ "$(grep -A1 -xF "$cancelled" <<<"$GUI_REPORT" | tail -n 1)" = \
  "[Slim] Done: succeeded $done_files / already clean 0 / failed or skipped 0. Backups are .tovrinbak files next to originals." ] ||
  fail "no summary after the cancelled line"
check_documents
[ $SLIMMED -eq "$done_files" ] || fail "$SLIMMED slimmed, the report says $done_files"
echo "ok: Esc: $cancelled"

# 3. Closing the window during the first document: Tovrin ends with exit code 0 after it.
fresh_documents
start_batch
wait_progress '^Slimming file 1 of 5: '
closed=$("$WINE" "$PROBE" close | tr -d '\r') || fail "closing during the batch: $closed"
wait "$GUI_PID"
check_documents
[ $SLIMMED -ge 1 ] && [ $SLIMMED -lt 5 ] || fail "$SLIMMED of 5 slimmed after closing during the first"
echo "ok: closed during the batch: $closed, $SLIMMED slimmed, the others untouched"

# 4. A question box open: the window is disabled, and a click that reaches it anyway starts
# nothing; there is only ever one box.
gui_start || fail "no window"
gui_layout 4 0 || fail "layout"
gui_show_page 1 || fail "the Fix page is not shown"
gui_layout 4 1 || fail "layout"
gui_copy_report || fail "no report"
before=$GUI_REPORT
click 504
"$WINE" "$BOX_PROBE" 'Confirm Temp Switch' >/dev/null || fail "no Temp Switch question"
click 504
click 507
read -r x y <<<"$(button_center 504)"
"$WINE" "$PROBE" post-click "$x" "$y" || fail "post-click"
for i in $(seq 50); do
  gui_status && [ "$(gui_status_field status)" = "$BUSY" ] && break
  sleep 0.1
done
[ "$(gui_status_field status)" = "$BUSY" ] || fail "the click that reached the window did not say busy: $GUI_STATUS"
[ "$(gui_status_field running)" = printer ] || fail "running: $GUI_STATUS"
[ "$("$WINE" "$PROBE" boxes | tr -d '\r')" = 1 ] || fail "boxes: $("$WINE" "$PROBE" boxes)"
answer 'Confirm Temp Switch' n
gui_wait_idle || fail "Temp Switch did not end"
[ "$("$WINE" "$PROBE" boxes | tr -d '\r')" = 0 ] || fail "a box is still open"
gui_copy_report || fail "no report"
[ "$GUI_REPORT" = "$before" ] || fail "something ran: $GUI_REPORT"
echo "ok: one box at a time, nothing else started"

gui_stop || fail "exit code"

# 5. Closing while a question box or the open-file dialog shows: the box answers No, the
# dialog is cancelled, nothing is done, and Tovrin ends with exit code 0.
listing() { (cd "$docs" && md5sum ./*); }
before=$(listing)
for opener in 504 508; do
  gui_start || fail "no window"
  gui_layout 4 0 || fail "layout"
  gui_show_page 1 || fail "the Fix page is not shown"
  gui_layout 4 1 || fail "layout"
  click $opener
  if [ $opener = 504 ]; then
    "$WINE" "$BOX_PROBE" 'Confirm Temp Switch' >/dev/null || fail "no Temp Switch question"
  else
    tovrin_find_window 'Select CDR files' 30 >/dev/null || fail "no open-file dialog"
  fi
  closed=$("$WINE" "$PROBE" close | tr -d '\r') || fail "closing with the box of $opener open: $closed"
  wait "$GUI_PID"
done
[ "$(listing)" = "$before" ] || fail "a document changed"
echo "ok: closing while a box or the dialog shows ends Tovrin with exit code 0, and nothing is done"
echo PASS
