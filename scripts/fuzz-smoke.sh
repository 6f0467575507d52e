#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target briefly (ASan + UBSan), starting from its
# seed corpus in fuzz/corpus/<target>/ when there is one. Fails on the first crash.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
[ -f fuzz/CMakeLists.txt ] || { echo "no fuzz targets"; exit 0; }
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$(nproc)" >/dev/null || { echo "fuzz build failed"; exit 1; }
seconds=${TOVRIN_FUZZ_SECONDS:-20}
status=0
for exe in build/fuzz/fuzz/*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name=$(basename "$exe")
  work=$(mktemp -d /tmp/tovrin-fuzz.XXXXXX)
  [ -d "fuzz/corpus/$name" ] && cp -a "fuzz/corpus/$name/." "$work/"
  if "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$work/" "$work" \
      >"$work.log" 2>&1; then
    echo "fuzz $name: ok ($(grep -oE 'Done [0-9]+ runs' "$work.log" | tail -n 1))"
    rm -rf "$work" "$work.log"
  else
    echo "fuzz $name: FAILED, see $work.log"
    tail -n 30 "$work.log"
    status=1
  fi
done
exit $status
