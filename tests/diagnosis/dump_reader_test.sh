#!/usr/bin/env bash
# A dump of the hung fake CorelDRAW opens in an independent reader: Debian's lldb reads Windows
# minidumps and lists the target's executable and its DLLs, and the hung thread.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
trap tovrin_cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

command -v lldb-15 >/dev/null || fail "lldb-15 is not installed (scripts/lib/setup.sh lists it)"
tovrin_wine_prefix || exit 1
[ -n "${DISPLAY:-}" ] || tovrin_xvfb || exit 1   # the fake CorelDRAW shows a window
"$WINESERVER" -p
DIR=$(tovrin_tempdir)

timeout 300 "$WINE" "$TOVRIN_DUMP_TARGET" "$(tovrin_winpath "$DIR")" >"$DIR/out.txt" 2>&1
rc=$?
tr -d '\r' <"$DIR/out.txt" | sed 's/^/  dump_target: /'
[ $rc -eq 0 ] || fail "no dump written (exit status $rc)"
dump=$(ls "$DIR"/CorelDRW_*.dmp 2>/dev/null | head -n 1)
[ -n "$dump" ] || fail "no CorelDRW_*.dmp in the folder"
tid=$(tr -d '\r' <"$DIR/out.txt" | sed -n 's/^thread \([0-9]*\)$/\1/p')

# lldb warns about its missing Python support; only what it lists counts.
timeout 120 lldb-15 --batch -c "$dump" -o "image list" -o "thread list" >"$DIR/lldb.txt" 2>&1
sed 's/^/  lldb: /' "$DIR/lldb.txt"
for module in 'CorelDRW\.exe' 'fakeprint\.dll' 'myplug\.cpg' 'crlcore\.dll' 'fakefont\.dll' 'acmeutil\.dll' 'kernel32\.dll'; do
  grep -qiE "\\\\$module *\$" "$DIR/lldb.txt" || fail "lldb does not list $module"
done
# "thread #1: tid = 0x00cc, ...": the ids in hexadecimal.
found=0
for hex in $(sed -n 's/.*thread #[0-9]*: tid = \(0x[0-9a-fA-F]*\).*/\1/p' "$DIR/lldb.txt"); do
  [ $((hex)) -eq "$tid" ] && found=1
done
[ $found -eq 1 ] || fail "lldb does not list the hung thread $tid"
echo "PASS"
