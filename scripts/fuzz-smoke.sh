#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz_* target for a short time; fails on any crash.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz >/dev/null || { echo "fuzz build failed"; exit 1; }
work=$(mktemp -d /tmp/tovrin-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
found=0
for target in $(find build/fuzz -maxdepth 3 -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$target")
  found=$((found + 1))
  mkdir -p "$work/$name"
  if "$target" "$work/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$work/" \
       >"$work/$name.log" 2>&1; then
    echo "fuzz $name: ok ($(grep -Eo '#[0-9]+' "$work/$name.log" | tail -n 1 | tr -d '#') runs)"
  else
    echo "fuzz $name: FAILED"
    tail -n 40 "$work/$name.log"
    mkdir -p build/fuzz-crashes && cp "$work"/crash-* "$work"/leak-* "$work"/oom-* build/fuzz-crashes/ 2>/dev/null
    status=1
  fi
done
[ "$found" -gt 0 ] || { echo "no fuzz targets found"; exit 1; }
exit $status
