#!/usr/bin/env bash
# Capture benchmark under Wine: builds the windows preset, then captures the hung fake CorelDRAW
# (a 100-deep recursion, so every capture walks 64 frames) repeatedly in a fresh prefix.
#   bash bench/capture_bench.sh [captures]
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. scripts/lib/wine.sh
trap tovrin_cleanup EXIT
cmake --preset windows >/dev/null && cmake --build --preset windows --target capture_bench >/dev/null || exit 1
tovrin_wine_prefix || exit 1
tovrin_xvfb || exit 1
"$WINESERVER" -p
TOVRIN_BUILD_DIR=$ROOT/build/windows timeout 600 "$WINE" "$ROOT/build/windows/tests/diagnosis/capture_bench.exe" "${1:-100}"
rc=$?
"$WINESERVER" -k >/dev/null 2>&1
exit $rc
