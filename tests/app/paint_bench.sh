#!/usr/bin/env bash
# Times one full paint of Tovrin's window (layout + Direct2D drawing) with 2000 report lines,
# under Wine on a private display, and the layout with the report viewport alone. Goals: the
# layout and viewport 2 ms or less; the whole paint 16 ms or less on a real graphics device
# (Wine's software renderer takes most of the paint). Not a ctest test.
#   bash tests/app/paint_bench.sh [paints [short|empty]]
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT"
. scripts/lib/setup.sh
. scripts/lib/wine.sh
trap tovrin_cleanup EXIT
tovrin_configure_build windows >/dev/null || exit 1
tovrin_wine_prefix || exit 1
tovrin_xvfb || exit 1
"$WINE" "$ROOT/build/windows/tests/app/paint_bench.exe" "${1:-200}" ${2:+"$2"} | tr -d '\r'
