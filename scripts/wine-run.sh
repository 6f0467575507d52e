#!/usr/bin/env bash
# Runs one Windows program under Wine in a fresh copy of the test prefix, on the
# current display or a private Xvfb, and passes its exit code on. CMake uses it
# as the emulator of the windows preset, so ctest runs every Win32 test through it.
set -u
. "$(dirname "$0")/lib/wine.sh"
trap tovrin_cleanup EXIT
tovrin_wine_prefix || exit 1
[ -n "${DISPLAY:-}" ] || tovrin_xvfb || exit 1
timeout "${TOVRIN_WINE_TIMEOUT:-600}" "$WINE" "$@"
rc=$?
"$WINESERVER" -k >/dev/null 2>&1
exit $rc
